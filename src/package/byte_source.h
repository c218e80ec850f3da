#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace lanternslide::package {

// Random-access reading of a show file or of bytes in memory. The position may be set
// anywhere, even before the start or past the end; reading there simply delivers no bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The total number of bytes.
  virtual std::int64_t Size() const = 0;
  // The absolute position of the next byte to read.
  virtual std::int64_t Position() const = 0;
  // Moves to an absolute position; never fails.
  virtual void Seek(std::int64_t position) = 0;
  // Reads up to buffer.size() bytes, returning how many arrived (0 outside the data).
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;

  // Reads exactly buffer.size() bytes or throws PackageError("Stream read error"); the
  // position is then somewhere after the bytes that did arrive.
  void ReadExactly(std::span<std::uint8_t> buffer);
  // The bytes from the position to the end (0 when the position is outside the data).
  std::int64_t Remaining() const;
  // Reads one byte or throws "Stream read error".
  std::uint8_t ReadByte();
};

// The bytes of a span, which must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const override { return position_; }
  void Seek(std::int64_t position) override { position_ = position; }
  std::size_t Read(std::span<std::uint8_t> buffer) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

// A file opened read-only for as long as the object lives. Others may read it meanwhile;
// writers are kept out by the system while the file is a running program.
class FileSource final : public ByteSource {
 public:
  // Opens the file or throws PackageError("Cannot open file \"<path>\"").
  explicit FileSource(const std::filesystem::path& path);

  std::int64_t Size() const override { return size_; }
  std::int64_t Position() const override { return position_; }
  void Seek(std::int64_t position) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;

 private:
  std::filebuf file_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  // Where the file buffer stands, so that sequential reads need no seek.
  std::int64_t filePosition_ = -1;
};

}  // namespace lanternslide::package
