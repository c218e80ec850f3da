#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace lanternslide::platform {

// A folder private to this run, for the show's extracted media files: made in the system's
// folder for temporary files, in one step, under a name no other folder holds and open to the
// user running this alone, as "lanternslide-<process id>-<six characters>"; removed with
// everything in it when the object is destroyed. Making it also sweeps away the folders that
// earlier runs of the same user left when they were killed (RemoveStaleTempFolders), so no
// run's media stay for long. The sweep is best effort: when it fails it is skipped, and the new
// folder is neither lost nor left behind. Throws std::runtime_error("Cannot create the
// temporary folder") when the folder cannot be made. Each backend implements it with its
// system's calls.
class PrivateTempFolder final {
 public:
  // What sweeps the folders of ended runs out of a parent folder.
  using StaleSweep = std::function<void(const std::filesystem::path& parent)>;

  PrivateTempFolder();
  // Makes the folder under `parent` instead (for tests).
  explicit PrivateTempFolder(const std::filesystem::path& parent);
  // Makes the folder under `parent` and sweeps with `sweep` instead of RemoveStaleTempFolders
  // (for tests).
  PrivateTempFolder(const std::filesystem::path& parent, const StaleSweep& sweep);
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // The folder; the same for the object's lifetime.
  const std::filesystem::path& Path() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

inline constexpr std::string_view kTempFolderPrefix = "lanternslide-";

// The process id in a temporary folder's name ("lanternslide-<pid>-<six characters>"), if it
// is one.
std::optional<std::int32_t> TempFolderProcess(std::string_view name);

// Removes, with their contents, the temporary folders in `parent` that earlier runs left: those
// named as above whose process no longer exists, that are real folders (a link is never
// followed) and belong to the user running this. Anything else is left alone; a folder that
// cannot be listed or removed is passed over. Implemented by the backend.
void RemoveStaleTempFolders(const std::filesystem::path& parent);

}  // namespace lanternslide::platform
