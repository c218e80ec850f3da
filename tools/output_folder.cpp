#include "output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "package/content_block.h"

namespace lanternslide::tools {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& path, const std::string& what, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// Writes all of `bytes` to `fd`; false on any failure.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// An unbuffered stream buffer over a file descriptor, for the copy routines that write to a
// std::ostream. A failed write makes the stream fail.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return WriteAll(fd_, &byte, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return WriteAll(fd_, s, static_cast<std::size_t>(n)) ? n : 0;
  }

 private:
  int fd_;
};

}  // namespace

OutputFolder::OutputFolder(const fs::path& folder, bool replace)
    : path_(folder), replace_(replace) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(Describe(folder, "cannot open", errno));
}

OutputFolder::~OutputFolder() {
  for (const std::string& name : made_) ::unlinkat(fd_, name.c_str(), 0);
  ::close(fd_);
}

bool OutputFolder::Exists(const std::string& name) const {
  struct stat status {};
  return ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int OutputFolder::Create(const std::string& name) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(fd_, name.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST && replace_) {
    // Whatever has the name goes first: unlinking a link removes the link, not its target, and
    // a folder is refused. The new file is then made exclusively again, so a link planted in
    // between is refused too rather than followed.
    if (::unlinkat(fd_, name.c_str(), 0) != 0) {
      throw std::runtime_error(Describe(path_ / name, "cannot replace", errno));
    }
    fd = ::openat(fd_, name.c_str(), flags, 0666);
  }
  if (fd < 0) {
    if (errno == EEXIST) {
      throw std::runtime_error((path_ / name).string() +
                               " already exists (use --force to replace it)");
    }
    throw std::runtime_error(Describe(path_ / name, "cannot create", errno));
  }
  made_.push_back(name);
  return fd;
}

template <class WriteFn>
void OutputFolder::MakeFile(const std::string& name, WriteFn write) {
  const int fd = Create(name);
  bool written = false;
  try {
    written = write(fd);
  } catch (...) {
    ::close(fd);
    ::unlinkat(fd_, name.c_str(), 0);
    made_.pop_back();
    throw;
  }
  if (::close(fd) != 0) written = false;
  if (!written) {
    const int error = errno;
    ::unlinkat(fd_, name.c_str(), 0);
    made_.pop_back();
    throw std::runtime_error(Describe(path_ / name, "cannot write", error));
  }
}

void OutputFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
  MakeFile(name, [&](int fd) {
    return WriteAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  });
}

void OutputFolder::Copy(const std::string& name, package::ByteSource& source, std::int64_t offset,
                        std::int32_t size) {
  MakeFile(name, [&](int fd) {
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    package::CopyRawFile(source, offset, size, out);
    return true;
  });
}

}  // namespace lanternslide::tools
