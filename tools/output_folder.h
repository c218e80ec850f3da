#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "package/byte_source.h"

namespace lanternslide::tools {

// A folder the tool writes new files into, safely against what else may be in it. Every file is
// created with O_CREAT | O_EXCL | O_NOFOLLOW relative to the folder opened once, so nothing is
// ever written through a symbolic link planted there, and no check races with the open. With
// `replace`, a file or link already at the name is removed first (a link itself, never its
// target); a folder there is never replaced.
//
// Files made here are the caller's output: unless Keep() is called, the destructor removes
// every one of them, so a failed run leaves nothing behind.
class OutputFolder {
 public:
  // Creates the folder (and its parents) when missing and opens it. Throws std::runtime_error.
  OutputFolder(const std::filesystem::path& folder, bool replace);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Whether something (a file, a link, a folder) already has this name.
  bool Exists(const std::string& name) const;
  // Writes a new file `name` (a bare name) holding `bytes`.
  void Write(const std::string& name, std::span<const std::uint8_t> bytes);
  // Writes a new file `name` holding `size` bytes of `source` at `offset` (as CopyRawFile).
  void Copy(const std::string& name, package::ByteSource& source, std::int64_t offset,
            std::int32_t size);
  // The run succeeded: the files stay.
  void Keep() { made_.clear(); }

 private:
  // Opens a new file for writing; throws when it cannot be made.
  int Create(const std::string& name);
  // Writes through `write` into a new file; a file whose writing failed is removed again.
  template <class WriteFn>
  void MakeFile(const std::string& name, WriteFn write);

  std::filesystem::path path_;
  bool replace_;
  int fd_ = -1;
  std::vector<std::string> made_;
};

}  // namespace lanternslide::tools
