#include "image_io.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace lanternslide::tools {
namespace {

using surface::Bitmap;

std::string DecodeError(std::span<const std::uint8_t> file) {
  try {
    DecodeImage(file, "claim");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

void PutBigEndian(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A small PNG whose header (with its checksum) claims another size.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height) {
  lanternslide::testing::TempDir dir;
  SavePngFile(Bitmap(4, 4, surface::RgbColor(9, 8, 7)), dir / "small.png");
  std::vector<std::uint8_t> png = ReadFileBytes(dir / "small.png");
  // Signature (8), IHDR length (4) and type (4), then width and height; the checksum covers
  // the type and the 13 bytes of data.
  PutBigEndian(png, 16, width, 4);
  PutBigEndian(png, 20, height, 4);
  PutBigEndian(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)), 4);
  return png;
}

// A small JPEG whose frame header claims another size.
std::vector<std::uint8_t> JpegClaiming(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> jpeg = EncodeJpeg(Bitmap(16, 16, surface::RgbColor(9, 8, 7)), 90);
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      PutBigEndian(jpeg, i + 5, height, 2);
      PutBigEndian(jpeg, i + 7, width, 2);
      break;
    }
  }
  return jpeg;
}

TEST(DecodeImageTest, FullSizeDecodesShareOneBoundAndSayWhy) {
  // The PNG decoder used to allow up to 32768 pixels a side, more than a bitmap may hold, and
  // left its state behind when the bitmap refused the size (the sanitizer build reports that
  // leak). Every format now stops at the same bound before allocating.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string message;
  };
  const Case cases[] = {
      {"PngBeyondTheBound", PngClaiming(20000, 20000),
       "claim: The picture is too large: 20000 x 20000 pixels"},
      {"PngLongSide", PngClaiming(900000, 100),
       "claim: The picture is too large: 900000 x 100 pixels"},
      {"JpegBeyondTheBound", JpegClaiming(16384, 16384),
       "claim: The picture is too large: 16384 x 16384 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeError(c.file), c.message);
  }
  // Within the bound, the claimed size decodes (the missing PNG rows are an error, the missing
  // JPEG data are not).
  EXPECT_EQ(DecodeError(PngClaiming(64, 64)).rfind("claim: ", 0), 0u);
  const Bitmap wide = DecodeImage(JpegClaiming(4096, 16), "claim");
  EXPECT_EQ(wide.Width(), 4096);
}

TEST(DecodeImageTest, SmallPicturesStillDecode) {
  const Bitmap png = DecodeImage(PngClaiming(4, 4), "small");
  EXPECT_EQ(png.PixelAt(3, 3), surface::RgbColor(9, 8, 7));
}

}  // namespace
}  // namespace lanternslide::tools
