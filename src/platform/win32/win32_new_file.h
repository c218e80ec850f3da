#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace lanternslide::platform::win32 {

// Files made new with the system's own calls, for programs that must never write through
// something already in a folder. Each call takes the UTF-16 path itself, so any name works.

// A file made new for writing (CreateFileW with CREATE_NEW): it is made only when nothing has
// its name, so a file, a folder or a link already there is never opened, followed or written
// through. The file is closed by Close() or by the destructor.
class NewFile final {
 public:
  enum class Outcome { kCreated, kExists, kFailed };

  // Makes the file; Result() tells how that went.
  explicit NewFile(const std::filesystem::path& path);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  Outcome Result() const { return outcome_; }
  // The system's message for the last failure (making, writing or closing); empty before one.
  const std::string& Problem() const { return problem_; }
  // Writes all of `bytes`; false when the system refuses any part, or the file is not open.
  bool Write(const void* bytes, std::size_t size);
  // Closes the file; false when it was not open or closing failed.
  bool Close();

 private:
  void* handle_;
  Outcome outcome_;
  std::string problem_;
};

// Removes the file or link `path` (a link itself, never what it leads to); a folder is
// refused. Returns an empty text when it is gone, else the system's message.
std::string RemoveFileOrLink(const std::filesystem::path& path);

// Whether anything (a file, a folder, a link, even one that leads nowhere) has this name.
bool NameExists(const std::filesystem::path& path);

}  // namespace lanternslide::platform::win32
