#include "platform/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace lanternslide::platform {

PrivateTempFolder::PrivateTempFolder()
    : PrivateTempFolder([] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
      }()) {}

PrivateTempFolder::PrivateTempFolder(const std::string& parent) {
  // mkdtemp makes the folder with mode 0700 under a name nobody else holds, in one step: there
  // is no moment at which it exists with wider permissions, or is someone else's.
  std::string pattern = (parent.empty() || parent.back() == '/' ? parent : parent + "/") +
                        std::string(kTempFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("Cannot create the temporary folder");
  folder_ = pattern + '/';
  RemoveStaleTempFolders(parent);
}

void RemoveStaleTempFolders(const std::string& parent) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(parent, error);
  if (error) return;
  const uid_t user = ::getuid();
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const std::optional<std::int32_t> owner = TempFolderProcess(name);
    if (!owner || *owner == ::getpid()) continue;
    // Only a real folder of this user, never one reached through a link, and only when the
    // process that made it is gone (another user's live process answers EPERM: kept).
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != user) {
      continue;
    }
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    fs::remove_all(entry.path(), error);
  }
}

std::optional<std::int32_t> TempFolderProcess(std::string_view name) {
  if (!name.starts_with(kTempFolderPrefix)) return std::nullopt;
  name.remove_prefix(kTempFolderPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6)
    return std::nullopt;
  std::int64_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > std::numeric_limits<std::int32_t>::max() / 10)
      return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

}  // namespace lanternslide::platform
