/*
 * Checks a text renderer that paints solid boxes instead of glyphs, each half the font height
 * wide. Measuring is tested by numbers, drawing by comparing whole frames pixel by pixel, so paint
 * outside the boxes fails too. Both count characters, not bytes, and must cope with sizes and
 * positions at the limits of int.
 */
#include "platform/headless/box_text.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lanternslide::platform::headless {
namespace {

using surface::Bitmap;
using surface::RgbColor;

struct ExtentCase {
  const char* name;
  std::string text;
  int height;
  TextExtent expected;
};

class BoxTextMeasureTest : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(BoxTextMeasureTest, Measures) {
  BoxTextRenderer renderer;
  FontSpec font;
  font.height = GetParam().height;
  const TextExtent extent = renderer.Measure(GetParam().text, font);
  EXPECT_EQ(extent.width, GetParam().expected.width);
  EXPECT_EQ(extent.height, GetParam().expected.height);
}

// Width is the character count times half the height, rounded down but at least 1: "abcd" at 11
// gives 4 * 5 = 20. The height's sign is ignored, and 0 stands for 11. INT_MIN has no positive
// counterpart in int, so its height becomes INT_MAX. A hundred boxes of 50000000 would pass
// INT_MAX, so the width stops there.
INSTANTIATE_TEST_SUITE_P(
    Widths, BoxTextMeasureTest,
    ::testing::Values(
        ExtentCase{"Empty", "", -20, {0, 20}}, ExtentCase{"NegativeHeight", "abc", -20, {30, 20}},
        ExtentCase{"PositiveHeight", "abc", 20, {30, 20}},
        ExtentCase{"OddHeightRoundsDown", "abcd", -11, {20, 11}},
        ExtentCase{"AtLeastOnePixel", "abc", -1, {3, 1}},
        ExtentCase{"ZeroIsDefaultSize", "ab", 0, {10, 11}},
        ExtentCase{"CodePointsNotBytes", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94", -10, {25, 10}},
        ExtentCase{"InvalidBytesCountOneEach", "\xFF\xC0\x80", -10, {15, 10}},
        ExtentCase{"CutSequence", "a\xE2\x82", -10, {15, 10}},
        ExtentCase{"LargestHeight", "abc", INT_MIN, {INT_MAX, INT_MAX}},
        ExtentCase{"WidthSaturates", std::string(100, 'x'), -100000000, {INT_MAX, 100000000}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BoxTextDraw, FillsOneBoxPerCharacter) {
  BoxTextRenderer renderer;
  FontSpec font;
  font.height = -4;  // boxes 2 wide, 4 high
  font.color = RgbColor(10, 20, 30);
  const auto bg = RgbColor(1, 1, 1);
  Bitmap frame(10, 7, bg);
  // Three bytes but two characters, so the boxes end at x = 2 + 2 * 2 = 6.
  renderer.Draw(frame, {2, 1}, "a\xC3\xA9", font);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
      EXPECT_EQ(frame.PixelAt(x, y), inside ? font.color : bg) << x << "," << y;
    }
  }
}

TEST(BoxTextDraw, CutAtTheEdges) {
  BoxTextRenderer renderer;
  FontSpec font;
  font.height = -6;  // boxes 3 wide
  font.color = RgbColor(200, 0, 0);
  // The rectangle is the part left inside the frame, right and bottom excluded; empty braces mean
  // nothing is painted. Near INT_MAX, adding a box width of 3 to the position would overflow, so
  // these rows fail if a wrapped edge lands in the frame.
  const struct {
    surface::Point at;
    surface::Rect filled;
  } rows[] = {{{-4, -2}, {0, 0, 5, 4}},  // "abc" spans x -4..5, y -2..4
              {{3, 2}, {3, 2, 5, 4}},    // cut at the right and bottom of a 5x4 frame
              {{INT_MIN, INT_MIN}, {}},
              {{INT_MAX, INT_MAX}, {}},
              {{INT_MAX - 1, 0}, {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.at.x << "," << row.at.y);
    Bitmap frame(5, 4, 0);
    renderer.Draw(frame, row.at, "abc", font);
    Bitmap expected(5, 4, 0);
    for (int y = row.filled.top; y < row.filled.bottom; ++y) {
      for (int x = row.filled.left; x < row.filled.right; ++x) expected.SetPixel(x, y, font.color);
    }
    EXPECT_TRUE(lanternslide::testing::BitmapsEqual(frame, expected, "box_text_cut"));
  }
  // Nothing is compared here: drawing on a default-made bitmap only has to return.
  Bitmap empty;
  renderer.Draw(empty, {0, 0}, "abc", font);
}

}  // namespace
}  // namespace lanternslide::platform::headless
