/*
 * Builds small bitmap files in memory and passes them to DecodeWithWic. The colour formula gives
 * each pixel of the 5 x 3 picture its own value, so a shifted, flipped or channel-swapped result
 * shows. The other tests cover a size callback that throws and bytes that are no picture.
 */
#include "platform/win32/wic_pictures.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace lanternslide::platform::win32 {
namespace {

// A bottom-up 24-bit Windows bitmap file of `width` x `height` whose pixel (x, y) is
// (blue, green, red) = (x * 40, y * 50, 200 - x - y).
std::vector<std::uint8_t> BmpFile(int width, int height) {
  // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15, rounded up to 16.
  const int rowBytes = (width * 3 + 3) & ~3;
  std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(rowBytes) * height, 0);
  auto put32 = [&file](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < height; ++y) {
    // The top row is stored last: with a height of 3 and 16-byte rows, row 0 starts at 54 + 2 * 16
    // = 86, counted past the 54 header bytes.
    std::uint8_t* row = file.data() + 54 + static_cast<std::size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      // The casts wrap above 255, so blue matches the formula only up to x = 6 and green up to y =
      // 5.
      row[3 * x + 0] = static_cast<std::uint8_t>(x * 40);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 50);
      row[3 * x + 2] = static_cast<std::uint8_t>(200 - x - y);
    }
  }
  return file;
}

TEST(WicPictures, DecodesEveryPixelInPlace) {
  const std::vector<std::uint8_t> file = BmpFile(5, 3);
  int checkedWidth = 0;
  int checkedHeight = 0;
  const WicPicture picture = DecodeWithWic(file, [&](int width, int height) {
    checkedWidth = width;
    checkedHeight = height;
  });
  EXPECT_EQ(checkedWidth, 5);
  EXPECT_EQ(checkedHeight, 3);
  ASSERT_EQ(picture.bitmap.Width(), 5);
  ASSERT_EQ(picture.bitmap.Height(), 3);
  EXPECT_EQ(picture.orientation, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      const std::uint8_t* p = picture.bitmap.Row(y) + 3 * x;
      EXPECT_EQ(p[0], x * 40);
      EXPECT_EQ(p[1], y * 50);
      EXPECT_EQ(p[2], 200 - x - y);
    }
  }
}

TEST(WicPictures, TheSizeCheckRefusesBeforeDecoding) {
  const std::vector<std::uint8_t> file = BmpFile(4, 2);
  // What the callback throws must come out of DecodeWithWic still as a std::length_error.
  EXPECT_THROW(DecodeWithWic(file, [](int, int) { throw std::length_error("too large"); }),
               std::length_error);
}

TEST(WicPictures, BytesNoCodecTakesAreRefusedAsSuch) {
  const std::vector<std::uint8_t> noPicture = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  EXPECT_THROW(DecodeWithWic(noPicture, [](int, int) {}), NoWicDecoder);
}

}  // namespace
}  // namespace lanternslide::platform::win32
