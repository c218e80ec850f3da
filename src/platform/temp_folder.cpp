/*
 * Recognises a temporary folder by the shape of its name and extracts the process id; the six
 * final characters are counted, not examined.
 */
#include "platform/temp_folder.h"

#include <limits>

namespace lanternslide::platform {

std::optional<std::int32_t> TempFolderProcess(std::string_view name) {
  if (!name.starts_with(kTempFolderPrefix)) return std::nullopt;
  name.remove_prefix(kTempFolderPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6)
    return std::nullopt;
  std::int64_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    // Lets pid grow to 2147483649 at most, which 64 bits hold and the check below refuses.
    if (c < '0' || c > '9' || pid > std::numeric_limits<std::int32_t>::max() / 10)
      return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

}  // namespace lanternslide::platform
