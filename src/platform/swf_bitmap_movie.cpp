#include "platform/swf_bitmap_movie.h"

#include <algorithm>
#include <span>
#include <utility>

namespace lanternslide::platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kTagShowFrame = 1;
constexpr std::uint16_t kTagDefineShape = 2;
constexpr std::uint16_t kTagFreeCharacter = 3;
constexpr std::uint16_t kTagPlaceObject = 4;
constexpr std::uint16_t kTagRemoveObject = 5;
constexpr std::uint16_t kTagDefineBits = 6;
constexpr std::uint16_t kTagJpegTables = 8;
constexpr std::uint16_t kTagDefineBitsJpeg2 = 21;
constexpr std::uint16_t kTagDefineShape2 = 22;
constexpr std::uint16_t kTagPlaceObject2 = 26;
constexpr std::uint16_t kTagRemoveObject2 = 28;
constexpr std::uint16_t kTagDefineShape3 = 32;
constexpr std::uint16_t kTagDefineBitsJpeg3 = 35;
constexpr std::uint16_t kTagPlaceObject3 = 70;
constexpr std::uint16_t kTagDefineShape4 = 83;
constexpr std::uint16_t kTagDefineBitsJpeg4 = 90;

// A bitmap fill that names this id has no bitmap.
constexpr std::uint16_t kNoBitmap = 0xFFFF;

// Reads n bytes of the current tag into `out`, which grows as they arrive: a length that
// claims more than the file holds costs no more memory than the file gives.
bool ReadGrowing(SwfTagReader& tag, std::uint64_t n, Bytes& out) {
  constexpr std::uint64_t kStep = 1u << 20;
  out.clear();
  while (n > 0) {
    const auto step = static_cast<std::size_t>(std::min(n, kStep));
    const std::size_t at = out.size();
    out.resize(at + step);
    if (!tag.Read(out.data() + at, step)) return false;
    n -= step;
  }
  return true;
}

// ---- JPEG streams

bool IsStandalone(std::uint8_t marker) {
  return marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Appends the marker segments of the JPEG streams in `data`, with the entropy-coded data of
// their scans, to `out`, leaving out every start and end of a stream: the streams of a SWF
// bitmap (tables and picture apart, an empty stream before the real one, or an end and a start
// written the wrong way round) become the body of one stream. Stops at the first byte that is
// no marker, or a segment that runs past the data. Returns whether a scan was among them.
bool AppendSegments(std::span<const std::uint8_t> data, Bytes& out) {
  bool scan = false;
  std::size_t at = 0;
  while (at + 1 < data.size() && data[at] == 0xFF) {
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // a fill byte before a marker
      ++at;
      continue;
    }
    if (IsStandalone(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > data.size()) break;
    const std::size_t length = static_cast<std::size_t>(data[at + 2] << 8 | data[at + 3]);
    if (length < 2 || length > data.size() - at - 2) break;
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    at += 2 + length;
    if (marker != 0xDA) continue;
    // A scan's data run to the next marker that is not a restart (FF 00 is a data byte).
    std::size_t end = at;
    while (end + 1 < data.size() &&
           !(data[end] == 0xFF && data[end + 1] != 0x00 && (data[end + 1] & 0xF8) != 0xD0)) {
      ++end;
    }
    if (end + 1 >= data.size()) end = data.size();
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    scan = true;
  }
  return scan;
}

// One JPEG file from a bitmap's data and the tables it shares with others (empty when its own
// data carry them); nothing when no scan is among them.
std::optional<Bytes> JoinJpeg(std::span<const std::uint8_t> tables,
                              std::span<const std::uint8_t> data) {
  Bytes out{0xFF, 0xD8};
  out.reserve(tables.size() + data.size() + 4);
  AppendSegments(tables, out);
  if (!AppendSegments(data, out)) return std::nullopt;
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// ---- Shapes

// The bits of a shape's record, read from the start; a read past the end reads zero and marks
// the reader failed.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool Failed() const { return failed_; }
  std::uint32_t Bits(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t byte = bit_ / 8;
      if (byte >= data_.size()) {
        failed_ = true;
        return 0;
      }
      value = (value << 1) | ((data_[byte] >> (7 - bit_ % 8)) & 1u);
      ++bit_;
    }
    return value;
  }
  void SkipBits(std::uint64_t count) {
    bit_ += count;
    if (bit_ > data_.size() * 8) failed_ = true;
  }
  void Align() { bit_ = (bit_ + 7) / 8 * 8; }
  void SkipBytes(std::size_t count) {
    Align();
    SkipBits(std::uint64_t{count} * 8);
  }
  std::uint8_t U8() {
    Align();
    return static_cast<std::uint8_t>(Bits(8));
  }
  std::uint16_t U16() {
    const std::uint8_t low = U8();
    return static_cast<std::uint16_t>(low | U8() << 8);
  }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t bit_ = 0;
  bool failed_ = false;
};

void SkipRect(BitReader& bits) {
  const std::uint32_t size = bits.Bits(5);
  bits.SkipBits(4 * size);
  bits.Align();
}

void SkipMatrix(BitReader& bits) {
  if (bits.Bits(1) != 0) bits.SkipBits(2 * bits.Bits(5));  // scale
  if (bits.Bits(1) != 0) bits.SkipBits(2 * bits.Bits(5));  // rotation and skew
  bits.SkipBits(2 * bits.Bits(5));                         // translation
  bits.Align();
}

// The bitmap of the first bitmap fill among a shape's fill styles (the styles come before its
// edges), or nothing when none comes before a style this reader does not know.
std::optional<std::uint16_t> BitmapFill(std::uint16_t code, BitReader& bits) {
  SkipRect(bits);  // the bounds
  if (code == kTagDefineShape4) {
    SkipRect(bits);  // the bounds of the edges
    bits.U8();       // flags
  }
  const std::size_t colourBytes = code == kTagDefineShape3 || code == kTagDefineShape4 ? 4 : 3;
  std::uint32_t styles = bits.U8();
  if (styles == 0xFF && code != kTagDefineShape) styles = bits.U16();
  for (std::uint32_t i = 0; i < styles && !bits.Failed(); ++i) {
    const std::uint8_t type = bits.U8();
    if (type == 0x00) {  // a solid colour
      bits.SkipBytes(colourBytes);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {  // gradients
      SkipMatrix(bits);
      const std::size_t stops = bits.U8() & 0x0F;
      bits.SkipBytes(stops * (1 + colourBytes) + (type == 0x13 ? 2 : 0));
    } else if (type >= 0x40 && type <= 0x43) {
      const std::uint16_t bitmap = bits.U16();
      if (bits.Failed()) return std::nullopt;
      if (bitmap != kNoBitmap) return bitmap;
      SkipMatrix(bits);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

SwfPictureReader::SwfPictureReader(SwfRead read, std::uint64_t pictureBudget)
    : tags_(std::move(read)), pictureBudget_(pictureBudget) {}

std::optional<SwfPicture> SwfPictureReader::Next() {
  while (tags_.Next() && tags_.Frame() < kSwfMaxPictureFrames) {
    switch (tags_.Code()) {
      case kTagJpegTables:
        ReadTables();
        break;
      case kTagDefineBits:
      case kTagDefineBitsJpeg2:
      case kTagDefineBitsJpeg3:
      case kTagDefineBitsJpeg4:
        DefineBitmap();
        break;
      case kTagDefineShape:
      case kTagDefineShape2:
      case kTagDefineShape3:
      case kTagDefineShape4:
        DefineShape();
        break;
      case kTagFreeCharacter:
        if (std::uint16_t id = 0; tags_.U16(id)) bitmaps_.erase(id);
        break;
      case kTagPlaceObject:
      case kTagPlaceObject2:
      case kTagPlaceObject3:
        Place();
        break;
      case kTagRemoveObject:
      case kTagRemoveObject2:
        Remove();
        break;
      case kTagShowFrame:
        if (Picture picture = OnScreen(); picture && picture != shown_) {
          shown_ = picture;
          return SwfPicture{tags_.Frame(), std::move(picture)};
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

void SwfPictureReader::ReadTables() {
  if (tags_.Left() > kSwfMaxJpegTables || !ReadGrowing(tags_, tags_.Left(), tables_)) {
    tables_.clear();
  }
}

void SwfPictureReader::DefineBitmap() {
  const std::uint16_t code = tags_.Code();
  std::uint16_t id = 0;
  if (!tags_.U16(id)) return;
  std::uint64_t length = tags_.Left();
  if (code == kTagDefineBitsJpeg3 || code == kTagDefineBitsJpeg4) {
    // The JPEG data, then the alpha channel the picture is drawn with, which an opaque
    // frame of a movie does not need.
    std::uint32_t jpegLength = 0;
    std::uint16_t deblocking = 0;
    if (!tags_.U32(jpegLength)) return;
    if (code == kTagDefineBitsJpeg4 && !tags_.U16(deblocking)) return;
    length = std::min<std::uint64_t>(jpegLength, tags_.Left());
  }
  // Past the bound a picture is skipped. What counts is what is kept, the joined file, which
  // is a few bytes longer than its parts (its own start and end): the parts are checked before
  // they are read, the file before it is kept, so the count never passes the bound.
  const std::uint64_t shared = code == kTagDefineBits ? tables_.size() : 0;
  const std::uint64_t room = pictureBudget_ - pictureBytes_;
  if (length + shared > room) return;
  Bytes data;
  if (!ReadGrowing(tags_, length, data)) return;
  auto jpeg = JoinJpeg(code == kTagDefineBits ? std::span<const std::uint8_t>(tables_)
                                              : std::span<const std::uint8_t>(),
                       data);
  if (!jpeg || jpeg->size() > room) return;
  pictureBytes_ += jpeg->size();
  bitmaps_[id] = std::make_shared<const Bytes>(std::move(*jpeg));
}

void SwfPictureReader::DefineShape() {
  const std::uint16_t code = tags_.Code();
  std::uint16_t id = 0;
  Bytes head;
  if (!tags_.U16(id) ||
      !ReadGrowing(tags_, std::min<std::uint64_t>(tags_.Left(), kSwfMaxShapeHead), head)) {
    return;
  }
  BitReader bits(head);
  if (const auto bitmap = BitmapFill(code, bits)) {
    shapes_[id] = *bitmap;
  } else {
    shapes_.erase(id);
  }
}

void SwfPictureReader::Place() {
  const std::uint16_t code = tags_.Code();
  std::uint16_t depth = 0;
  std::uint16_t character = 0;
  if (code == kTagPlaceObject) {
    if (tags_.U16(character) && tags_.U16(depth)) PlaceAt(depth, character);
    return;
  }
  constexpr std::uint8_t kHasCharacter = 0x02;
  constexpr std::uint8_t kHasClassName = 0x08;
  constexpr std::uint8_t kHasImage = 0x10;
  std::uint8_t flags = 0;
  std::uint8_t moreFlags = 0;
  if (!tags_.U8(flags)) return;
  if (code == kTagPlaceObject3 && !tags_.U8(moreFlags)) return;
  if (!tags_.U16(depth)) return;
  const bool hasCharacter = (flags & kHasCharacter) != 0;
  if ((moreFlags & kHasClassName) != 0 || ((moreFlags & kHasImage) != 0 && hasCharacter)) {
    std::uint8_t letter = 1;
    while (letter != 0) {
      if (!tags_.U8(letter)) return;
    }
  }
  if (!hasCharacter) return;  // moves or changes what is there: the same picture
  if (tags_.U16(character)) PlaceAt(depth, character);
}

void SwfPictureReader::Remove() {
  std::uint16_t character = 0;
  std::uint16_t depth = 0;
  if (tags_.Code() == kTagRemoveObject && !tags_.U16(character)) return;
  if (!tags_.U16(depth)) return;
  PlaceAt(depth, std::nullopt);
}

// Puts `character` at `depth`, in place of what was there; nothing, for a removal.
void SwfPictureReader::PlaceAt(std::uint16_t depth, std::optional<std::uint16_t> character) {
  if (const auto there = depths_.find(depth); there != depths_.end()) {
    byOrder_.erase(there->second.order);
    depths_.erase(there);
  }
  if (!character) return;
  const auto shape = shapes_.find(*character);
  if (shape == shapes_.end()) return;  // no bitmap shape: not a picture of ours
  depths_[depth] = {shape->second, ++placements_};
  byOrder_[placements_] = depth;
}

// The bitmap of the shape placed last, when it is defined.
SwfPictureReader::Picture SwfPictureReader::OnScreen() const {
  if (byOrder_.empty()) return nullptr;
  const Placed& placed = depths_.at(byOrder_.rbegin()->second);
  const auto bitmap = bitmaps_.find(placed.bitmap);
  return bitmap == bitmaps_.end() ? nullptr : bitmap->second;
}

}  // namespace lanternslide::platform
