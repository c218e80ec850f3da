#include "platform/x11/freetype_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

// These tests use the DejaVu faces (Debian package fonts-dejavu-core, installed by
// scripts/install-deps), which fontconfig also picks for the generic families here.

namespace lanternslide::platform::x11 {
namespace {

using lanternslide::testing::BitmapsEqual;
using surface::Bitmap;
using surface::Color;
using surface::RgbColor;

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

// The rows where a glyph's coverage (drawn white on black) reaches at least half.
std::pair<int, int> SolidRows(const Bitmap& b) {
  int top = INT_MAX;
  int bottom = INT_MIN;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      if (surface::RedOf(b.PixelAt(x, y)) >= 128) {
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
  }
  return {top, bottom};
}

Bitmap Crop(const Bitmap& b, const surface::Rect& r) {
  Bitmap out(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) out.SetPixel(x, y, b.PixelAt(r.left + x, r.top + y));
  }
  return out;
}

// Whether fontconfig has a face of this very family (a machine with the Windows core fonts
// installed draws them as themselves, not through a generic family).
bool Installed(const char* family) {
  FcInit();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool installed = false;
  FcChar8* name = nullptr;
  for (int n = 0; match && FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    installed = installed || strcasecmp(reinterpret_cast<const char*>(name), family) == 0;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return installed;
}

class FreeTypeTextTest : public ::testing::Test {
 protected:
  FreeTypeTextRenderer renderer;
};

TEST_F(FreeTypeTextTest, EmptyLineIsZeroWideAndALineHigh) {
  const TextExtent empty = renderer.Measure("", Font("DejaVu Sans", -20));
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, renderer.Measure("Hg", Font("DejaVu Sans", -20)).height);
  EXPECT_GE(empty.height, 20);
  Bitmap frame(50, 50, RgbColor(1, 2, 3));
  const Bitmap before = frame;
  renderer.Draw(frame, {5, 5}, "", Font("DejaVu Sans", -20));
  EXPECT_EQ(frame, before);
}

TEST_F(FreeTypeTextTest, WidthGrowsWithTextAndAddsUp) {
  const FontSpec font = Font("DejaVu Sans", -24);
  const int hello = renderer.Measure("Hello", font).width;
  const int world = renderer.Measure(" World", font).width;
  const int both = renderer.Measure("Hello World", font).width;
  EXPECT_GT(hello, 24);
  EXPECT_GT(world, hello / 2);
  EXPECT_GT(both, hello);
  // Kerning at the seam and rounding may move the sum by a pixel or two, not more.
  EXPECT_NEAR(both, hello + world, 2);
  // DejaVu Sans kerns "AV" and "To" closer than their advances.
  EXPECT_LT(renderer.Measure("AV", font).width,
            renderer.Measure("A", font).width + renderer.Measure("V", font).width);
  EXPECT_LT(renderer.Measure("To", font).width,
            renderer.Measure("T", font).width + renderer.Measure("o", font).width);
  // Ten copies of a glyph are ten advances.
  EXPECT_EQ(renderer.Measure(std::string(10, 'm'), font).width,
            10 * renderer.Measure("m", font).width);
}

TEST_F(FreeTypeTextTest, LineHeightFollowsTheHeightAsked) {
  // A positive height is the cell, exactly; a negative one the em, so the line is taller.
  for (const int cell : {9, 20, 44, 101}) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(renderer.Measure("Hg", Font("DejaVu Sans", cell)).height, cell);
  }
  const int line = renderer.Measure("Hg", Font("DejaVu Sans", -37)).height;
  EXPECT_GT(line, 37);
  EXPECT_LT(line, 50);
}

TEST_F(FreeTypeTextTest, InkStaysInsideTheMeasuredBox) {
  // Rows: descenders and the tallest marks must stay inside the line's height. (A glyph may
  // overhang its advance, as DejaVu's underscore does by a pixel, so the texts avoid those at
  // their ends.)
  const Color background = RgbColor(40, 80, 120);
  for (const char* text : {"Hello, World", "Ãg|jy", "Lanternslide \xE2\x80\x94 d\xC3\xA9mo"}) {
    SCOPED_TRACE(text);
    const FontSpec font = Font("DejaVu Sans", -30, RgbColor(250, 240, 10));
    const TextExtent extent = renderer.Measure(text, font);
    Bitmap frame(extent.width + 80, extent.height + 60, background);
    const surface::Point at{37, 23};
    renderer.Draw(frame, at, text, font);
    const surface::Rect ink = InkBounds(frame, background);
    ASSERT_FALSE(ink.IsEmpty());
    const surface::Rect box{at.x, at.y, at.x + extent.width, at.y + extent.height};
    EXPECT_EQ(surface::Intersect(ink, box), ink)
        << "ink " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom << " box "
        << box.left << "," << box.top << "-" << box.right << "," << box.bottom;
    // The ink fills the box's width but for the side bearings.
    EXPECT_LE(ink.left - box.left, 4);
    EXPECT_LE(box.right - ink.right, 4);
  }
}

TEST_F(FreeTypeTextTest, BlendIsExactIntegerMixOfColourAndBackground) {
  // White on black records each pixel's coverage as it is; the same glyphs in a colour over a
  // background must then be round((colour * a + background * (255 - a)) / 255) per channel,
  // the colour itself where a is 255 and the background where a is 0.
  const FontSpec white = Font("DejaVu Sans", -40, RgbColor(255, 255, 255));
  const Color color = RgbColor(200, 30, 91);
  const Color background = RgbColor(13, 250, 60);
  FontSpec colored = white;
  colored.color = color | static_cast<Color>(0x7F000000);  // the high byte is not the colour's

  Bitmap coverage(260, 60, 0);
  renderer.Draw(coverage, {4, 2}, "HAMBURG", white);
  Bitmap frame(260, 60, background);
  renderer.Draw(frame, {4, 2}, "HAMBURG", colored);

  Bitmap expected(260, 60);
  int full = 0;
  int partial = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      const int a = surface::RedOf(coverage.PixelAt(x, y));
      ASSERT_EQ(coverage.PixelAt(x, y), RgbColor(a, a, a));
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
  EXPECT_TRUE(BitmapsEqual(frame, expected, "freetype_blend"));
  // Capital letters at 40 pixels have solid stems and anti-aliased curves.
  EXPECT_GT(full, 300);
  EXPECT_GT(partial, 50);
}

TEST_F(FreeTypeTextTest, CapitalHeightMatchesTheEm) {
  // DejaVu Sans: capitals are 1493 units high in an em of 2048, so 26.97 pixels at an em of 37.
  Bitmap frame(80, 80, 0);
  renderer.Draw(frame, {10, 10}, "H", Font("DejaVu Sans", -37));
  const auto [top, bottom] = SolidRows(frame);
  EXPECT_NEAR(bottom - top, 27, 1);
  // The capital stands on the baseline, which lies an ascent below the top of the line box.
  const int line = renderer.Measure("H", Font("DejaVu Sans", -37)).height;
  EXPECT_GT(bottom, 10 + line / 2);
  EXPECT_LT(bottom, 10 + line);
}

TEST_F(FreeTypeTextTest, MissingFacesDrawWithASubstitute) {
  struct Row {
    const char* face;
    const char* sameAs;  // a family that must give the same widths, or nullptr
  };
  const std::string longName(5000, 'x');
  const Row rows[] = {{"MS Sans Serif", "sans-serif"}, {"Microsoft Sans Serif", "sans-serif"},
                      {"Arial", "sans-serif"},         {"Tahoma", "sans-serif"},
                      {"Times New Roman", "serif"},    {"Courier New", "monospace"},
                      {"No Such Font 123", nullptr},   {"", nullptr},
                      {"\xFF\xFE bad name", nullptr},  {longName.c_str(), nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.face);
    const FontSpec font = Font(row.face, -20);
    const TextExtent extent = renderer.Measure("Substitute 0123", font);
    EXPECT_GT(extent.width, 60);
    if (row.sameAs && !Installed(row.face)) {
      EXPECT_EQ(extent.width, renderer.Measure("Substitute 0123", Font(row.sameAs, -20)).width);
    }
    Bitmap frame(extent.width + 10, extent.height + 10, 0);
    renderer.Draw(frame, {5, 5}, "Substitute 0123", font);
    EXPECT_FALSE(InkBounds(frame, 0).IsEmpty());
  }
  // A monospaced substitute is really monospaced.
  EXPECT_EQ(renderer.Measure("iiii", Font("Courier New", -20)).width,
            renderer.Measure("WWWW", Font("Courier New", -20)).width);
}

TEST_F(FreeTypeTextTest, BoldAndItalicChangeTheGlyphs) {
  FontSpec regular = Font("DejaVu Sans", -30);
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

TEST_F(FreeTypeTextTest, InvalidUtf8IsReplacedNotFatal) {
  const FontSpec font = Font("DejaVu Sans", -20);
  const std::string bad[] = {"\xFF",          "ab\xC0\x80",       "\xE2\x82",
                             "\xED\xA0\x80x", "\xF4\x90\x80\x80", std::string("a\0b", 3),
                             "\x80\x80\x80"};
  const int abc = renderer.Measure("abc", font).width;
  for (const std::string& text : bad) {
    SCOPED_TRACE(::testing::PrintToString(text));
    Bitmap frame(200, 40, 0);
    renderer.Draw(frame, {3, 3}, text, font);
    EXPECT_GT(renderer.Measure(text, font).width, 0);
  }
  // Each stray byte stands for one character of its own.
  EXPECT_GT(renderer.Measure("abc\xFF\xFF", font).width, abc);
  EXPECT_EQ(renderer.Measure("\xFF\xFF", font).width, 2 * renderer.Measure("\xFF", font).width);
}

TEST_F(FreeTypeTextTest, DrawingIsCutAtTheEdges) {
  // A line drawn partly outside the frame leaves the same pixels inside as the same line drawn
  // into a larger frame that holds it whole.
  const FontSpec font = Font("DejaVu Sans", -26, RgbColor(255, 220, 0));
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
                             std::string("freetype_cut_") + place.name));
  }
  // Far outside, and into frames with no room at all: nothing is drawn and nothing breaks.
  Bitmap small(7, 5, 0);
  for (const surface::Point at :
       {surface::Point{INT_MIN, INT_MIN}, surface::Point{INT_MAX, INT_MAX},
        surface::Point{INT_MIN, 0}, surface::Point{0, INT_MAX}, surface::Point{-100000, 0},
        surface::Point{7, 0}}) {
    renderer.Draw(small, at, text, font);
  }
  EXPECT_EQ(small, Bitmap(7, 5, 0));
  Bitmap empty;
  renderer.Draw(empty, {0, 0}, text, font);
}

TEST_F(FreeTypeTextTest, ExtremeHeightsAreBounded) {
  for (const int height : {INT_MIN, -1000000, 1000000, INT_MAX}) {
    SCOPED_TRACE(height);
    const TextExtent extent = renderer.Measure("W", Font("DejaVu Sans", height));
    EXPECT_GT(extent.height, 0);
    EXPECT_LE(extent.height, 2 * FreeTypeTextRenderer::kMaxPixelSize);
    Bitmap frame(64, 64, 0);
    renderer.Draw(frame, {-10, -10}, "W", Font("DejaVu Sans", height));
  }
  for (const int height : {0, -1, 1}) {
    SCOPED_TRACE(height);
    const TextExtent extent = renderer.Measure("Wide text", Font("DejaVu Sans", height));
    EXPECT_GE(extent.height, 1);
    EXPECT_LT(extent.height, 16);
  }
}

TEST_F(FreeTypeTextTest, ManyFontsInTurnGiveTheSameResultAsFirstTime) {
  // More sizes than the renderer keeps faces for, and more glyphs than one face's budget at
  // the largest (about 90 images of up to 300 by 300 pixels): what is drawn must not depend on
  // what the caches still hold.
  Bitmap first(700, 400, 0);
  renderer.Draw(first, {-50, -40}, "Aa@", Font("DejaVu Sans", -300));
  for (int height = -10; height >= -60; height -= 3) {
    Bitmap scratch(200, 100, 0);
    renderer.Draw(scratch, {0, 0}, "Cache churn", Font("DejaVu Serif", height));
  }
  for (char c = '!'; c <= '~'; ++c) {
    Bitmap scratch(400, 400, 0);
    renderer.Draw(scratch, {0, 0}, std::string(1, c), Font("DejaVu Sans", -300));
  }
  Bitmap again(700, 400, 0);
  renderer.Draw(again, {-50, -40}, "Aa@", Font("DejaVu Sans", -300));
  EXPECT_TRUE(BitmapsEqual(again, first, "freetype_cache_churn"));
  FreeTypeTextRenderer fresh;
  Bitmap other(700, 400, 0);
  fresh.Draw(other, {-50, -40}, "Aa@", Font("DejaVu Sans", -300));
  EXPECT_TRUE(BitmapsEqual(other, first, "freetype_fresh_renderer"));
}

}  // namespace
}  // namespace lanternslide::platform::x11
