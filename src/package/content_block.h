#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/byte_source.h"
#include "package/picture.h"
#include "package/settings.h"

namespace lanternslide::package {

// The trailer that closes the content block: two 20-byte decimal fields, the block size (the
// distance from the block's first byte to the trailer) and the settings record's absolute
// offset. Offsets and sizes are absolute from the first byte of the program file and fit in
// signed 32 bits.
inline constexpr int kTrailerSize = 40;
inline constexpr int kTrailerFieldWidth = 20;
// The largest program file a show can be: offsets are signed 32-bit values.
inline constexpr std::int64_t kMaxShowFileSize = std::int64_t{1} << 31;

struct Trailer {
  std::int32_t blockSize = 0;
  std::int32_t settingsOffset = 0;
  friend bool operator==(const Trailer&, const Trailer&) = default;
};

// Reads a trailer field: the text ends at the first zero byte, characters of code 1..32 are
// removed from both ends, the rest converts with TextToInt (not a number gives 0).
std::int32_t ParseTrailerField(std::span<const std::uint8_t> field);
// A trailer field as the builder writes it: left-aligned decimal padded with spaces to 20.
std::string FormatTrailerField(std::int32_t value);

// The block size, read at Size() - 40; nullopt when fewer than 20 bytes arrive.
std::optional<std::int32_t> ReadBlockSize(ByteSource& file);
// The settings offset, read at Size() - 20; nullopt when fewer than 20 bytes arrive.
std::optional<std::int32_t> ReadSettingsOffset(ByteSource& file);
// Both fields; nullopt when either is cut short.
std::optional<Trailer> ReadTrailer(ByteSource& file);
// Where the block (and the first picture record) starts: Size() - 40 - blockSize.
std::int64_t BlockStart(const ByteSource& file, std::int32_t blockSize);

// Reads the settings record at an absolute offset into `target` (errors as
// ReadComponentStream with a target; values read before a failure stay).
void ReadSettingsRecord(ByteSource& file, std::int64_t offset, TSSFileLocations& target);
// Reads the picture record at an absolute offset. Errors as ReadComponentStream, and
// PackageError("The record is not a picture") when the stream names another class.
std::unique_ptr<TImage> ReadPictureRecord(ByteSource& file, std::int64_t offset);
// A picture record (class TImage) holding a JPEG file ("TJPEGImage") or a Windows bitmap file
// ("TBitmap"), with Left/Top 0 and the picture's own width and height, as the builder writes it.
// The file is checked first (throws like TPicture::SetJpeg / SetBitmapFile).
std::vector<std::uint8_t> WritePictureRecord(GraphicKind kind, std::vector<std::uint8_t> file);

// What to tell the user when the program file `program` holds no show it could play: nullopt
// when its trailer names a content block and the settings record there reads; otherwise a
// sentence that says what is wrong and what to do (a bare player, a file cut short, a damaged
// settings record). Throws std::runtime_error (as FileSource) when the file cannot be opened.
std::optional<std::string> MissingShowMessage(const std::filesystem::path& program);

// Copies `size` bytes at an absolute offset to `out`. A size of 0 writes nothing. Throws
// "Stream read error", before writing anything, when the bytes are not all in the file or
// the size is negative; PackageError("Write error") when `out` fails.
void CopyRawFile(ByteSource& file, std::int64_t offset, std::int32_t size, std::ostream& out);

// Builds the content block that the builder appends to a copy of the player: picture records
// first (in the order added), then the music files, then the Flash movies, then the settings
// record, then the trailer. The settings' PicCommaList, PicFileNamesCommaList, SndCommaList,
// SndFileNamesCommaList, SndSizesCommaList and the three Flash lists are replaced by what the
// writer lays out; every other setting is written as given.
class ContentBlockWriter {
 public:
  // `playerSize`: the size of the program file the block is appended to.
  explicit ContentBlockWriter(std::int64_t playerSize);

  // Adds a picture record holding a JPEG file (kind "TJPEGImage"); headers are checked now
  // (throws "JPEG error #<n>"). `name` goes into PicFileNamesCommaList.
  void AddJpegPicture(std::string name, std::vector<std::uint8_t> file);
  // Adds a picture record holding a Windows bitmap file (kind "TBitmap"); checked now.
  void AddBitmapPicture(std::string name, std::vector<std::uint8_t> file);
  // Adds a music file stored unchanged; `name` is its listed name (code-page text).
  void AddSound(std::string name, std::vector<std::uint8_t> file);
  // Adds a Flash movie stored unchanged.
  void AddFlash(std::string name, std::vector<std::uint8_t> file);

  // Writes the whole block with `settings` (lists filled as above) and the trailer to `out`.
  // Throws PackageError("The show is too large: offsets must stay below 2 GiB") when any
  // offset, size or the whole file would reach 2^31 bytes, and "Write error" when `out` fails.
  // Returns the settings as written.
  TSSFileLocations Write(const TSSFileLocations& settings, std::ostream& out) const;

 private:
  struct Picture {
    std::string name;
    std::vector<std::uint8_t> record;  // the whole component stream
  };
  struct RawFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::int64_t playerSize_;
  std::vector<Picture> pictures_;
  std::vector<RawFile> sounds_;
  std::vector<RawFile> flashes_;
};

}  // namespace lanternslide::package
