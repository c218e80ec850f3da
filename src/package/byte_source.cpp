/*
 * Reads bytes from memory or from a file through one position-based interface, with the strict
 * reads built on the virtual Read. Seeking accepts whatever position it is given; whether that
 * lies inside the data is decided at the next Read, which gives 0 outside. The file version tracks
 * both the position asked for and the place where the file buffer stands, and seeks in the file
 * only when a read finds them different.
 */
#include "package/byte_source.h"

#include <algorithm>
#include <cstring>

#include "package/errors.h"

namespace lanternslide::package {

void ByteSource::ReadExactly(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // A read may deliver less than asked, so the rest is requested again; 0 means nothing more
    // will come.
    const std::size_t got = Read(buffer.subspan(done));
    if (got == 0) throw PackageError(kStreamReadError);
    done += got;
  }
}

std::int64_t ByteSource::Remaining() const {
  const std::int64_t size = Size();
  const std::int64_t position = Position();
  if (position < 0 || position >= size) return 0;
  return size - position;
}

std::uint8_t ByteSource::ReadByte() {
  std::uint8_t b = 0;
  ReadExactly({&b, 1});
  return b;
}

std::size_t MemorySource::Read(std::span<std::uint8_t> buffer) {
  const auto size = static_cast<std::int64_t>(bytes_.size());
  if (position_ < 0 || position_ >= size) return 0;
  const std::size_t count = std::min(buffer.size(), static_cast<std::size_t>(size - position_));
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += static_cast<std::int64_t>(count);
  return count;
}

FileSource::FileSource(const std::filesystem::path& path) {
  if (!file_.open(path, std::ios::in | std::ios::binary)) {
    throw PackageError("Cannot open file \"" + path.string() + "\"");
  }
  const auto end = file_.pubseekoff(0, std::ios::end, std::ios::in);
  if (end < 0) throw PackageError("Cannot open file \"" + path.string() + "\"");
  size_ = static_cast<std::int64_t>(end);
  // Measuring the size left the file buffer at the end, while position_ is still 0, so the first
  // read of a non-empty file seeks back.
  filePosition_ = size_;
}

void FileSource::Seek(std::int64_t position) {
  // The stream reader looks at the next byte by reading it and stepping back one; putting the
  // byte back into the file buffer saves a seek of the file for every look.
  if (position == position_ - 1 && filePosition_ == position_ &&
      file_.sungetc() != std::filebuf::traits_type::eof()) {
    filePosition_ = position;
  }
  position_ = position;
}

std::size_t FileSource::Read(std::span<std::uint8_t> buffer) {
  if (position_ < 0 || position_ >= size_ || buffer.empty()) return 0;
  if (filePosition_ != position_) {
    if (file_.pubseekpos(position_, std::ios::in) < 0) {
      // No readable position equals -1, so the next read has to seek before it uses the buffer
      // again.
      filePosition_ = -1;
      return 0;
    }
    filePosition_ = position_;
  }
  const auto want = static_cast<std::streamsize>(
      std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size_ - position_));
  const std::streamsize got = file_.sgetn(reinterpret_cast<char*>(buffer.data()), want);
  if (got <= 0) {
    filePosition_ = -1;
    return 0;
  }
  position_ += got;
  filePosition_ = position_;
  return static_cast<std::size_t>(got);
}

}  // namespace lanternslide::package
