/*
 * Builds BMP and JPEG files in memory and checks what the decoders make of them: exact pixels for
 * bitmaps, colours within a tolerance for most JPEG content, and exact messages for most malformed
 * input. The BMP tests share one small picture, kPicture, which feeds both the encoder MakeBmp and
 * the reference Expected, so the two must apply the same two-colour rule. JPEG fixtures are
 * painted by colour functions of the position, so the expected colour of a pixel is computed
 * rather than stored. Later tests work through TPicture and then through component streams read by
 * ReadImage, where a decoder's message gains the property path in front. The last decoder tests
 * give small files huge claimed sizes and check for refusal or bounded memory.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>

#include "package/byte_source.h"
#include "package/component_stream.h"
#include "package/errors.h"
#include "package/image_codecs.h"
#include "package/picture.h"
#include "package_fixtures.h"
#include "stream_bytes.h"
#include "support/test_support.h"
#include "surface/bitmap.h"
#include "surface/resample.h"

namespace lanternslide::package {
namespace {

using surface::Bitmap;
using surface::Color;
using surface::RgbColor;
using testing::StreamBytes;

std::vector<std::uint8_t> B(const StreamBytes& b) { return b.Bytes(); }

// ---- Windows bitmap fixtures, written here field by field ---------------------------------

constexpr Color kBlack = RgbColor(0, 0, 0);
constexpr Color kWhite = RgbColor(255, 255, 255);
constexpr Color kRed = RgbColor(255, 0, 0);
constexpr Color kGreen = RgbColor(0, 255, 0);
constexpr Color kBlue = RgbColor(0, 0, 255);
constexpr Color kYellow = RgbColor(255, 255, 0);

// The picture every fixture encodes: 5 by 3 pixels (odd width, so rows need padding and
// half bytes), row 0 on top. Two-colour formats use the picture mapped to black and white.
const std::vector<std::vector<Color>> kPicture = {
    {kRed, kGreen, kBlue, kWhite, kBlack},
    {kYellow, kBlack, kRed, kGreen, kBlue},
    {kWhite, kWhite, kBlack, kYellow, kRed},
};
// The order is part of the fixtures: the hand-encoded run-length data name colours by index, so 2
// must stay red and 5 yellow. Black and white come first because a 1-bit file writes only the
// first two entries.
const std::vector<Color> kPalette = {kBlack, kWhite, kRed, kGreen, kBlue, kYellow};

// Gives the picture a decoder should return. For two colours whatever is not black becomes white,
// the rule PaletteIndex also uses, so row 0 turns into four white pixels and a black one.
Bitmap Expected(bool twoColours) {
  Bitmap b(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const Color c = kPicture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      b.SetPixel(x, y, twoColours ? (c == kBlack ? kBlack : kWhite) : c);
    }
  }
  return b;
}

// A colour missing from the palette would quietly become index 0, black. kPicture uses palette
// colours only, so a colour added there must be added to kPalette too.
int PaletteIndex(Color c, bool twoColours) {
  if (twoColours) return c == kBlack ? 0 : 1;
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    if (kPalette[i] == c) return static_cast<int>(i);
  }
  return 0;
}

// One row of the format table, read by MakeBmp. Do not combine topDown with coreHeader: the rows
// would be stored top first, but the core branch writes a positive height and so does not mark it.
struct BmpFormat {
  const char* name;
  int bitCount;
  std::uint32_t compression;  // 0 RGB, 3 bit fields
  std::uint32_t masks[3];     // red, green, blue for bit fields
  bool topDown;
  bool coreHeader;  // the 12-byte header with 3-byte palette entries
  // The core branch writes its own size of 12 and does not read this value.
  int headerSize;   // 40, 108 or 124 when not core
};

// Scales each 8-bit channel to the width of its mask, rounding to nearest, and moves it into
// place. For mask 0x07E0 the shift is 5 and the maximum 63, so 255 gives (255 * 63 + 127) / 255 =
// 63, which lands as 0x07E0.
std::uint32_t Pack(Color c, const std::uint32_t masks[3]) {
  const auto scale = [](std::uint8_t v, std::uint32_t mask) {
    // Without this a zero mask would keep the loop below searching for a set bit that does not
    // exist. The value is written 0u so that both returns deduce the same type.
    if (mask == 0) return 0u;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t max = mask >> shift;
    return ((v * max + 127) / 255) << shift;
  };
  return scale(surface::RedOf(c), masks[0]) | scale(surface::GreenOf(c), masks[1]) |
         scale(surface::BlueOf(c), masks[2]);
}

// Lays the file out as file header, info header, masks if present, palette, pixels. The pixels are
// encoded first because their byte count goes into the headers, and the pixel offset is known only
// once the info header and palette are built.
std::vector<std::uint8_t> MakeBmp(const BmpFormat& f) {
  const bool two = f.bitCount == 1;
  const int w = 5, h = 3;
  // Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits are 120 bits: (120 + 31) / 32
  // = 4 words, so 16 bytes of which 15 are used.
  const int stride = ((w * f.bitCount + 31) / 32) * 4;
  // The zero fill matters: the 1-bit and 4-bit cases only OR their bits in, and the padding bytes
  // are not written at all.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride * h));
  for (int row = 0; row < h; ++row) {
    // Bitmaps store the bottom row first unless they are top-down, so the first stored row
    // normally holds y = 2.
    const int y = f.topDown ? row : h - 1 - row;
    std::uint8_t* p = pixels.data() + row * stride;
    for (int x = 0; x < w; ++x) {
      const Color c = kPicture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      switch (f.bitCount) {
        case 1:
          // The leftmost pixel takes the highest bit of the byte, so x = 0 is shifted by 7 and x =
          // 4 by 3.
          p[x / 8] |= static_cast<std::uint8_t>(PaletteIndex(c, true) << (7 - x % 8));
          break;
        case 4:
          // Even columns take the high half of a byte. With five columns the last pixel sits in
          // the high half of the third byte and the low half stays zero.
          p[x / 2] |= static_cast<std::uint8_t>(PaletteIndex(c, false) << (x % 2 ? 0 : 4));
          break;
        case 8:
          p[x] = static_cast<std::uint8_t>(PaletteIndex(c, false));
          break;
        case 16: {
          // A 16-bit file without bit fields has 5 bits per channel with red highest, so these
          // masks apply when the format row gives none.
          const std::uint32_t masks555[3] = {0x7C00, 0x03E0, 0x001F};
          const std::uint32_t v = Pack(c, f.compression == 3 ? f.masks : masks555);
          p[2 * x] = static_cast<std::uint8_t>(v);
          p[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        case 24:
          // Stored as blue, green, red, the reverse of the usual order.
          p[3 * x] = surface::BlueOf(c);
          p[3 * x + 1] = surface::GreenOf(c);
          p[3 * x + 2] = surface::RedOf(c);
          break;
        case 32: {
          // The layout without bit fields: written low byte first, it gives blue, green, red and a
          // zero fourth byte.
          const std::uint32_t masks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
          const std::uint32_t v = Pack(c, f.compression == 3 ? f.masks : masks888) | 0;
          for (int k = 0; k < 4; ++k) p[4 * x + k] = static_cast<std::uint8_t>(v >> (8 * k));
          break;
        }
      }
    }
  }
  StreamBytes info;
  if (f.coreHeader) {
    // The core header has 16-bit width and height and no compression field: 4 bytes of size and
    // four 2-byte values make 12.
    info.I32(12)
        .I16(w)
        .I16(static_cast<std::int16_t>(h))
        .I16(1)
        .I16(static_cast<std::int16_t>(f.bitCount));
  } else {
    // A negative height marks a top-down picture. The last two zeros are the colour counts, where
    // zero stands for the full table of the bit depth, which is what the palette code below
    // writes.
    info.I32(f.headerSize)
        .I32(w)
        .I32(f.topDown ? -h : h)
        .I16(1)
        .I16(static_cast<std::int16_t>(f.bitCount))
        .I32(static_cast<std::int32_t>(f.compression))
        .I32(static_cast<std::int32_t>(pixels.size()))
        .I32(2835)
        .I32(2835)
        .I32(0)
        .I32(0);
    // The masks start at byte 40 of the header data in both layouts: right behind a 40-byte
    // header, or as fields within a longer one. The loop below pads longer headers to their stated
    // size and adds nothing to a 40-byte one, which already has 52 bytes with its masks.
    if (f.headerSize > 40 || f.compression == 3) {
      info.I32(static_cast<std::int32_t>(f.masks[0]))
          .I32(static_cast<std::int32_t>(f.masks[1]))
          .I32(static_cast<std::int32_t>(f.masks[2]));
    }
    while (static_cast<int>(info.Bytes().size()) < f.headerSize) info.U8(0);
  }
  StreamBytes palette;
  if (f.bitCount <= 8) {
    // The table is written in full, 2, 16 or 256 entries, with black after the palette's six
    // colours. A shorter table would contradict the zero colour count in the header.
    const std::size_t count = std::size_t{1} << f.bitCount;
    for (std::size_t i = 0; i < count; ++i) {
      const Color c = i < kPalette.size() ? (two && i == 1 ? kWhite : kPalette[i]) : kBlack;
      palette.U8(surface::BlueOf(c)).U8(surface::GreenOf(c)).U8(surface::RedOf(c));
      // Palette entries take 4 bytes, or 3 under the core header, so this filler must be left out
      // there or later colours would be read shifted.
      if (!f.coreHeader) palette.U8(0);
    }
  }
  // Counted from the start of the file. For 8 bits per pixel: 14 + 40 + 256 * 4 = 1078.
  const auto offset = static_cast<std::int32_t>(14 + info.Bytes().size() + palette.Bytes().size());
  StreamBytes file;
  file.Text("BM").I32(offset + static_cast<std::int32_t>(pixels.size())).I32(0).I32(offset);
  file.Raw(info).Raw(palette).Raw(pixels);
  return file.Bytes();
}

class BmpDecodeTest : public ::testing::TestWithParam<BmpFormat> {};

// An exact comparison works even for the 16-bit formats, since the picture's channels are all 0 or
// 255 and Pack turns those into an empty or a full mask.
TEST_P(BmpDecodeTest, DecodesThePicture) {
  const BmpFormat& f = GetParam();
  const Bitmap decoded = DecodeBmp(MakeBmp(f));
  EXPECT_TRUE(lanternslide::testing::BitmapsEqual(decoded, Expected(f.bitCount == 1),
                                                  std::string("bmp_") + f.name));
}

// The name of a row becomes part of the test's name, so it must be unique and purely alphanumeric.
// The Bits32Fields masks put red, green and blue in bytes 1 to 3, unlike the default layout, so a
// decoder that ignored them would give wrong colours.
INSTANTIATE_TEST_SUITE_P(
    Depths, BmpDecodeTest,
    ::testing::Values(
        BmpFormat{"Bits1", 1, 0, {}, false, false, 40},
        BmpFormat{"Bits4", 4, 0, {}, false, false, 40},
        BmpFormat{"Bits8", 8, 0, {}, false, false, 40},
        BmpFormat{"Bits8TopDown", 8, 0, {}, true, false, 40},
        BmpFormat{"Bits8CoreHeader", 8, 0, {}, false, true, 12},
        BmpFormat{"Bits16Rgb555", 16, 0, {}, false, false, 40},
        BmpFormat{"Bits16Fields565", 16, 3, {0xF800, 0x07E0, 0x001F}, false, false, 40},
        BmpFormat{"Bits16Fields555", 16, 3, {0x7C00, 0x03E0, 0x001F}, false, false, 40},
        BmpFormat{"Bits16Fields565V5Header", 16, 3, {0xF800, 0x07E0, 0x001F}, true, false, 124},
        BmpFormat{"Bits24", 24, 0, {}, false, false, 40},
        BmpFormat{"Bits24TopDown", 24, 0, {}, true, false, 40},
        BmpFormat{"Bits24V4Header", 24, 0, {}, false, false, 108},
        BmpFormat{"Bits32", 32, 0, {}, false, false, 40},
        BmpFormat{"Bits32Fields", 32, 3, {0x0000FF00, 0x00FF0000, 0xFF000000}, false, false, 40}),
    [](const auto& row) { return std::string(row.param.name); });

// Run-length fixtures, encoded by hand: the picture above through the 6-colour palette.
std::vector<std::uint8_t> RleFile(int bitCount, const std::vector<std::uint8_t>& data) {
  // Unlike MakeBmp this takes ready-made pixel data and does not look at it, so tests can pass
  // runs that are too long or lack an end code.
  StreamBytes palette;
  for (int i = 0; i < (1 << bitCount); ++i) {
    const Color c = static_cast<std::size_t>(i) < kPalette.size()
                        ? kPalette[static_cast<std::size_t>(i)]
                        : kBlack;
    palette.U8(surface::BlueOf(c)).U8(surface::GreenOf(c)).U8(surface::RedOf(c)).U8(0);
  }
  const auto offset = static_cast<std::int32_t>(14 + 40 + palette.Bytes().size());
  StreamBytes file;
  file.Text("BM").I32(offset + static_cast<std::int32_t>(data.size())).I32(0).I32(offset);
  // The height is positive, so the first line of the data is the bottom one, y = 2. The
  // compression code must match the depth: 1 is RLE8 for 8 bits, 2 is RLE4 for 4 bits.
  file.I32(40)
      .I32(5)
      .I32(3)
      .I16(1)
      .I16(static_cast<std::int16_t>(bitCount))
      .I32(bitCount == 8 ? 1 : 2)
      .I32(static_cast<std::int32_t>(data.size()))
      .I32(0)
      .I32(0)
      .I32(0)
      .I32(0);
  file.Raw(palette).Raw(data);
  return file.Bytes();
}

// A pair is a count and a palette index. A zero count introduces a code instead: 0 ends the line,
// 1 ends the bitmap, 2 is a delta, and 3 or more is an absolute run of that many indices. Absolute
// data are padded to an even length, hence the extra 0 after the three indices. The delta starts
// at the beginning of y = 1 and lands on y = 0.
TEST(BmpRleTest, Rle8RunsAbsoluteRunsLineEndsAndDelta) {
  // Bottom line: white, white, black, yellow, red as a run of 2 and an absolute run of 3.
  // Middle line: a delta skips it entirely (left black). Top line: runs of one colour each.
  const std::vector<std::uint8_t> data = {
      2, 1, 0, 3, 0, 5, 2, 0,        // run 2 x white; absolute 3: black yellow red; pad
      0, 0,                          // end of line
      0, 2, 0, 1,                    // delta: down one line
      1, 2, 1, 3, 1, 4, 1, 1, 1, 0,  // red green blue white black
      0, 1};                         // end of bitmap
  Bitmap expected = Expected(false);
  for (int x = 0; x < 5; ++x) expected.SetPixel(x, 1, kBlack);
  EXPECT_TRUE(lanternslide::testing::BitmapsEqual(DecodeBmp(RleFile(8, data)), expected, "rle8"));
}

TEST(BmpRleTest, Rle4NibbleRunsAndAbsoluteRuns) {
  // Here an index is half a byte, high half first, and a run alternates between its two halves: 5,
  // 0x52 gives 5 2 5 2 5. Three absolute indices fill 2 bytes with a spare half and need no pad
  // byte; five take 3 bytes and do.
  const std::vector<std::uint8_t> data = {
      2, 0x11, 0, 3,    0x05, 0x20,           // white white; absolute 3 nibbles: black yellow red
      0, 0,    5, 0x52,                       // yellow and red alternating, five pixels
      0, 0,    0, 5,    0x23, 0x41, 0x00, 0,  // absolute 5: red green blue white black; pad
      0, 1};
  // The bottom and top lines encode the shared picture; only the middle one differs and is
  // replaced.
  Bitmap expected = Expected(false);
  const Color alternating[] = {kYellow, kRed, kYellow, kRed, kYellow};
  for (int x = 0; x < 5; ++x) expected.SetPixel(x, 1, alternating[x]);
  EXPECT_TRUE(lanternslide::testing::BitmapsEqual(DecodeBmp(RleFile(4, data)), expected, "rle4"));
}

// Both runs claim 255 pixels on lines of 5. If the surplus wrapped instead of being dropped, red
// would spill into y = 1 and 0. The data then end without an end-of-bitmap code, which must not be
// an error: y = 0, never reached, stays black.
TEST(BmpRleTest, RunsPastTheRightEdgeAreClippedAndMissingEndStops) {
  const std::vector<std::uint8_t> data = {255, 2, 0, 0, 255, 3};
  const Bitmap b = DecodeBmp(RleFile(8, data));
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(b.PixelAt(x, 2), kRed);
    EXPECT_EQ(b.PixelAt(x, 1), kGreen);
    EXPECT_EQ(b.PixelAt(x, 0), kBlack);
  }
}

// One way to spoil a valid 8-bit file in place, with the complete message both the decoder and the
// header check must give.
struct BmpErrorCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> corrupt;
  std::string message;
};

// Overwrites four bytes, low byte first, at an offset from the start of the file. There is no
// bounds check: the four bytes must lie within the file.
void PutU32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

class BmpErrorTest : public ::testing::TestWithParam<BmpErrorCase> {};

TEST_P(BmpErrorTest, Fails) {
  // A valid file of 1078 + 3 * 8 = 1102 bytes to begin with, so the message is due to the case's
  // own change.
  std::vector<std::uint8_t> file = MakeBmp(BmpFormat{"Bits8", 8, 0, {}, false, false, 40});
  GetParam().corrupt(file);
  EXPECT_EQ(MessageOf([&] { DecodeBmp(file); }), GetParam().message);
  EXPECT_EQ(MessageOf([&] { ReadBmpHeader(file); }), GetParam().message)
      << "the header check must refuse whatever the decoder refuses";
}

// Expected alone when the file does not start with BM, an empty file included, and followed by a
// colon and a reason in the other cases.
const std::string kInvalid = "Bitmap image is not valid";

// Offsets count from the start of the file: 10 pixel data offset, 14 header size, 18 width, 22
// height, 28 bit depth, 30 compression, 46 colours used. They hold for the 40-byte header that the
// test builds. The height 0x80000000 has a case of its own because its positive counterpart does
// not fit in 32 signed bits.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BmpErrorTest,
    ::testing::Values(BmpErrorCase{"NoBM",
                                   [](auto& f) {
                                     f[0] = 'M';
                                     f[1] = 'B';
                                   },
                                   kInvalid},
                      BmpErrorCase{"Empty", [](auto& f) { f.clear(); }, kInvalid},
                      BmpErrorCase{"OnlyFileHeader", [](auto& f) { f.resize(14); },
                                   kInvalid + ": the file is truncated"},
                      BmpErrorCase{"HeaderSizeUnknown", [](auto& f) { PutU32(f, 14, 20); },
                                   kInvalid + ": the header size is not supported"},
                      BmpErrorCase{"ZeroWidth", [](auto& f) { PutU32(f, 18, 0); },
                                   kInvalid + ": the picture has no size"},
                      BmpErrorCase{"NegativeWidth", [](auto& f) { PutU32(f, 18, 0xFFFFFFFB); },
                                   kInvalid + ": the picture has no size"},
                      BmpErrorCase{"ZeroHeight", [](auto& f) { PutU32(f, 22, 0); },
                                   kInvalid + ": the picture has no size"},
                      BmpErrorCase{"Huge",
                                   [](auto& f) {
                                     // The product is 10,000,000,000 pixels, more than 32 bits
                                     // hold, so a size check in 32-bit arithmetic could wrap and
                                     // let it through.
                                     PutU32(f, 18, 100000);
                                     PutU32(f, 22, 100000);
                                   },
                                   kInvalid + ": the picture is too large"},
                      BmpErrorCase{"MostNegativeHeight", [](auto& f) { PutU32(f, 22, 0x80000000); },
                                   kInvalid + ": the picture is too large"},
                      BmpErrorCase{"BitCount7", [](auto& f) { f[28] = 7; },
                                   kInvalid + ": the bit depth is not supported"},
                      BmpErrorCase{"JpegCompression", [](auto& f) { f[30] = 4; },
                                   kInvalid + ": the compression is not supported"},
                      BmpErrorCase{"Rle4With8Bits", [](auto& f) { f[30] = 2; },
                                   kInvalid + ": RLE4 needs 4 bits per pixel"},
                      BmpErrorCase{"FieldsWith8Bits", [](auto& f) { f[30] = 3; },
                                   kInvalid + ": bit fields need 16 or 32 bits per pixel"},
                      BmpErrorCase{"RleTopDown",
                                   [](auto& f) {
                                     // Both changes are needed: RLE8 at 8 bits and a negative
                                     // height are each accepted alone, and only the pair is
                                     // refused.
                                     f[30] = 1;
                                     PutU32(f, 22, static_cast<std::uint32_t>(-3));
                                   },
                                   kInvalid + ": a compressed picture cannot be top-down"},
                      BmpErrorCase{"TooManyColours", [](auto& f) { PutU32(f, 46, 257); },
                                   kInvalid + ": the colour table is too large"},
                      BmpErrorCase{"PaletteCut", [](auto& f) { f.resize(14 + 40 + 100); },
                                   kInvalid + ": the file is truncated"},
                      BmpErrorCase{"PixelsCut", [](auto& f) { f.pop_back(); },
                                   kInvalid + ": the pixel data are truncated"},
                      BmpErrorCase{"OffsetBeyondFile", [](auto& f) { PutU32(f, 10, 100000); },
                                   kInvalid + ": the pixel data offset is out of range"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BmpErrorTest, NonContiguousMaskFails) {
  std::vector<std::uint8_t> file =
      MakeBmp(BmpFormat{"F", 16, 3, {0xF800, 0x07E0, 0x001F}, false, false, 40});
  // Offset 54 is the first mask, right behind the 14-byte and 40-byte headers. The new red mask
  // has set bits at both ends and a gap in bits 4 to 11, so no single shift and width describes
  // it.
  PutU32(file, 54, 0xF00F);
  EXPECT_EQ(MessageOf([&] { DecodeBmp(file); }), kInvalid + ": a colour mask is not contiguous");
}

// Cuts the file at each length from 0 to one byte short of complete, 130 and 174 bytes for the two
// formats. One has a palette, the other a long header with masks, so the cuts fall within both
// kinds of table. An exception of another type than PackageError fails the test.
TEST(BmpErrorTest, EveryTruncationFailsCleanly) {
  for (const BmpFormat& f : {BmpFormat{"A", 4, 0, {}, false, false, 40},
                             BmpFormat{"B", 16, 3, {0xF800, 0x07E0, 0x001F}, true, false, 124}}) {
    const std::vector<std::uint8_t> file = MakeBmp(f);
    for (std::size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      const std::vector<std::uint8_t> cut(file.begin(),
                                          file.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_THROW(DecodeBmp(cut), PackageError);
    }
  }
}

// ---- JPEG, made here with libjpeg's compressor --------------------------------------------

// Four 16-pixel blocks of solid colour, so that lossy coding keeps each block's colour close.
Color Quadrants(int x, int y) {
  // The pattern repeats every 32 pixels: x = 40 gives 40 / 16 = 2, then 2 % 2 = 0, the left column
  // again. Within one repeat, red and green are on top, blue and white below.
  const Color colours[] = {kRed, kGreen, kBlue, kWhite};
  return colours[((y / 16) % 2) * 2 + (x / 16) % 2];
}

// Judges channels separately: one channel beyond the tolerance fails, however close the other two
// are.
bool Near(Color a, Color b, int tolerance) {
  return std::abs(surface::RedOf(a) - surface::RedOf(b)) <= tolerance &&
         std::abs(surface::GreenOf(a) - surface::GreenOf(b)) <= tolerance &&
         std::abs(surface::BlueOf(a) - surface::BlueOf(b)) <= tolerance;
}

// Sizes such as 33 x 17 and 1 x 1 are not whole numbers of 8-pixel blocks, so a header reader that
// reported the padded block size would be caught.
TEST(JpegTest, HeadersGiveSizeColourAndProgression) {
  struct Case {
    const char* name;
    int width, height;
    bool grayscale, progressive;
  };
  for (const Case c :
       {Case{"Baseline", 33, 17, false, false}, Case{"Progressive", 8, 40, false, true},
        Case{"Gray", 20, 10, true, false}, Case{"GrayProgressive", 1, 1, true, true}}) {
    SCOPED_TRACE(c.name);
    const JpegHeader h =
        ReadJpegHeader(MakeJpeg(c.width, c.height, c.grayscale, c.progressive, Quadrants));
    EXPECT_EQ(h, (JpegHeader{c.width, c.height, c.grayscale, c.progressive}));
  }
}

TEST(JpegTest, DecodesColourAndGrayPictures) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    const Bitmap colour = DecodeJpeg(MakeJpeg(32, 32, false, progressive, Quadrants));
    ASSERT_EQ(colour.Width(), 32);
    ASSERT_EQ(colour.Height(), 32);
    // The points lie at least 4 pixels inside their 16-pixel blocks, away from borders where lossy
    // coding mixes neighbouring colours. The list type is spelled out because nested braces give
    // the loop nothing to deduce it from.
    for (const auto& [x, y] :
         std::initializer_list<std::pair<int, int>>{{4, 4}, {27, 4}, {4, 27}, {27, 27}}) {
      EXPECT_TRUE(Near(colour.PixelAt(x, y), Quadrants(x, y), 8)) << x << "," << y;
    }
  }
  const Bitmap gray =
      DecodeJpeg(MakeJpeg(16, 16, true, false, [](int, int) { return RgbColor(100, 100, 100); }));
  EXPECT_TRUE(Near(gray.PixelAt(8, 8), RgbColor(100, 100, 100), 2));
}

// Four-channel JPEGs carry ink values stored inverted (255 is no ink), as the common writers
// of CMYK JPEGs store them; the light of a channel is its stored value times the stored black.
std::vector<std::uint8_t> CmykJpeg(const std::uint8_t stored[4]) {
  // The size is left at the fixture's default, which the next test expects to be 8 wide. One
  // colour throughout and quality 100 keep the coding loss within that test's tolerance of 4.
  JpegFixture f;
  f.space = JCS_CMYK;
  f.quality = 100;
  return CompressJpeg(f, [&](int, int, std::uint8_t* s) { std::copy(stored, stored + 4, s); });
}

TEST(JpegTest, CmykPicturesBecomeColour) {
  struct Case {
    const char* name;
    std::uint8_t stored[4];
    Color expected;
  };
  // HalfBlack shows the product: 255 * 128 / 255 = 128 in each channel. Magenta has a stored black
  // of 255, so its channels pass unchanged, and a stored black of 0 turns full light into black.
  for (const Case& c : {Case{"Magenta", {255, 0, 255, 255}, RgbColor(255, 0, 255)},
                        Case{"HalfBlack", {255, 255, 255, 128}, RgbColor(128, 128, 128)},
                        Case{"FullBlack", {255, 255, 255, 0}, kBlack}}) {
    SCOPED_TRACE(c.name);
    const Bitmap b = DecodeJpeg(CmykJpeg(c.stored));
    ASSERT_EQ(b.Width(), 8);
    EXPECT_TRUE(Near(b.PixelAt(3, 3), c.expected, 4));
  }
}

TEST(JpegTest, RejectedHeadersGiveTheDecoderMessageNumber) {
  // A GIF signature in place of the start-of-image marker, which libjpeg reports with a number of
  // its own. The number is taken from jerror.h, so the test follows the library it is built with.
  const std::vector<std::uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_EQ(MessageOf([&] { ReadJpegHeader(notJpeg); }),
            "JPEG error #" + std::to_string(JERR_NO_SOI));
  EXPECT_EQ(MessageOf([&] { DecodeJpeg(notJpeg); }), "JPEG error #" + std::to_string(JERR_NO_SOI));
  const std::vector<std::uint8_t> jpeg = MakeJpeg(8, 8, false, false, Quadrants);
  for (std::size_t n : {std::size_t{0}, std::size_t{2}, std::size_t{20}}) {
    SCOPED_TRACE(n);
    const std::vector<std::uint8_t> cut(jpeg.begin(),
                                        jpeg.begin() + static_cast<std::ptrdiff_t>(n));
    // Calling rfind with position 0 tests for a prefix. The number itself is left open, since
    // which error libjpeg meets depends on where the header breaks off.
    EXPECT_EQ(MessageOf([&] { ReadJpegHeader(cut); }).rfind("JPEG error #", 0), 0u);
  }
}

TEST(JpegTest, TruncatedDataDecodesAsFarAsItGoes) {
  const std::vector<std::uint8_t> jpeg = MakeJpeg(64, 64, false, false, Quadrants);
  // Cut in the middle of the scan data, after the start-of-scan marker.
  const std::uint8_t sos[] = {0xFF, 0xDA};
  // Finds the first start-of-scan marker. Cutting halfway between it and the end leaves the
  // headers whole and the scan incomplete, which must give a full-size picture and not an error.
  // The pixel checked is near the top left, decoded well before the cut.
  const auto scan = std::search(jpeg.begin(), jpeg.end(), std::begin(sos), std::end(sos));
  ASSERT_NE(scan, jpeg.end());
  const std::vector<std::uint8_t> cut(jpeg.begin(), scan + (jpeg.end() - scan) / 2);
  const Bitmap b = DecodeJpeg(cut);
  EXPECT_EQ(b.Width(), 64);
  EXPECT_TRUE(Near(b.PixelAt(2, 2), kRed, 8));
}

// Declared ahead of its definition among the picture records because the run-length bomb test
// already needs it.
std::unique_ptr<TImage> ReadImage(std::span<const std::uint8_t> payload);

// ---- Decoding for the drawn size --------------------------------------------------------

// A smooth picture (gradients), which DCT scaling and area averaging both keep closely.
Color Gradient(int x, int y) {
  // The casts wrap once x passes 127, y passes 85 or x + y passes 255. The pictures whose colours
  // are compared stay below that (at most 100 x 80, where y * 3 reaches 237); the 256-row one in
  // the cancel test wraps, but its colours are not checked.
  return RgbColor(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3),
                  static_cast<std::uint8_t>(255 - x - y));
}

// Rounds up as libjpeg does for scaled output: 100 at 3/8 is 37.5, and (300 + 7) / 8 = 38.
int CeilEighths(int size, int n) { return (size * n + 7) / 8; }

// The side that needs more decides the scale: 13 x 11 has enough width at 1/8, but only 10 rows,
// so it takes 2/8. Requests beyond the picture's size stop at 8/8, and the rest is enlargement.
TEST(RenderJpegTest, DecodesAtTheSmallestDctScaleThatCovers) {
  const std::vector<std::uint8_t> jpeg = MakeJpeg(100, 80, false, false, Gradient);
  struct Case {
    int width, height;
    int numerator;
  };
  // 100 x 80 at n/8: 13x10, 25x20, 38x30, 50x40, 63x50, 75x60, 88x70, 100x80.
  for (const Case c : {Case{12, 10, 1}, Case{13, 10, 1}, Case{13, 11, 2}, Case{1, 1, 1},
                       Case{50, 40, 4}, Case{51, 40, 5}, Case{50, 41, 5}, Case{88, 70, 7},
                       Case{99, 71, 8}, Case{100, 80, 8}, Case{200, 10, 8}, Case{640, 480, 8}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    JpegScale used;
    const Bitmap out = RenderJpeg(jpeg, c.width, c.height, &used);
    EXPECT_EQ(out.Width(), c.width);
    EXPECT_EQ(out.Height(), c.height);
    EXPECT_EQ(used, (JpegScale{c.numerator, CeilEighths(100, c.numerator),
                               CeilEighths(80, c.numerator)}));
    // Covering, and the next smaller scale would not have covered.
    if (used.numerator < 8) {
      // Skipped at full scale because a request such as 640 x 480 cannot be covered by a 100 x 80
      // picture.
      EXPECT_TRUE(used.width >= c.width && used.height >= c.height);
    }
    if (used.numerator > 1) {
      // One side falling short is enough to rule the smaller scale out, hence the or where the
      // covering test above has an and.
      EXPECT_TRUE(CeilEighths(100, used.numerator - 1) < c.width ||
                  CeilEighths(80, used.numerator - 1) < c.height);
    }
  }
}

TEST(RenderJpegTest, MatchesTheAverageOfTheFullDecode) {
  // The scaled decode and the area average of the full-size decode see the same picture; on
  // smooth content they differ only by DCT rounding.
  for (const bool grayscale : {false, true}) {
    for (const bool progressive : {false, true}) {
      SCOPED_TRACE(std::string(grayscale ? "gray" : "colour") +
                   (progressive ? " progressive" : ""));
      const std::vector<std::uint8_t> jpeg = MakeJpeg(96, 64, grayscale, progressive, Gradient);
      const Bitmap full = DecodeJpeg(jpeg);
      // The sizes take different routes: 12 x 8 is exactly 1/8; 31 x 17 decodes at 3/8 to 36 x 24
      // and is then averaged down; 96 x 64 needs no scaling; 150 x 70 is enlarged from the full
      // decode.
      for (const auto& [w, h] :
           {std::pair{12, 8}, std::pair{31, 17}, std::pair{96, 64}, std::pair{150, 70}}) {
        const Bitmap out = RenderJpeg(jpeg, w, h);
        const Bitmap expected = surface::Resample(full, w, h);
        ASSERT_EQ(out.Width(), w);
        ASSERT_EQ(out.Height(), h);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            // An assertion rather than an expectation, so the first bad pixel ends the test
            // instead of printing thousands of messages.
            ASSERT_TRUE(Near(out.PixelAt(x, y), expected.PixelAt(x, y), 6))
                << w << "x" << h << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(RenderJpegTest, CmykAndQuadrantsLandWhereTheyBelong) {
  const std::uint8_t magenta[4] = {255, 0, 255, 255};
  const Bitmap cmyk = RenderJpeg(CmykJpeg(magenta), 3, 5);
  EXPECT_TRUE(Near(cmyk.PixelAt(1, 2), RgbColor(255, 0, 255), 4));
  // A 64 x 64 picture of four 32-pixel quadrants of 16-pixel blocks drawn at 8 x 8: each
  // target pixel averages one 8 x 8 block of one colour.
  const Bitmap quads = RenderJpeg(MakeJpeg(64, 64, false, false, Quadrants), 8, 8);
  // Multiplying by 8 leads back to the top left corner of the source block: target x = 3 comes
  // from 24, and 24 / 16 = 1, the second column.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x)
      EXPECT_TRUE(Near(quads.PixelAt(x, y), Quadrants(8 * x, 8 * y), 10)) << x << "," << y;
  }
}

// A decode for a picture that will not be shown (the show ended, another picture came up) is
// abandoned at the next row: the check is asked as the rows come, and once it says so nothing
// more is decoded or asked.
TEST(RenderJpegTest, CancelEndsTheDecodeAtTheNextCheck) {
  struct Case {
    const char* name;
    bool progressive;
    bool area;  // DecodeJpegArea instead of RenderJpeg
  };
  for (const Case c : {Case{"Baseline", false, false}, Case{"Progressive", true, false},
                       Case{"BaselineArea", false, true}, Case{"ProgressiveArea", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> jpeg = MakeJpeg(64, 256, false, c.progressive, Gradient);
    // Both routes cover the whole 64 x 256 picture here, so the same count of at least one
    // question per row applies to them.
    const auto decode = [&](const CancelCheck& cancel) {
      return c.area ? DecodeJpegArea(jpeg, {0, 0, 64, 256}, cancel)
                    : RenderJpeg(jpeg, 64, 256, nullptr, cancel);
    };
    // The first run never cancels and only counts the questions; the count then gives the stopping
    // points below. This relies on the decoder asking equally often for the same input.
    int asked = 0;
    const Bitmap whole = decode([&asked] {
      ++asked;
      return false;
    });
    EXPECT_EQ(whole.Height(), 256);
    EXPECT_GE(asked, 256) << "asked at least once a row";
    // Stopping at the last question counted must still cancel, so an answer given just before
    // completion is not ignored.
    for (const int stopAt : {1, 10, asked / 2, asked}) {
      int calls = 0;
      // The check keeps answering true from stopAt on, so a decoder that asked again after being
      // told to stop would push calls past stopAt.
      EXPECT_THROW(decode([&calls, stopAt] { return ++calls >= stopAt; }), DecodeCancelled);
      EXPECT_EQ(calls, stopAt) << "nothing is asked after the answer to stop";
    }
    // A check that throws counts as a request to stop; nothing escapes through the decoder.
    EXPECT_THROW(decode([]() -> bool { throw std::runtime_error("check failed"); }),
                 DecodeCancelled);
  }
  TPicture picture;
  picture.SetJpeg(MakeJpeg(32, 32, false, false, Quadrants));
  EXPECT_THROW(picture.Render(8, 8, [] { return true; }), DecodeCancelled);
  EXPECT_THROW(picture.PixelsIn({0, 0, 8, 8}, [] { return true; }), DecodeCancelled);
  // The same picture still renders after two abandoned decodes, so cancelling must leave it
  // usable.
  EXPECT_FALSE(picture.Render(8, 8, [] { return false; }).IsEmpty());
}

TEST(PictureRenderTest, RendersJpegBitmapAndEmptyPictures) {
  TPicture jpeg;
  jpeg.SetJpeg(MakeJpeg(32, 32, false, false, Quadrants));
  // Each target pixel averages one 16 x 16 block of a single colour, so multiplying the target
  // position by 16 finds the expected colour.
  const Bitmap a = jpeg.Render(2, 2);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    EXPECT_TRUE(Near(a.PixelAt(x, y), Quadrants(16 * x, 16 * y), 8));
  }
  // Rendering keeps nothing: a later full decode still happens, and rendering after it scales
  // that decode.
  EXPECT_EQ(jpeg.Render(32, 32), jpeg.Render(32, 32));

  TPicture bmp;
  bmp.SetBitmapFile(MakeBmp(BmpFormat{"Bits24", 24, 0, {}, false, false, 40}));
  EXPECT_TRUE(lanternslide::testing::BitmapsEqual(bmp.Render(5, 3), Expected(false),
                                                  "render_bmp_same_size"));
  // Compared exactly: a bitmap loses nothing in decoding, so rendering it must equal resampling
  // the reference.
  EXPECT_EQ(bmp.Render(10, 9), surface::Resample(Expected(false), 10, 9));

  TPicture empty;
  EXPECT_TRUE(empty.Render(10, 10).IsEmpty());
  // Setting no bytes gives an empty picture that renders to an empty bitmap, although
  // ReadJpegHeader reports an error when it is handed an empty buffer itself.
  empty.SetJpeg({});
  EXPECT_TRUE(empty.Render(10, 10).IsEmpty());
}

// The part of a full decode inside `area`, cut at the picture's edges.
Bitmap Cut(const Bitmap& full, surface::Rect area) {
  // The reference that PixelsIn is held against. The area {60, 40, 200, 100} on a 77 x 53 picture
  // leaves 17 x 13 pixels, and the area's top left corner becomes (0, 0). The caller must pass
  // edges in order, which is why the reversed area is normalized first.
  const surface::Rect r = surface::Intersect(area, full.Bounds());
  Bitmap out(r.Width(), r.Height());
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) out.SetPixel(x - r.left, y - r.top, full.PixelAt(x, y));
  }
  return out;
}

TEST(PixelsInTest, DecodesOnlyTheAreaAndMatchesTheFullDecode) {
  struct Area {
    const char* name;
    surface::Rect rect;
  };
  // The picture is 77 x 53, so its last blocks are only partly filled. The areas start and end on,
  // between and beyond block edges, and one has its corners swapped, which PixelsIn must treat
  // like the ordered rectangle.
  const Area areas[] = {
      {"Whole", {0, 0, 77, 53}},
      {"Inside", {19, 11, 50, 40}},
      {"OnBlockEdges", {16, 16, 48, 32}},
      {"OverTheRightAndBottom", {60, 40, 200, 100}},
      {"OverTheLeftAndTop", {-30, -5, 9, 7}},
      {"OneColumn", {33, 0, 34, 53}},
      {"OneRow", {0, 52, 77, 53}},
      {"Reversed", {50, 40, 19, 11}},
  };
  struct Kind {
    const char* name;
    std::vector<std::uint8_t> file;
  };
  const std::uint8_t cmykInk[4] = {200, 100, 250, 220};
  const Kind kinds[] = {
      {"Baseline", MakeJpeg(77, 53, false, false, Gradient)},
      {"Progressive", MakeJpeg(77, 53, false, true, Gradient)},
      {"Gray", MakeJpeg(77, 53, true, false, Gradient)},
  };
  for (const Kind& k : kinds) {
    const Bitmap full = DecodeJpeg(k.file);
    TPicture picture;
    picture.SetJpeg(k.file);
    for (const Area& a : areas) {
      SCOPED_TRACE(std::string(k.name) + " " + a.name);
      // No tolerance here: a partial decode must give the very pixels of the full one, even along
      // the area's edges, where neighbouring image data matter to the colour.
      EXPECT_TRUE(lanternslide::testing::BitmapsEqual(
          picture.PixelsIn(a.rect), Cut(full, a.rect.Normalized()),
          std::string("pixels_in_") + k.name + "_" + a.name));
    }
    // Right and bottom edges are exclusive. The first area starts just past the last column, 76,
    // and the second ends just before column 0, so both miss the picture and give an empty bitmap.
    EXPECT_TRUE(picture.PixelsIn({77, 0, 100, 10}).IsEmpty());
    EXPECT_TRUE(picture.PixelsIn({-10, -10, 0, 0}).IsEmpty());
  }
  const Bitmap cmyk = DecodeJpegArea(CmykJpeg(cmykInk), {2, 3, 5, 7});
  ASSERT_EQ(cmyk.Width(), 3);
  // The area starts at (2, 3), so its pixel (1, 1) is (3, 4) in the whole picture.
  EXPECT_EQ(cmyk.PixelAt(1, 1), DecodeJpeg(CmykJpeg(cmykInk)).PixelAt(3, 4));
  TPicture bmp;
  bmp.SetBitmapFile(MakeBmp(BmpFormat{"Bits24", 24, 0, {}, false, false, 40}));
  EXPECT_EQ(bmp.PixelsIn({1, 1, 10, 10}), Cut(Expected(false), {1, 1, 5, 3}));
}

// ---- Picture bombs: a few hundred bytes claiming 16384 x 16384 pixels --------------------

std::vector<std::uint8_t> JpegBomb(bool progressive) {
  // A frame header that did not change would make these no bombs at all.
  const std::vector<std::uint8_t> plain = MakeJpeg(16, 16, false, progressive, Quadrants);
  EXPECT_NE(ClaimSize(plain, 16384, 16384), plain) << "no frame header";
  return ClaimSize(MakeJpeg(16, 16, false, progressive, Quadrants), 16384, 16384);
}

// A 4 x 2 RLE8 bitmap's data (one run per line) under headers claiming size x size.
std::vector<std::uint8_t> RleBomb(std::uint32_t size) {
  const std::vector<std::uint8_t> data = {4, 2, 0, 0, 4, 3, 0, 1};
  std::vector<std::uint8_t> file = RleFile(8, data);
  // Replaces the 5 x 3 that RleFile wrote with the claimed size; the eight bytes of runs stay as
  // they are.
  PutU32(file, 18, size);
  PutU32(file, 22, size);
  return file;
}

#ifndef _WIN32
// The growth of this process's peak resident size while `action` runs, in a child process so
// that earlier tests' peaks cannot hide it: the child exits with 0 when it stayed below
// `limitBytes`, 1 when it grew more, 2 when `action` threw.
void ExitWithPeakGrowthBelow(std::int64_t limitBytes, const std::function<void()>& action) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  try {
    action();
  } catch (...) {
    std::_Exit(2);
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // The factor takes ru_maxrss as kilobytes, the unit Linux uses. Leaving through _Exit skips exit
  // handlers and static destructors, which belong to the parent test process.
  std::_Exit((after.ru_maxrss - before.ru_maxrss) * 1024 < limitBytes ? 0 : 1);
}

TEST(PictureBombTest, ClaimedJpegSizeRendersWithoutItsFullSize) {
  const std::vector<std::uint8_t> bomb = JpegBomb(false);
  ASSERT_LT(bomb.size(), 1000u);
  TPicture picture;
  picture.SetJpeg(bomb);
  // The claimed size is already known at this point, taken from the header and not from decoded
  // pixels.
  ASSERT_EQ(picture.Width(), 16384);
  // At full size the picture would take 805 MB; drawn at 64 x 48 it takes a DCT-scaled decode
  // streamed a row at a time.
  EXPECT_EXIT(ExitWithPeakGrowthBelow(64 << 20,
                                      [&] {
                                        const Bitmap b = picture.Render(64, 48);
                                        // Exit code 3 sets a wrong size apart from the helper's
                                        // own codes 0 to 2.
                                        if (b.Width() != 64 || b.Height() != 48) std::_Exit(3);
                                      }),
              ::testing::ExitedWithCode(0), "");
  // Rendered once more in the test process because the child's bitmap was lost when it exited.
  const Bitmap drawn = picture.Render(64, 48);
  EXPECT_TRUE(Near(drawn.PixelAt(63, 47), RgbColor(128, 128, 128), 2))
      << "rows after the data end are mid-gray";
  // Drawn at its own size and cut by a screen, it takes only the screen's part.
  EXPECT_EXIT(ExitWithPeakGrowthBelow(64 << 20,
                                      [&] {
                                        // The area is 1920 x 1080, from the middle of the claimed
                                        // picture, so many rows before it have to be passed
                                        // without being kept.
                                        const Bitmap b = picture.PixelsIn({8000, 8000, 9920, 9080});
                                        if (b.Width() != 1920 || b.Height() != 1080) std::_Exit(3);
                                      }),
              ::testing::ExitedWithCode(0), "");
}
#endif  // the peak resident size is read with POSIX calls

TEST(PictureBombTest, FullSizeDecodesAreBoundedWithAClearError) {
  const std::string tooLarge = "The picture is too large: 16384 x 16384 pixels";
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    const std::vector<std::uint8_t> bomb = JpegBomb(progressive);
    EXPECT_EQ(MessageOf([&] { DecodeJpeg(bomb); }), tooLarge);
    TPicture picture;
    // Setting the picture succeeds and only asking for its full pixels is refused, so a huge
    // picture can still be held and drawn small.
    picture.SetJpeg(bomb);
    EXPECT_EQ(MessageOf([&] { picture.Pixels(); }), tooLarge);
  }
}

TEST(PictureBombTest, ProgressiveCoefficientsAreBoundedByTheFileSize) {
  // A progressive picture keeps every coefficient until its last scan (1.5 GB for the bomb):
  // a drawn size does not shrink that, the file's size bounds it.
  EXPECT_EQ(MessageOf([&] { RenderJpeg(JpegBomb(true), 64, 48); }),
            "The picture is too large to decode");
  // A claim that fits the allowance still decodes.
  const Bitmap b =
      RenderJpeg(ClaimSize(MakeJpeg(16, 16, false, true, Quadrants), 1024, 1024), 64, 48);
  // Only the width is checked: the file carries data for 16 x 16 pixels, so most of the claimed
  // area has no known content to compare.
  EXPECT_EQ(b.Width(), 64);
}

TEST(PictureBombTest, TooManyScansAreRefused) {
  // Grayscale, spectral selection and successive approximation: a DC scan, then each AC
  // coefficient first at half precision and then refined, 1 + 2 * 63 = 127 scans; and the same
  // without refinement, 64 scans.
  const auto scans = [](bool refine) {
    // The fields are the component count, the component indices, the first and last coefficient,
    // and the previous and current bit position. This first entry is the DC scan at full
    // precision.
    std::vector<jpeg_scan_info> s = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) {
      // With refinement the first pass omits the lowest bit and the next entry supplies it, going
      // from position 1 to 0. The refining scan must come after the first pass for the same
      // coefficient.
      s.push_back({1, {0, 0, 0, 0}, k, k, 0, refine ? 1 : 0});
      if (refine) s.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
    }
    return s;
  };
  JpegFixture f;
  f.width = f.height = 16;
  f.space = JCS_GRAYSCALE;
  f.progressive = true;
  f.scans = scans(true);
  const auto gray = [](int x, int y, std::uint8_t* s) {
    // Stays within a byte only for pictures up to 16 x 16: 15 * 16 + 15 = 255.
    s[0] = static_cast<std::uint8_t>(x * 16 + y);
  };
  const std::vector<std::uint8_t> many = CompressJpeg(f, gray);
  EXPECT_EQ(MessageOf([&] { DecodeJpeg(many); }), "The picture has more than 100 scans");
  EXPECT_EQ(MessageOf([&] { RenderJpeg(many, 4, 4); }), "The picture has more than 100 scans");
  // The accepted count of 64 and the refused 127 lie on either side of the limit of 100, which
  // shows that many scans as such are no error.
  f.scans = scans(false);
  EXPECT_EQ(DecodeJpeg(CompressJpeg(f, gray)).Width(), 16);
}

TEST(PictureBombTest, RunLengthBitmapClaimingFarMoreThanItsBytesIsRefused) {
  // 16384 x 16384 passes what any full-size decode may produce; 8192 x 8192 does not, but
  // is far more than its eight bytes of runs can describe.
  struct Case {
    std::uint32_t size;
    std::string message;
  };
  for (const Case& c :
       {Case{16384, kInvalid + ": the picture is too large"},
        Case{8192, kInvalid + ": the run-length data are too short for the picture's size"}}) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> bomb = RleBomb(c.size);
    // The file is 1078 bytes of headers and palette plus 8 of runs, 1086 together.
    ASSERT_LT(bomb.size(), 1100u);
    EXPECT_EQ(MessageOf([&] { ReadBmpHeader(bomb); }), c.message);
    EXPECT_EQ(MessageOf([&] { DecodeBmp(bomb); }), c.message);
    // A bitmap's claim is refused as soon as the record is read, before anything is drawn, and the
    // message names the property it came from.
    EXPECT_EQ(MessageOf([&] { ReadImage(testing::Payload("TBitmap", bomb)); }),
              "Error reading TImage.Picture.Data: " + c.message);
  }
  // A run-length picture of a size its data could plausibly fill is accepted as before.
  const Bitmap modest = DecodeBmp(RleBomb(1024));
  EXPECT_EQ(modest.Height(), 1024);
  // The data start with the bottom line, so the run of 4 red pixels is at y = 1023 and x = 3 is
  // its last pixel.
  EXPECT_EQ(modest.PixelAt(3, 1023), kRed);
}

// ---- Picture records ------------------------------------------------------------------

std::unique_ptr<TImage> ReadImage(std::span<const std::uint8_t> payload) {
  // Wraps the payload in a minimal component stream, so a test goes through the same reading path
  // as a whole file and gets its error prefix. The cast is unchecked and relies on the class name
  // written here; release hands ownership over so that exactly one pointer deletes the object.
  StreamBytes b;
  b.Header("TImage").Prop("Left").Int8(0).Prop("Picture.Data").Binary(payload).EndObject();
  MemorySource source(b);
  std::unique_ptr<Component> object = ReadComponentStream(source);
  return std::unique_ptr<TImage>(static_cast<TImage*>(object.release()));
}

TEST(PictureRecordTest, JpegHeadersAreReadAndPixelsWaitForTheFirstDraw) {
  const std::vector<std::uint8_t> jpeg = MakeJpeg(32, 32, false, true, Quadrants);
  const auto image = ReadImage(testing::Payload("TJPEGImage", jpeg));
  const TPicture& p = image->Picture;
  EXPECT_EQ(p.Kind(), GraphicKind::kJpeg);
  EXPECT_EQ(p.Width(), 32);
  EXPECT_TRUE(p.Jpeg().progressive);
  // The form with both end iterators also compares the lengths, so surplus or missing bytes fail
  // too.
  EXPECT_TRUE(std::equal(p.FileBytes().begin(), p.FileBytes().end(), jpeg.begin(), jpeg.end()));
  EXPECT_TRUE(Near(p.Pixels().PixelAt(27, 27), kWhite, 8));
  // Done after the pixels were decoded: decoding must not replace the kept file bytes, or the
  // payload could not be written back unchanged.
  EXPECT_EQ(p.MakePayload(), testing::Payload("TJPEGImage", jpeg));
}

TEST(PictureRecordTest, BitmapIsCheckedWhenReadAndDecodedWhenDrawn) {
  const std::vector<std::uint8_t> bmp = MakeBmp(BmpFormat{"Bits24", 24, 0, {}, false, false, 40});
  const auto image = ReadImage(testing::Payload("TBitmap", bmp));
  EXPECT_EQ(image->Picture.Kind(), GraphicKind::kBitmap);
  EXPECT_EQ(image->Picture.Width(), 5);
  EXPECT_EQ(image->Picture.Height(), 3);
  // Dropping the last byte leaves the header intact but the pixels one byte short, and reading the
  // record must already notice it.
  const std::vector<std::uint8_t> cut(bmp.begin(), bmp.end() - 1);
  EXPECT_EQ(
      MessageOf([&] { ReadImage(testing::Payload("TBitmap", cut)); }),
      "Error reading TImage.Picture.Data: Bitmap image is not valid: the pixel data are truncated");
  EXPECT_TRUE(
      lanternslide::testing::BitmapsEqual(image->Picture.Pixels(), Expected(false), "record_bmp"));
}

TEST(PictureRecordTest, KindsThatDrawNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    GraphicKind kind;
  };
  const std::vector<std::uint8_t> jpeg = MakeJpeg(8, 8, false, false, Quadrants);
  // Names match by exact case, so TJpegImage counts as unknown even with a valid JPEG behind it.
  // Unknown kinds are not errors: they read as kNone and draw nothing. An empty JPEG or bitmap
  // keeps its kind, and the arbitrary icon and metafile bytes are accepted.
  const Case cases[] = {
      {"EmptyJpeg", testing::Payload("TJPEGImage", {}), GraphicKind::kJpeg},
      {"EmptyBitmap", testing::Payload("TBitmap", {}), GraphicKind::kBitmap},
      {"KindInOtherCase", testing::Payload("TJpegImage", jpeg), GraphicKind::kNone},
      {"UnknownKind", testing::Payload("TPngImage", jpeg), GraphicKind::kNone},
      {"Icon", testing::Payload("TIcon", std::vector<std::uint8_t>{1, 2, 3}), GraphicKind::kIcon},
      {"Metafile", testing::Payload("TMetafile", std::vector<std::uint8_t>{1}),
       GraphicKind::kMetafile},
      {"OleGraphic", testing::Payload("TOleGraphic", {}), GraphicKind::kOleGraphic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = ReadImage(c.payload);
    EXPECT_EQ(image->Picture.Kind(), c.kind);
    EXPECT_TRUE(image->Picture.IsEmpty());
    EXPECT_TRUE(image->Picture.Pixels().IsEmpty());
  }
}

TEST(PictureRecordTest, PayloadFailuresAreReportedForPictureData) {
  const std::vector<std::uint8_t> jpeg = MakeJpeg(8, 8, false, false, Quadrants);
  std::vector<std::uint8_t> cutJpeg = testing::Payload("TJPEGImage", jpeg);
  // The size field keeps its old value, so it now promises 10 bytes more than the payload holds.
  cutJpeg.resize(cutJpeg.size() - 10);
  std::vector<std::uint8_t> notBmp = MakeBmp(BmpFormat{"Bits8", 8, 0, {}, false, false, 40});
  notBmp[0] = 'X';
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    std::string reason;
  };
  // A payload is a length byte, the class name, a 32-bit size and the data. NoSize stops after two
  // of the four size bytes; KindCut announces ten characters and has two.
  const Case cases[] = {
      {"JpegSizeBeyondPayload", cutJpeg, kStreamReadError},
      {"NoSize", {10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e', 1, 0}, kStreamReadError},
      {"NegativeSize", B(StreamBytes().Short("TBitmap").I32(-1)), kStreamReadError},
      {"KindCut", {10, 'T', 'J'}, kStreamReadError},
      {"EmptyPayload", {}, kStreamReadError},
      {"NotAJpeg", testing::Payload("TJPEGImage", std::vector<std::uint8_t>{1, 2, 3, 4}),
       "JPEG error #" + std::to_string(JERR_NO_SOI)},
      {"BitmapWithoutBM", testing::Payload("TBitmap", notBmp), kBitmapNotValid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf([&] { ReadImage(c.payload); }),
              "Error reading TImage.Picture.Data: " + c.reason);
  }
}

TEST(PictureRecordTest, StreamCutInsideTheJpegPayload) {
  const std::vector<std::uint8_t> jpeg = MakeJpeg(8, 8, false, false, Quadrants);
  StreamBytes b;
  b.Header("TImage").Prop("Picture.Data").Binary(testing::Payload("TJPEGImage", jpeg)).EndObject();
  std::vector<std::uint8_t> bytes = b.Bytes();
  // Here the enclosing stream ends early, inside the binary value, whereas the cut payload of the
  // previous test sits in a complete stream. Both must give the same message.
  bytes.resize(bytes.size() - 100);
  MemorySource source(bytes);
  EXPECT_EQ(MessageOf([&] { ReadComponentStream(source); }),
            "Error reading TImage.Picture.Data: Stream read error");
}

TEST(PictureRecordTest, DataGivenWithAnotherTagIsInvalid) {
  StreamBytes b;
  // A string where binary data belong is a wrong type and not a short read, so it must have a
  // message of its own.
  b.Header("TImage").Prop("Picture.Data").Str("TJPEGImage").EndObject();
  MemorySource source(b);
  EXPECT_EQ(MessageOf([&] { ReadComponentStream(source); }),
            "Error reading TImage.Picture.Data: Invalid property value");
}

}  // namespace
}  // namespace lanternslide::package
