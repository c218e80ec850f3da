#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanternslide::platform {

// A folder private to this run, for the show's extracted media files: made atomically with
// mode 0700 (mkdtemp) under $TMPDIR, or /tmp when that is not set, as
// "lanternslide-<process id>-XXXXXX", and removed with everything in it when the object is
// destroyed. Making it also removes what earlier runs of the same user left behind when they
// were killed (RemoveStaleTempFolders), so no run's media stay for long. Throws
// std::runtime_error("Cannot create the temporary folder") when it cannot be made.
class PrivateTempFolder final {
 public:
  PrivateTempFolder();
  // Makes the folder under `parent` instead (for tests).
  explicit PrivateTempFolder(const std::string& parent);
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // The folder, ending in the path separator; the same for the object's lifetime.
  const std::string& Path() const { return folder_; }

 private:
  std::string folder_;
};

inline constexpr std::string_view kTempFolderPrefix = "lanternslide-";

// The process id in a temporary folder's name ("lanternslide-<pid>-XXXXXX"), if it is one.
std::optional<std::int32_t> TempFolderProcess(std::string_view name);

// Removes, with their contents, the temporary folders in `parent` that earlier runs left: those
// named as above whose process no longer exists, that are real folders (a link is never
// followed) and belong to the user running this. Anything else is left alone.
void RemoveStaleTempFolders(const std::string& parent);

}  // namespace lanternslide::platform
