// The output folder on Windows: the same contract as output_folder.cpp, with the system's own
// calls (platform/win32/win32_new_file.h) in place of the POSIX ones. Windows has no folder
// handle to make files relative to; every file is made new under its full path instead, which
// never opens, follows or writes through what already has the name.
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "output_folder.h"
#include "package/content_block.h"
#include "platform/win32/win32_new_file.h"

namespace lanternslide::tools {

namespace fs = std::filesystem;

using platform::win32::NewFile;

namespace {

// An unbuffered stream buffer over a new file, for the copy routines that write to a
// std::ostream. A failed write makes the stream fail.
class NewFileBuffer final : public std::streambuf {
 public:
  explicit NewFileBuffer(NewFile& file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return file_.Write(&byte, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return file_.Write(s, static_cast<std::size_t>(n)) ? n : 0;
  }

 private:
  NewFile& file_;
};

// Makes the new file `path`, replacing what has its name when `replace` is set; throws with the
// messages of the POSIX version.
std::unique_ptr<NewFile> MakeNew(const fs::path& path, bool replace) {
  auto file = std::make_unique<NewFile>(path);
  if (file->Result() == NewFile::Outcome::kExists && replace) {
    // Whatever has the name goes first (a link itself, never its target; a folder is refused);
    // the new file is then made exclusively again.
    if (const std::string problem = platform::win32::RemoveFileOrLink(path); !problem.empty()) {
      throw std::runtime_error("cannot replace " + path.string() + ": " + problem);
    }
    file = std::make_unique<NewFile>(path);
  }
  if (file->Result() == NewFile::Outcome::kExists) {
    throw std::runtime_error(path.string() + " already exists (use --force to replace it)");
  }
  if (file->Result() != NewFile::Outcome::kCreated) {
    throw std::runtime_error("cannot create " + path.string() + ": " + file->Problem());
  }
  return file;
}

// Writes a new file through `write`; a file whose writing failed is removed again, and
// `made` lists the file only while it stands.
template <class WriteFn>
void MakeNewFile(const fs::path& folder, const std::string& name, bool replace,
                 std::vector<std::string>& made, WriteFn write) {
  const fs::path path = folder / fs::path(std::u8string(name.begin(), name.end()));
  std::unique_ptr<NewFile> file = MakeNew(path, replace);
  made.push_back(name);
  bool written = false;
  try {
    written = write(*file);
  } catch (...) {
    file.reset();
    platform::win32::RemoveFileOrLink(path);
    made.pop_back();
    throw;
  }
  if (!file->Close()) written = false;
  if (!written) {
    const std::string problem = file->Problem();
    file.reset();
    platform::win32::RemoveFileOrLink(path);
    made.pop_back();
    throw std::runtime_error("cannot write " + path.string() + ": " + problem);
  }
}

}  // namespace

OutputFolder::OutputFolder(const fs::path& folder, bool replace)
    : path_(folder), replace_(replace) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  if (!fs::is_directory(folder, error)) {
    throw std::runtime_error("cannot open " + folder.string() + ": not a folder");
  }
}

OutputFolder::~OutputFolder() {
  for (const std::string& name : made_) {
    platform::win32::RemoveFileOrLink(path_ / fs::path(std::u8string(name.begin(), name.end())));
  }
}

bool OutputFolder::Exists(const std::string& name) const {
  return platform::win32::NameExists(path_ / fs::path(std::u8string(name.begin(), name.end())));
}

void OutputFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
  MakeNewFile(path_, name, replace_, made_,
              [&](NewFile& file) { return file.Write(bytes.data(), bytes.size()); });
}

void OutputFolder::Copy(const std::string& name, package::ByteSource& source, std::int64_t offset,
                        std::int32_t size) {
  MakeNewFile(path_, name, replace_, made_, [&](NewFile& file) {
    NewFileBuffer buffer(file);
    std::ostream out(&buffer);
    package::CopyRawFile(source, offset, size, out);
    return static_cast<bool>(out);
  });
}

}  // namespace lanternslide::tools
