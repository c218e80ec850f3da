/*
 * Builds the content block that is appended to a player and reads it back from the end of the
 * finished file. ContentBlockWriter keeps finished picture records and raw media bytes in memory
 * until Write gives each one an absolute offset, stores those offsets as decimal text in the
 * settings lists, and closes with the trailer. Reading goes the other way: the trailer is found
 * from the file size, it leads to the settings record, and the offsets listed there suit
 * ReadPictureRecord and CopyRawFile. The readers share the position of the ByteSource, so each
 * seeks before it reads and leaves the position moved.
 */
#include "package/content_block.h"

#include <algorithm>
#include <array>
#include <limits>

#include "package/component_stream.h"
#include "package/errors.h"
#include "package/number_text.h"
#include "package/stream_writer.h"

namespace lanternslide::package {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr const char* kTooLarge = "The show is too large: offsets must stay below 2 GiB";
constexpr const char* kWriteError = "Write error";

bool IsBlank(std::uint8_t c) { return c >= 1 && c <= 32; }

// Reads one trailer field at `position`; nullopt when fewer than 20 bytes arrive there.
std::optional<std::int32_t> ReadFieldAt(ByteSource& file, std::int64_t position) {
  std::array<std::uint8_t, kTrailerFieldWidth> field{};
  file.Seek(position);
  std::size_t got = 0;
  // A single Read may deliver fewer bytes than asked, so the loop goes on until the field is full;
  // only a read of 0 bytes counts as the end.
  while (got < field.size()) {
    const std::size_t n = file.Read(std::span(field).subspan(got));
    if (n == 0) return std::nullopt;
    got += n;
  }
  return ParseTrailerField(field);
}

void CheckRange(ByteSource& file, std::int64_t offset, std::int64_t size) {
  // The order matters: once offset is known to lie within the file, Size() - offset cannot be
  // negative, and comparing with it avoids the sum offset + size. In a 100-byte file, offset 90
  // allows size 10 but not 11, and offset 100 allows only size 0.
  if (size < 0 || offset < 0 || offset > file.Size() || size > file.Size() - offset) {
    throw PackageError(kStreamReadError);
  }
}

void Put(std::ostream& out, std::span<const std::uint8_t> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Nothing here flushes the stream, so an error held back by its buffering can still surface
  // after the last Put; the caller has to check for that.
  if (!out) throw PackageError(kWriteError);
}

}  // namespace

std::vector<std::uint8_t> WritePictureRecord(GraphicKind kind, std::vector<std::uint8_t> file) {
  TImage image;
  if (kind == GraphicKind::kJpeg) {
    image.Picture.SetJpeg(std::move(file));
  } else {
    image.Picture.SetBitmapFile(std::move(file));
  }
  // The picture must be set first, because the control's size is taken from it.
  image.Width = image.Picture.Width();
  image.Height = image.Picture.Height();
  return WriteComponentStream(image);
}

std::int32_t ParseTrailerField(std::span<const std::uint8_t> field) {
  // Cutting at the zero byte comes before trimming, so whatever follows it is ignored: "  512 "
  // followed by a zero and other bytes gives end 6, then begin 2 and end 5, and "512" is
  // converted.
  std::size_t end = std::find(field.begin(), field.end(), 0) - field.begin();
  std::size_t begin = 0;
  while (begin < end && IsBlank(field[begin])) ++begin;
  while (end > begin && IsBlank(field[end - 1])) --end;
  return TextToInt(
      std::string_view(reinterpret_cast<const char*>(field.data()) + begin, end - begin));
}

std::string FormatTrailerField(std::int32_t value) {
  std::string text = std::to_string(value);
  // A 32-bit value takes at most 11 characters, sign included, so this only ever pads and never
  // cuts digits.
  text.resize(kTrailerFieldWidth, ' ');
  return text;
}

std::optional<std::int32_t> ReadBlockSize(ByteSource& file) {
  return ReadFieldAt(file, file.Size() - kTrailerSize);
}

std::optional<std::int32_t> ReadSettingsOffset(ByteSource& file) {
  return ReadFieldAt(file, file.Size() - kTrailerFieldWidth);
}

std::optional<Trailer> ReadTrailer(ByteSource& file) {
  const std::optional<std::int32_t> blockSize = ReadBlockSize(file);
  if (!blockSize) return std::nullopt;
  const std::optional<std::int32_t> settingsOffset = ReadSettingsOffset(file);
  if (!settingsOffset) return std::nullopt;
  return Trailer{*blockSize, *settingsOffset};
}

std::int64_t BlockStart(const ByteSource& file, std::int32_t blockSize) {
  return file.Size() - kTrailerSize - blockSize;
}

void ReadSettingsRecord(ByteSource& file, std::int64_t offset, TSSFileLocations& target) {
  file.Seek(offset);
  ReadComponentStream(file, target);
}

std::optional<std::string> MissingShowMessage(const std::filesystem::path& program) {
  // Opened outside the try block below, so a failure to open reaches the caller as an exception
  // instead of being reported as a damaged show.
  FileSource file(program);
  // Text that is no number parses as 0, which the blockSize <= 0 test then treats as no show.
  const std::optional<Trailer> trailer = ReadTrailer(file);
  // A player without a show ends in no trailer at all: its last bytes are no numbers.
  if (!trailer || trailer->blockSize <= 0 || BlockStart(file, trailer->blockSize) < 0) {
    return "This program holds no show. Build one with `lanternslide-tool build`.";
  }
  try {
    TSSFileLocations settings;
    ReadSettingsRecord(file, trailer->settingsOffset, settings);
  } catch (const std::exception& e) {
    return std::string("The show in this program is damaged (") + e.what() +
           "). Build it again with `lanternslide-tool build`.";
  }
  return std::nullopt;
}

std::unique_ptr<TImage> ReadPictureRecord(ByteSource& file, std::int64_t offset) {
  file.Seek(offset);
  std::unique_ptr<Component> object = ReadComponentStream(file);
  auto* image = dynamic_cast<TImage*>(object.get());
  if (image == nullptr) throw PackageError("The record is not a picture");
  // Ownership passes to the typed pointer only after the cast has succeeded; on the throw above,
  // `object` still owns the component and frees it.
  object.release();
  return std::unique_ptr<TImage>(image);
}

void CopyRawFile(ByteSource& file, std::int64_t offset, std::int32_t size, std::ostream& out) {
  // Must come before the buffer is sized, since a negative size would turn into a huge unsigned
  // length there.
  CheckRange(file, offset, size);
  file.Seek(offset);
  // Copies go through at most 65536 bytes at a time: 150000 bytes are written as 65536, 65536 and
  // 18928. Size 0 gives an empty buffer and the loop never runs.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 16)));
  for (std::int64_t left = size; left > 0;) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    file.ReadExactly(std::span(buffer).first(n));
    Put(out, std::span(buffer).first(n));
    left -= static_cast<std::int64_t>(n);
  }
}

ContentBlockWriter::ContentBlockWriter(std::int64_t playerSize) : playerSize_(playerSize) {
  if (playerSize < 0) throw PackageError("The player size is negative");
}

void ContentBlockWriter::AddJpegPicture(std::string name, std::vector<std::uint8_t> file) {
  // The record is built before push_back runs, so a file that is rejected leaves the list of
  // pictures unchanged.
  pictures_.push_back({std::move(name), WritePictureRecord(GraphicKind::kJpeg, std::move(file))});
}

void ContentBlockWriter::AddBitmapPicture(std::string name, std::vector<std::uint8_t> file) {
  pictures_.push_back({std::move(name), WritePictureRecord(GraphicKind::kBitmap, std::move(file))});
}

void ContentBlockWriter::AddSound(std::string name, std::vector<std::uint8_t> file) {
  sounds_.push_back({std::move(name), std::move(file)});
}

void ContentBlockWriter::AddFlash(std::string name, std::vector<std::uint8_t> file) {
  flashes_.push_back({std::move(name), std::move(file)});
}

TSSFileLocations ContentBlockWriter::Write(const TSSFileLocations& settings,
                                           std::ostream& out) const {
  TSSFileLocations written = settings;
  // Every position is laid out and checked before a byte is written, so a show that would
  // not fit leaves the output untouched.
  std::int64_t offset = playerSize_;
  // Returns the current end of the layout as text and advances it by `size`. Only the start is
  // checked here; an item that runs past the limit is caught by the next call or by the final
  // check, and the 64-bit sum leaves room for that.
  const auto place = [&offset](std::size_t size) {
    if (offset > kInt32Max) throw PackageError(kTooLarge);
    const std::int64_t at = offset;
    offset += static_cast<std::int64_t>(size);
    return std::to_string(at);
  };
  written.PicList.clear();
  written.PicFileNamesList.clear();
  for (const Picture& p : pictures_) {
    written.PicList.push_back(place(p.record.size()));
    written.PicFileNamesList.push_back(p.name);
  }
  const auto layOut = [&place](const std::vector<RawFile>& files, std::vector<std::string>& offsets,
                               std::vector<std::string>& names, std::vector<std::string>& sizes) {
    offsets.clear();
    names.clear();
    sizes.clear();
    for (const RawFile& f : files) {
      // The size is itself listed as a number and CopyRawFile takes it as 32 bits, so it is
      // checked apart from the offset.
      if (static_cast<std::int64_t>(f.bytes.size()) > kInt32Max) throw PackageError(kTooLarge);
      offsets.push_back(place(f.bytes.size()));
      names.push_back(f.name);
      sizes.push_back(std::to_string(f.bytes.size()));
    }
  };
  layOut(sounds_, written.SndList, written.SndFileNamesList, written.SndSizesList);
  layOut(flashes_, written.FlashList, written.FlashFileNamesList, written.FlashSizesList);

  // Serialized only after all lists are filled, because their text decides the record's length.
  // The record's own offset is kept in the trailer, not in the record, so the layout does not
  // depend on itself.
  const std::vector<std::uint8_t> settingsRecord = WriteComponentStream(written);
  const std::string settingsOffset = place(settingsRecord.size());
  // The trailer is not counted. With a player of 1000 bytes, a picture record of 300, a sound of
  // 50 and settings of 200, the offsets are 1000, 1300 and 1350, the block size is 550 and the
  // file ends at 1590; BlockStart then gives 1590 - 40 - 550 = 1000.
  const std::int64_t blockSize = offset - playerSize_;
  if (offset + kTrailerSize > kInt32Max || blockSize > kInt32Max) throw PackageError(kTooLarge);

  // These writes must follow the same order as the place calls above, or the listed offsets would
  // point at the wrong bytes.
  for (const Picture& p : pictures_) Put(out, p.record);
  for (const RawFile& f : sounds_) Put(out, f.bytes);
  for (const RawFile& f : flashes_) Put(out, f.bytes);
  Put(out, settingsRecord);
  const std::string trailer = FormatTrailerField(static_cast<std::int32_t>(blockSize)) +
                              FormatTrailerField(TextToInt(settingsOffset));
  Put(out, {reinterpret_cast<const std::uint8_t*>(trailer.data()), trailer.size()});
  return written;
}

}  // namespace lanternslide::package
