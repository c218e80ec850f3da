#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/errors.h"
#include "package/image_codecs.h"

namespace lanternslide::package {

namespace {

[[noreturn]] void Invalid(const char* reason) {
  throw PackageError(std::string(kBitmapNotValid) + ": " + reason);
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// Run-length pictures up to this many pixels are accepted whatever their data size; larger
// ones need at least one byte of data per kRlePixelsPerByte pixels (sixteen times what runs
// of 255 pixels give).
constexpr std::int64_t kRleFreePixels = std::int64_t{1} << 20;
constexpr std::int64_t kRlePixelsPerByte = 2048;

// Little-endian reads at a checked position of the file.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> b) : b_(b) {}
  std::uint32_t U32(std::size_t at) const {
    Need(at, 4);
    return b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) | (std::uint32_t{b_[at + 3]} << 24);
  }
  std::uint16_t U16(std::size_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8));
  }
  void Need(std::size_t at, std::size_t count) const {
    if (at > b_.size() || count > b_.size() - at) Invalid("the file is truncated");
  }
  std::span<const std::uint8_t> span() const { return b_; }

 private:
  std::span<const std::uint8_t> b_;
};

// One channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
  int shift = 0;
  int bits = 0;

  static Channel FromMask(std::uint32_t mask) {
    Channel c;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    const std::uint32_t field = mask >> c.shift;
    if ((field & (field + 1)) != 0) Invalid("a colour mask is not contiguous");
    c.bits = std::popcount(field);
    // Only the top 8 bits of a wide channel matter for a 24-bit result.
    if (c.bits > 8) {
      c.shift += c.bits - 8;
      c.bits = 8;
    }
    return c;
  }
  std::uint8_t Extract(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t max = (1u << bits) - 1;
    const std::uint32_t v = (pixel >> shift) & max;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Header {
  int width = 0;
  int height = 0;  // always positive
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kBiRgb;
  std::vector<std::uint32_t> palette;  // $00RRGGBB as stored (blue in the low byte)
  Channel red, green, blue;
  std::size_t dataOffset = 0;
};

Header ParseHeader(const Bytes& f) {
  Header h;
  const std::size_t infoSize = f.U32(14);
  std::size_t paletteAt = 14 + infoSize;
  int paletteEntrySize = 4;
  std::uint32_t colorsUsed = 0;
  std::int64_t height = 0;
  if (infoSize == 12) {
    // The old core header: 16-bit sizes, 3-byte palette entries.
    h.width = f.U16(18);
    height = f.U16(20);
    h.bitCount = f.U16(24);
    paletteEntrySize = 3;
  } else if (infoSize >= 40 && infoSize <= 1024) {
    h.width = static_cast<std::int32_t>(f.U32(18));
    height = static_cast<std::int32_t>(f.U32(22));
    h.bitCount = f.U16(28);
    h.compression = f.U32(30);
    colorsUsed = f.U32(46);
  } else {
    Invalid("the header size is not supported");
  }
  if (h.width <= 0 || height == 0) Invalid("the picture has no size");
  h.topDown = height < 0;
  const std::int64_t rows = height < 0 ? -height : height;
  if (h.width * rows > kMaxPicturePixels) Invalid("the picture is too large");
  h.height = static_cast<int>(rows);

  switch (h.compression) {
    case kBiRgb:
      if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
          h.bitCount != 24 && h.bitCount != 32) {
        Invalid("the bit depth is not supported");
      }
      break;
    case kBiRle8:
      if (h.bitCount != 8) Invalid("RLE8 needs 8 bits per pixel");
      break;
    case kBiRle4:
      if (h.bitCount != 4) Invalid("RLE4 needs 4 bits per pixel");
      break;
    case kBiBitfields:
      if (h.bitCount != 16 && h.bitCount != 32) Invalid("bit fields need 16 or 32 bits per pixel");
      break;
    default:
      Invalid("the compression is not supported");
  }
  if (h.topDown && (h.compression == kBiRle8 || h.compression == kBiRle4)) {
    Invalid("a compressed picture cannot be top-down");
  }

  if (h.compression == kBiBitfields) {
    // The three masks follow a 40-byte header and lie inside every larger one.
    const std::size_t masksAt = 14 + 40;
    h.red = Channel::FromMask(f.U32(masksAt));
    h.green = Channel::FromMask(f.U32(masksAt + 4));
    h.blue = Channel::FromMask(f.U32(masksAt + 8));
    if (infoSize == 40) paletteAt += 12;
  } else if (h.bitCount == 16) {
    h.red = Channel::FromMask(0x7C00);
    h.green = Channel::FromMask(0x03E0);
    h.blue = Channel::FromMask(0x001F);
  } else if (h.bitCount == 32) {
    h.red = Channel::FromMask(0x00FF0000);
    h.green = Channel::FromMask(0x0000FF00);
    h.blue = Channel::FromMask(0x000000FF);
  }

  if (h.bitCount <= 8) {
    const std::uint32_t maximum = 1u << h.bitCount;
    if (colorsUsed > 256) Invalid("the colour table is too large");
    const std::uint32_t count = colorsUsed == 0 ? maximum : colorsUsed;
    f.Need(paletteAt, static_cast<std::size_t>(count) * paletteEntrySize);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = paletteAt + static_cast<std::size_t>(i) * paletteEntrySize;
      const auto& b = f.span();
      h.palette.push_back(b[at] | (b[at + 1] << 8) | (std::uint32_t{b[at + 2]} << 16));
    }
  }

  h.dataOffset = f.U32(10);
  if (h.dataOffset < 14 || h.dataOffset > f.span().size()) {
    Invalid("the pixel data offset is out of range");
  }
  return h;
}

void PutPixel(surface::Bitmap& bitmap, int x, int y, std::uint8_t b, std::uint8_t g,
              std::uint8_t r) {
  std::uint8_t* p = bitmap.Row(y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

void PutIndex(surface::Bitmap& bitmap, const Header& h, int x, int y, std::uint32_t index) {
  // An index beyond the colour table draws black.
  const std::uint32_t c = index < h.palette.size() ? h.palette[index] : 0;
  PutPixel(bitmap, x, y, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
           static_cast<std::uint8_t>(c >> 16));
}

std::size_t RowStride(const Header& h) {
  return ((static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.bitCount) + 31) / 32) * 4;
}

bool IsRunLength(const Header& h) { return h.compression == kBiRle8 || h.compression == kBiRle4; }

// The header, with the size of uncompressed pixel data checked against the file.
Header CheckedHeader(std::span<const std::uint8_t> file) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') throw PackageError(kBitmapNotValid);
  const Header h = ParseHeader(Bytes(file));
  const std::size_t dataBytes = file.size() - h.dataOffset;
  if (!IsRunLength(h) && RowStride(h) * static_cast<std::size_t>(h.height) > dataBytes) {
    Invalid("the pixel data are truncated");
  }
  // Run-length data may end the picture early and skip lines, so a few bytes can claim a huge
  // picture that is almost all black. A run code gives at most 255 pixels for two bytes; a
  // picture claiming many more pixels per byte than any encoder's runs would give is refused
  // instead of being decoded into a bitmap its bytes have no part in.
  const std::int64_t pixels = static_cast<std::int64_t>(h.width) * h.height;
  if (IsRunLength(h) &&
      pixels > std::max<std::int64_t>(kRleFreePixels,
                                      kRlePixelsPerByte * static_cast<std::int64_t>(dataBytes))) {
    Invalid("the run-length data are too short for the picture's size");
  }
  return h;
}

void DecodeUncompressed(const Header& h, std::span<const std::uint8_t> data,
                        surface::Bitmap& bitmap) {
  const std::size_t stride = RowStride(h);
  for (int row = 0; row < h.height; ++row) {
    const std::uint8_t* src = data.data() + static_cast<std::size_t>(row) * stride;
    const int y = h.topDown ? row : h.height - 1 - row;
    for (int x = 0; x < h.width; ++x) {
      switch (h.bitCount) {
        case 1:
          PutIndex(bitmap, h, x, y, (src[x >> 3] >> (7 - (x & 7))) & 1);
          break;
        case 4:
          PutIndex(bitmap, h, x, y, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
          break;
        case 8:
          PutIndex(bitmap, h, x, y, src[x]);
          break;
        case 16: {
          const std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
          PutPixel(bitmap, x, y, h.blue.Extract(v), h.green.Extract(v), h.red.Extract(v));
          break;
        }
        case 24:
          PutPixel(bitmap, x, y, src[3 * x], src[3 * x + 1], src[3 * x + 2]);
          break;
        case 32: {
          const std::uint8_t* p = src + 4 * x;
          const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
          PutPixel(bitmap, x, y, h.blue.Extract(v), h.green.Extract(v), h.red.Extract(v));
          break;
        }
      }
    }
  }
}

// Run-length data: runs of one index, absolute runs, line ends, deltas and the end of the
// bitmap. Pixels beyond the right edge are dropped; pixels never written stay black; data
// that end without an end-of-bitmap code end the picture there.
void DecodeRle(const Header& h, std::span<const std::uint8_t> data, surface::Bitmap& bitmap) {
  const bool four = h.compression == kBiRle4;
  std::size_t i = 0;
  std::int64_t x = 0;  // wide enough that no run of runs and deltas can overflow it
  int line = 0;        // counted from the bottom
  const auto put = [&](std::uint32_t index) {
    if (x < h.width && line < h.height) {
      PutIndex(bitmap, h, static_cast<int>(x), h.height - 1 - line, index);
    }
    ++x;
  };
  while (i + 1 < data.size() && line < h.height) {
    const std::uint8_t count = data[i];
    const std::uint8_t value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (int n = 0; n < count; ++n) {
        put(four ? ((n & 1) ? value & 0x0F : value >> 4) : value);
      }
      continue;
    }
    if (value == 0) {
      x = 0;
      ++line;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (i + 1 >= data.size()) break;
      x += data[i];
      line += data[i + 1];
      i += 2;
    } else {
      const std::size_t bytes = four ? (value + 1u) / 2 : value;
      if (bytes > data.size() - i) break;
      for (int n = 0; n < value; ++n) {
        const std::uint8_t b =
            data[i + (four ? static_cast<std::size_t>(n / 2) : static_cast<std::size_t>(n))];
        put(four ? ((n & 1) ? b & 0x0F : b >> 4) : b);
      }
      i += bytes + (bytes & 1);  // absolute runs are padded to 16 bits
    }
  }
}

}  // namespace

BmpHeader ReadBmpHeader(std::span<const std::uint8_t> file) {
  const Header h = CheckedHeader(file);
  return {h.width, h.height, h.bitCount, h.topDown, IsRunLength(h)};
}

surface::Bitmap DecodeBmp(std::span<const std::uint8_t> file) {
  const Header h = CheckedHeader(file);
  surface::Bitmap bitmap;
  try {
    bitmap = surface::Bitmap(h.width, h.height);
  } catch (const std::length_error&) {
    Invalid("the picture is too large");
  }
  const std::span<const std::uint8_t> data = file.subspan(h.dataOffset);
  if (IsRunLength(h)) {
    DecodeRle(h, data, bitmap);
  } else {
    DecodeUncompressed(h, data, bitmap);
  }
  return bitmap;
}

}  // namespace lanternslide::package
