// The private temporary folder on Windows: a folder made with CreateDirectoryW in the user's
// own temporary folder, its removal while a file in it may still be open, and the stale-folder
// sweep by whether the named process still runs.
#include <windows.h>

#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/temp_folder.h"
#include "platform/win32/win32_strings.h"

namespace lanternslide::platform {

// The user's temporary folder as the system names it (%TMP%, %TEMP%, the profile's own).
std::filesystem::path SystemTempFolder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) break;
    if (length < folder.size()) {
      folder.resize(length);
      return std::filesystem::path(folder);
    }
    folder.resize(length + 1);  // the size needed
  }
  throw std::runtime_error("Cannot create the temporary folder");
}

namespace {

// How many names are tried before making the folder counts as failed: another folder holds a
// name only by rare chance, so running out means something else is wrong.
constexpr int kNameAttempts = 100;

// A file still open keeps its folder: removal is tried this often, this far apart (about a
// second in all, short enough for a session that is ending).
constexpr int kRemoveAttempts = 6;
constexpr DWORD kRemovePauseMilliseconds = 200;

// Whether nothing is left at `path` (nothing named so, nor a folder on the way).
bool Gone(const std::filesystem::path& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Asks the system to delete what is left of `folder` when it next starts: the files first,
// then the folders from the deepest up (a folder goes only once empty). Only an administrator
// may ask (the list is the machine's): for anyone else each request fails, and the sweep of a
// later run removes the folder instead. A link inside is marked itself, never followed.
void MarkForRemovalAtRestart(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::vector<fs::path> folders{folder};
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const DWORD attributes = GetFileAttributesW(entry->path().c_str());
    const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (isFolder) {
      folders.push_back(entry->path());
    } else {
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) entry.disable_recursion_pending();
      files.push_back(entry->path());
    }
  }
  for (const fs::path& file : files) {
    MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  // Listed parents first: backwards, every folder comes before its parent.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    MoveFileExW(it->c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

// Six characters from letters and digits, so that a name is hard to guess beforehand.
std::wstring RandomSuffix(std::random_device& random) {
  static constexpr wchar_t kCharacters[] =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kCharacters)) - 2);
  std::wstring suffix;
  for (int i = 0; i < 6; ++i) suffix += kCharacters[pick(random)];
  return suffix;
}

// Whether the process `pid` has ended. A process that cannot be asked (another user's, say)
// counts as running, so its folder is kept.
bool ProcessHasEnded(std::int32_t pid) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = STILL_ACTIVE;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

}  // namespace

std::filesystem::path MakePrivateTempFolder(const std::filesystem::path& parent) {
  // CreateDirectoryW fails when the name is taken, so the folder is made in one step under a
  // name nobody else holds. It takes the access rules of the user's temporary folder, which
  // only that user (and the administrators) may enter.
  const std::wstring stem =
      win32::Widen(kTempFolderPrefix) + std::to_wstring(GetCurrentProcessId()) + L"-";
  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::filesystem::path candidate = parent / (stem + RandomSuffix(random));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("Cannot create the temporary folder");
}

bool RemoveTempFolder(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
    if (attempt > 0) Sleep(kRemovePauseMilliseconds);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (Gone(folder)) return true;
  }
  // Still there when the system restarts, at the latest; not gone now.
  MarkForRemovalAtRestart(folder);
  return false;
}

void RemoveStaleTempFolders(const std::filesystem::path& parent) {
  namespace fs = std::filesystem;
  const auto self = static_cast<std::int32_t>(GetCurrentProcessId());
  // The listing's error_code forms: a listing that fails ends the sweep there.
  std::error_code listing;
  for (fs::directory_iterator entry(parent, listing); !listing && entry != fs::directory_iterator();
       entry.increment(listing)) {
    const fs::path& path = entry->path();
    const std::optional<std::int32_t> owner =
        TempFolderProcess(win32::Narrow(path.filename().native()));
    if (!owner || *owner == self) continue;
    // Only a real folder, never a link or junction (whose target may be anyone's), and only
    // when the process that made it is gone.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      continue;
    }
    if (!ProcessHasEnded(*owner)) continue;
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

}  // namespace lanternslide::platform
