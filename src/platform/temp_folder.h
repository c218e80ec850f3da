#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace lanternslide::platform {

// A folder private to this run, for the show's extracted media files: made in the system's
// folder for temporary files, in one step, under a name no other folder holds and open to the
// user running this alone, as "lanternslide-<process id>-<six characters>"; removed with
// everything in it when the object is destroyed (RemoveTempFolder). Making it also sweeps away the
// folders that earlier runs of the same user left when they were killed (RemoveStaleTempFolders),
// so no run's media stay for long. The sweep is best effort: when it fails it is skipped, and the
// new folder is neither lost nor left behind. Throws std::runtime_error("Cannot create the
// temporary folder") when the folder cannot be made. The backend makes the folder and sweeps
// (MakePrivateTempFolder, RemoveStaleTempFolders) with its system's calls.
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

// The system's folder for the user's temporary files. Implemented by the backend.
std::filesystem::path SystemTempFolder();

// Makes this run's folder under `parent`, in one step, under a name no other folder holds and
// open to the user running this alone, named as above; returns it. Throws std::runtime_error
// ("Cannot create the temporary folder") when it cannot. Implemented by the backend.
std::filesystem::path MakePrivateTempFolder(const std::filesystem::path& parent);

// Removes, with their contents, the temporary folders in `parent` that earlier runs left: those
// named as above whose process no longer exists, that are real folders (a link is never
// followed) and belong to the user running this. Anything else is left alone; a folder that
// cannot be listed or removed is passed over. Implemented by the backend.
void RemoveStaleTempFolders(const std::filesystem::path& parent);

// Removes this run's folder with everything in it; true when it is gone. Safe where a display
// was lost or a session ends (it only deletes files). Windows refuses to delete a file that is
// still open: there it tries again for about a second (a scanner, a media worker finishing),
// then marks what is left for removal when the system next starts. Implemented by the Windows
// backend; on POSIX systems an open file is deleted as any other, and one pass does.
bool RemoveTempFolder(const std::filesystem::path& folder);

// What every backend shares: the folder made by the backend, the sweep made safe, the folder
// removed with the object. Defined here, so that the portable layer calls into no backend.
inline PrivateTempFolder::PrivateTempFolder() : PrivateTempFolder(SystemTempFolder()) {}

inline PrivateTempFolder::PrivateTempFolder(const std::filesystem::path& parent)
    : PrivateTempFolder(parent, RemoveStaleTempFolders) {}

inline PrivateTempFolder::PrivateTempFolder(const std::filesystem::path& parent,
                                            const StaleSweep& sweep)
    : folder_(MakePrivateTempFolder(parent)) {
  // Whatever the sweep meets (a listing that fails half-way, a folder that cannot be removed),
  // it leaves the old folders to a later run: it never stops this one, and this run's folder is
  // kept for it, to be removed with the object.
  try {
    sweep(parent);
  } catch (...) {
  }
}

inline PrivateTempFolder::~PrivateTempFolder() { RemoveTempFolder(folder_); }

}  // namespace lanternslide::platform
