#include "platform/win32/gdi_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

// These tests use Tahoma, which Windows has and Wine brings in its own prefix.

namespace lanternslide::platform::win32 {
namespace {

using lanternslide::testing::BitmapsEqual;
using surface::Bitmap;
using surface::Color;
using surface::RgbColor;

constexpr const char* kFace = "Tahoma";

FontSpec Font(std::string face, int height, Color color = RgbColor(255, 255, 255)) {
  FontSpec font;
  font.face = std::move(face);
  font.height = height;
  font.color = color;
  return font;
}

// The bounding box of the pixels that differ from `background` (empty when none do).
surface::Rect InkBounds(const Bitmap& b, Color background) {
  surface::Rect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      if (b.PixelAt(x, y) == background) continue;
      r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
           std::max(r.bottom, y + 1)};
    }
  }
  return r.IsEmpty() ? surface::Rect{} : r;
}

Bitmap Crop(const Bitmap& b, const surface::Rect& r) {
  Bitmap out(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) out.SetPixel(x, y, b.PixelAt(r.left + x, r.top + y));
  }
  return out;
}

class GdiTextTest : public ::testing::Test {
 protected:
  GdiTextRenderer renderer;
};

TEST_F(GdiTextTest, EmptyLineIsZeroWideAndALineHigh) {
  const FontSpec font = Font(kFace, -20);
  const TextExtent empty = renderer.Measure("", font);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, renderer.Measure("Wx", font).height);
  EXPECT_GE(empty.height, 20);
  Bitmap frame(50, 40, RgbColor(1, 2, 3));
  renderer.Draw(frame, {5, 5}, "", font);
  EXPECT_EQ(frame, Bitmap(50, 40, RgbColor(1, 2, 3)));
}

TEST_F(GdiTextTest, WidthGrowsWithTextAndAddsUp) {
  const FontSpec font = Font(kFace, -20);
  const int w = renderer.Measure("W", font).width;
  const int i = renderer.Measure("i", font).width;
  EXPECT_GT(w, i);
  EXPECT_GT(i, 0);
  EXPECT_GT(renderer.Measure("abc", font).width, renderer.Measure("ab", font).width);
  // GDI places characters by whole-pixel advances, also across the pieces a long line is
  // measured in.
  EXPECT_EQ(renderer.Measure("WWWWWiiiii", font).width, 5 * w + 5 * i);
  EXPECT_EQ(renderer.Measure(std::string(10000, 'W'), font).width, 10000 * w);
  // A line longer than any frame: the width is clamped, never wrapped round.
  const std::string huge(3000000, 'W');
  EXPECT_EQ(renderer.Measure(huge, Font(kFace, -2000)).width, INT_MAX);
}

TEST_F(GdiTextTest, LineHeightFollowsTheHeightAsked) {
  for (const int cell : {12, 25, 40}) {
    SCOPED_TRACE(cell);
    // A positive height is the whole cell (Wine's fonts may round it a pixel down); a negative
    // one the em, without internal leading.
    EXPECT_NEAR(renderer.Measure("Hg", Font(kFace, cell)).height, cell, 1);
    EXPECT_GT(renderer.Measure("Hg", Font(kFace, -cell)).height, cell);
  }
  // 0 asks for the default size, an em of 11 pixels.
  EXPECT_EQ(renderer.Measure("Hg", Font(kFace, 0)).height,
            renderer.Measure("Hg", Font(kFace, -11)).height);
  EXPECT_EQ(renderer.Measure("Hg", Font(kFace, 0)).width,
            renderer.Measure("Hg", Font(kFace, -11)).width);
}

TEST_F(GdiTextTest, BlendIsExactIntegerMixOfColourAndBackground) {
  // White on black records each pixel's coverage as it is; the same glyphs in a colour over a
  // background must then be round((colour * a + background * (255 - a)) / 255) per channel,
  // the colour itself where a is 255 and the background where a is 0.
  FontSpec white = Font(kFace, -40, RgbColor(255, 255, 255));
  white.bold = true;
  const Color color = RgbColor(200, 30, 91);
  const Color background = RgbColor(13, 250, 60);
  FontSpec colored = white;
  colored.color = color | static_cast<Color>(0x7F000000);  // the high byte is not the colour's

  Bitmap coverage(300, 60, 0);
  renderer.Draw(coverage, {4, 2}, "HAMBURG", white);
  Bitmap frame(300, 60, background);
  renderer.Draw(frame, {4, 2}, "HAMBURG", colored);

  Bitmap expected(300, 60);
  int full = 0;
  int partial = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      const int a = surface::RedOf(coverage.PixelAt(x, y));
      ASSERT_EQ(coverage.PixelAt(x, y), RgbColor(a, a, a)) << "grey-scale, not ClearType";
      auto mix = [a](int c, int b) {
        return static_cast<std::uint8_t>((c * a + b * (255 - a) + 127) / 255);
      };
      expected.SetPixel(x, y,
                        RgbColor(mix(surface::RedOf(color), surface::RedOf(background)),
                                 mix(surface::GreenOf(color), surface::GreenOf(background)),
                                 mix(surface::BlueOf(color), surface::BlueOf(background))));
      full += a == 255;
      partial += a > 0 && a < 255;
    }
  }
  EXPECT_TRUE(BitmapsEqual(frame, expected, "gdi_blend"));
  // Bold capitals at 40 pixels have solid stems and anti-aliased curves.
  EXPECT_GT(full, 300);
  EXPECT_GT(partial, 50);
}

TEST_F(GdiTextTest, InkStaysNearTheLineBox) {
  const FontSpec font = Font(kFace, -30);
  const Color background = RgbColor(40, 40, 40);
  for (const char* text : {"Hamburg", "jQ|gy", "ABC"}) {
    SCOPED_TRACE(text);
    const TextExtent extent = renderer.Measure(text, font);
    Bitmap frame(extent.width + 100, extent.height + 100, background);
    renderer.Draw(frame, {50, 50}, text, font);
    const surface::Rect ink = InkBounds(frame, background);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.left, 50 - 3);
    EXPECT_LE(ink.right, 50 + extent.width + 3);
    EXPECT_GE(ink.top, 50);
    EXPECT_LE(ink.bottom, 50 + extent.height);
  }
}

TEST_F(GdiTextTest, MissingFacesDrawWithASubstitute) {
  const std::string longName(5000, 'x');
  for (const std::string& face :
       {std::string("No Such Font 123"), std::string(), std::string("\xFF\xFE bad name"),
        longName, std::string("Tah\0oma", 7)}) {
    SCOPED_TRACE(::testing::PrintToString(face));
    const FontSpec font = Font(face, -20);
    const TextExtent extent = renderer.Measure("Substitute 0123", font);
    EXPECT_GT(extent.width, 60);
    Bitmap frame(extent.width + 10, extent.height + 10, 0);
    renderer.Draw(frame, {5, 5}, "Substitute 0123", font);
    EXPECT_FALSE(InkBounds(frame, 0).IsEmpty());
  }
}

TEST_F(GdiTextTest, BoldAndItalicChangeTheGlyphs) {
  FontSpec regular = Font(kFace, -30);
  FontSpec bold = regular;
  bold.bold = true;
  FontSpec italic = regular;
  italic.italic = true;
  Bitmap a(300, 60, 0), b(300, 60, 0), c(300, 60, 0);
  renderer.Draw(a, {5, 5}, "Lanterns", regular);
  renderer.Draw(b, {5, 5}, "Lanterns", bold);
  renderer.Draw(c, {5, 5}, "Lanterns", italic);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_GT(renderer.Measure("Lanterns", bold).width, renderer.Measure("Lanterns", regular).width);
}

TEST_F(GdiTextTest, InvalidUtf8IsReplacedNotFatal) {
  const FontSpec font = Font(kFace, -20);
  const std::string bad[] = {"\xFF",          "ab\xC0\x80",       "\xE2\x82",
                             "\xED\xA0\x80x", "\xF4\x90\x80\x80", std::string("a\0b", 3),
                             "\x80\x80\x80"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(::testing::PrintToString(text));
    Bitmap frame(200, 40, 0);
    renderer.Draw(frame, {3, 3}, text, font);
    EXPECT_GT(renderer.Measure(text, font).width, 0);
  }
  // Each stray byte stands for one replacement character of its own.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(renderer.Measure("ab\xFF\xFE", font).width,
            renderer.Measure("ab" + replacement + replacement, font).width);
  Bitmap stray(100, 40, 0);
  renderer.Draw(stray, {3, 3}, "a\x80z", font);
  Bitmap replaced(100, 40, 0);
  renderer.Draw(replaced, {3, 3}, "a" + replacement + "z", font);
  EXPECT_TRUE(BitmapsEqual(stray, replaced, "gdi_invalid_utf8"));
  // A character beyond the basic plane (a surrogate pair in UTF-16) is one character.
  EXPECT_GT(renderer.Measure("\xF0\x9F\x8E\x9E", font).width, 0);
}

TEST_F(GdiTextTest, DrawingIsCutAtTheEdges) {
  // A line drawn partly outside the frame leaves the same pixels inside as the same line drawn
  // into a larger frame that holds it whole.
  FontSpec font = Font(kFace, -26, RgbColor(255, 220, 0));
  font.italic = true;  // italic ink reaches beyond the advance boxes
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Cut at every edge. ";
  const TextExtent extent = renderer.Measure(text, font);
  const int mx = extent.width + 10;  // room for the line beside the frame, on either side
  const int my = 2 * extent.height;
  Bitmap big(120 + 2 * mx, 30 + 2 * my, RgbColor(9, 9, 9));
  const struct {
    const char* name;
    surface::Point at;
  } places[] = {{"left", {-40, 3}},
                {"top", {5, -12}},
                {"right", {120 - extent.width / 2, 2}},
                {"bottom", {3, 30 - extent.height / 2}},
                {"corner", {-20, -15}},
                {"far left", {70 - extent.width, 1}},
                {"middle", {-extent.width / 2, 4}}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    Bitmap whole = big;
    renderer.Draw(whole, {place.at.x + mx, place.at.y + my}, text, font);
    Bitmap cut(120, 30, RgbColor(9, 9, 9));
    renderer.Draw(cut, place.at, text, font);
    EXPECT_TRUE(BitmapsEqual(cut, Crop(whole, {mx, my, mx + 120, my + 30}),
                             std::string("gdi_cut_") + place.name));
  }
  // Far outside, and into frames with no room at all: nothing is drawn and nothing breaks.
  Bitmap small(7, 5, 0);
  for (const surface::Point at :
       {surface::Point{INT_MIN, INT_MIN}, surface::Point{INT_MAX, INT_MAX},
        surface::Point{INT_MIN, 0}, surface::Point{0, INT_MAX}, surface::Point{-100000, 0},
        surface::Point{INT_MAX, 0}, surface::Point{0, INT_MIN}, surface::Point{7, 0}}) {
    renderer.Draw(small, at, text, font);
  }
  EXPECT_EQ(small, Bitmap(7, 5, 0));
  Bitmap empty;
  renderer.Draw(empty, {0, 0}, text, font);
}

TEST_F(GdiTextTest, TheEndOfAVeryLongLineIsDrawnWhereItBelongs) {
  // A line of 100000 characters that ends inside the frame shows the same pixels as a short
  // line that ends at the same place: the characters far to the left are passed over, and the
  // pieces the line is drawn in join without a seam.
  const FontSpec font = Font(kFace, -20, RgbColor(250, 250, 250));
  const int w = renderer.Measure("W", font).width;
  ASSERT_GT(w, 0);
  const int end = 90;
  Bitmap longLine(120, 30, 0);
  renderer.Draw(longLine, {end - 100000 * w, 2}, std::string(100000, 'W'), font);
  Bitmap shortLine(120, 30, 0);
  renderer.Draw(shortLine, {end - 40 * w, 2}, std::string(40, 'W'), font);
  EXPECT_FALSE(InkBounds(shortLine, 0).IsEmpty());
  EXPECT_TRUE(BitmapsEqual(longLine, shortLine, "gdi_long_line_end"));
}

TEST_F(GdiTextTest, ExtremeHeightsAreBounded) {
  // Heights beyond the limit are drawn and measured at the limit, and still drawn.
  const int limit = GdiTextRenderer::kMaxPixelSize;
  const struct {
    int height;
    int drawnAs;
  } rows[] = {{INT_MIN, -limit}, {-1000000, -limit}, {1000000, limit}, {INT_MAX, limit}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.height);
    const TextExtent extent = renderer.Measure("W", Font(kFace, row.height));
    const TextExtent limited = renderer.Measure("W", Font(kFace, row.drawnAs));
    EXPECT_EQ(extent.width, limited.width);
    EXPECT_EQ(extent.height, limited.height);
    EXPECT_LE(extent.height, 2 * limit);
    Bitmap frame(64, 64, 0);
    renderer.Draw(frame, {-700, -900}, "W", Font(kFace, row.height));
    Bitmap expected(64, 64, 0);
    renderer.Draw(expected, {-700, -900}, "W", Font(kFace, row.drawnAs));
    EXPECT_EQ(frame, expected);
  }
  const TextExtent extent = renderer.Measure("W", Font(kFace, -limit));
  Bitmap whole(extent.width + 20, extent.height + 20, 0);
  renderer.Draw(whole, {10, 10}, "W", Font(kFace, INT_MIN));
  EXPECT_FALSE(InkBounds(whole, 0).IsEmpty());
  for (const int height : {-1, 1}) {
    SCOPED_TRACE(height);
    const TextExtent small = renderer.Measure("Wide text", Font(kFace, height));
    EXPECT_GE(small.height, 1);
    EXPECT_LT(small.height, 16);
  }
}

TEST_F(GdiTextTest, ManyFontsInTurnGiveTheSameResultAsFirstTime) {
  // More fonts than the renderer keeps: what is drawn and measured must not depend on what the
  // cache still holds.
  Bitmap first(300, 80, 0);
  renderer.Draw(first, {-5, -4}, "Aa@", Font(kFace, -60));
  const TextExtent firstExtent = renderer.Measure("Aa@", Font(kFace, -60));
  for (int height = -10; height >= -60; height -= 3) {
    Bitmap scratch(200, 100, 0);
    renderer.Draw(scratch, {0, 0}, "Cache churn", Font("Courier New", height));
  }
  Bitmap again(300, 80, 0);
  renderer.Draw(again, {-5, -4}, "Aa@", Font(kFace, -60));
  EXPECT_TRUE(BitmapsEqual(again, first, "gdi_cache_churn"));
  const TextExtent extent = renderer.Measure("Aa@", Font(kFace, -60));
  EXPECT_EQ(extent.width, firstExtent.width);
  EXPECT_EQ(extent.height, firstExtent.height);
}

}  // namespace
}  // namespace lanternslide::platform::win32
