// The private temporary folder on POSIX systems: mkdtemp under $TMPDIR (else /tmp), and the
// stale-folder sweep by the folder's owner and kill(pid, 0).
#include "platform/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lanternslide::platform {

std::filesystem::path SystemTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::filesystem::path MakePrivateTempFolder(const std::filesystem::path& parent) {
  // mkdtemp makes the folder with mode 0700 under a name nobody else holds, in one step: there
  // is no moment at which it exists with wider permissions, or is someone else's.
  std::string pattern =
      (parent / (std::string(kTempFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("Cannot create the temporary folder");
  return pattern;
}

// POSIX systems delete a file that is still open like any other (it lives on, nameless, until
// closed): nothing holds a folder back but a failure that a second try would meet too.
bool RemoveTempFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !error && !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

void RemoveStaleTempFolders(const std::filesystem::path& parent) {
  namespace fs = std::filesystem;
  const uid_t user = ::getuid();
  // The listing's error_code forms: a listing that fails ends the sweep there.
  std::error_code listing;
  for (fs::directory_iterator entry(parent, listing); !listing && entry != fs::directory_iterator();
       entry.increment(listing)) {
    const fs::path& path = entry->path();
    const std::optional<std::int32_t> owner = TempFolderProcess(path.filename().native());
    if (!owner || *owner == ::getpid()) continue;
    // Only a real folder of this user, never one reached through a link, and only when the
    // process that made it is gone (another user's live process answers EPERM: kept).
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != user) {
      continue;
    }
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

}  // namespace lanternslide::platform
