#pragma once

// The behaviour every platform::TextRenderer promises (src/platform/text.h), written once. A
// backend's test file instantiates TextRendererContract with its renderer and a face it has:
//
//   INSTANTIATE_TEST_SUITE_P(FreeType, TextRendererContract,
//                            ::testing::Values(TextBackend{...}), BackendName);
//
// Include this header from one test file per test program only (it defines the tests).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/test_support.h"

namespace lanternslide::platform::text_contract {

using lanternslide::testing::BitmapsEqual;
using surface::Bitmap;
using surface::Color;
using surface::RgbColor;

// A renderer under test and what the tests need to know about it.
struct TextBackend {
  std::string name;  // names the instantiation and the pictures saved on a difference
  std::function<std::unique_ptr<TextRenderer>()> make;
  std::string face;       // a face the backend draws as itself
  std::string otherFace;  // another face it has, to fill its caches with
  int maxPixelSize = 0;   // heights beyond this are drawn and measured at it
  // How far the line of a positive height (a cell) may be from the cell asked.
  int cellSlack = 0;
  // How far the ink of a line may reach beside its advance box.
  int inkOverhang = 0;
};

inline void PrintTo(const TextBackend& backend, std::ostream* out) { *out << backend.name; }

inline std::string BackendName(const ::testing::TestParamInfo<TextBackend>& info) {
  return info.param.name;
}

inline FontSpec Font(std::string face, int height, Color color = RgbColor(255, 255, 255)) {
  FontSpec font;
  font.face = std::move(face);
  font.height = height;
  font.color = color;
  return font;
}

// The bounding box of the pixels that differ from `background` (empty when none do).
inline surface::Rect InkBounds(const Bitmap& b, Color background) {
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

inline Bitmap Crop(const Bitmap& b, const surface::Rect& r) {
  Bitmap out(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) out.SetPixel(x, y, b.PixelAt(r.left + x, r.top + y));
  }
  return out;
}

class TextRendererContract : public ::testing::TestWithParam<TextBackend> {
 protected:
  void SetUp() override {
    renderer = GetParam().make();
    ASSERT_NE(renderer, nullptr);
  }

  // The backend's own face.
  FontSpec Face(int height, Color color = RgbColor(255, 255, 255)) const {
    return Font(GetParam().face, height, color);
  }

  std::string Picture(std::string_view what) const {
    return GetParam().name + "_" + std::string(what);
  }

  std::unique_ptr<TextRenderer> renderer;
};

TEST_P(TextRendererContract, EmptyLineIsZeroWideAndALineHigh) {
  const FontSpec font = Face(-20);
  const TextExtent empty = renderer->Measure("", font);
  EXPECT_EQ(empty.width, 0);
  for (const char* text : {"Hg", "Wx"}) {
    EXPECT_EQ(empty.height, renderer->Measure(text, font).height) << text;
  }
  EXPECT_GE(empty.height, 20);
  Bitmap frame(50, 50, RgbColor(1, 2, 3));
  renderer->Draw(frame, {5, 5}, "", font);
  EXPECT_EQ(frame, Bitmap(50, 50, RgbColor(1, 2, 3)));
}

TEST_P(TextRendererContract, WidthGrowsWithTextAndAddsUp) {
  for (const int height : {-20, -24}) {
    SCOPED_TRACE(height);
    const FontSpec font = Face(height);
    const int hello = renderer->Measure("Hello", font).width;
    const int world = renderer->Measure(" World", font).width;
    const int both = renderer->Measure("Hello World", font).width;
    EXPECT_GT(hello, -height);
    EXPECT_GT(world, hello / 2);
    EXPECT_GT(both, hello);
    // Kerning at the seam and rounding may move the sum by a pixel or two, not more.
    EXPECT_NEAR(both, hello + world, 2);
    const int w = renderer->Measure("W", font).width;
    const int i = renderer->Measure("i", font).width;
    EXPECT_GT(w, i);
    EXPECT_GT(i, 0);
    EXPECT_GT(renderer->Measure("abc", font).width, renderer->Measure("ab", font).width);
    // Copies of a glyph are that many advances, also across the pieces a long line may be
    // measured in.
    EXPECT_EQ(renderer->Measure(std::string(10, 'm'), font).width,
              10 * renderer->Measure("m", font).width);
    EXPECT_EQ(renderer->Measure(std::string(10000, 'W'), font).width, 10000 * w);
  }
  // A line longer than any frame: the width is clamped, never wrapped round.
  const std::string huge(3000000, 'W');
  EXPECT_EQ(renderer->Measure(huge, Face(-2000)).width, INT_MAX);
}

TEST_P(TextRendererContract, LineHeightFollowsTheHeightAsked) {
  for (const int cell : {9, 12, 20, 25, 37, 40, 44, 101}) {
    SCOPED_TRACE(cell);
    // A positive height is the whole cell (a backend may round it by its slack); a negative
    // one the em, without internal leading, so the line is taller.
    EXPECT_NEAR(renderer->Measure("Hg", Face(cell)).height, cell, GetParam().cellSlack);
    EXPECT_GT(renderer->Measure("Hg", Face(-cell)).height, cell);
  }
  EXPECT_LT(renderer->Measure("Hg", Face(-37)).height, 50);
  // 0 asks for the default size, an em of 11 pixels.
  EXPECT_EQ(renderer->Measure("Hg", Face(0)).height, renderer->Measure("Hg", Face(-11)).height);
  EXPECT_EQ(renderer->Measure("Hg", Face(0)).width, renderer->Measure("Hg", Face(-11)).width);
}

TEST_P(TextRendererContract, InkStaysInsideTheMeasuredBox) {
  // Rows: descenders and the tallest marks must stay inside the line's height. Columns: the
  // ink fills the box's width but for the side bearings, and reaches beyond it by no more than
  // the backend's overhang, or a text's own hook. (A glyph may overhang its advance further, as
  // DejaVu's underscore does, so the texts avoid those at their ends.)
  const struct {
    Color color;
    Color background;
  } paints[] = {{RgbColor(250, 240, 10), RgbColor(40, 80, 120)},
                {RgbColor(255, 255, 255), RgbColor(40, 40, 40)}};
  const struct {
    const char* text;
    int hook;  // how far its first glyph may reach left of the box in any face
  } lines[] = {{"Hello, World", 0},
               {"\xC3\x83g|jy", 0},
               {"Lanternslide \xE2\x80\x94 d\xC3\xA9mo", 0},
               {"Hamburg", 0},
               {"jQ|gy", 1},  // j's descender hooks to the left (a pixel in DejaVu Sans)
               {"ABC", 0}};
  for (const auto& paint : paints) {
    for (const auto& line : lines) {
      SCOPED_TRACE(line.text);
      const FontSpec font = Face(-30, paint.color);
      const TextExtent extent = renderer->Measure(line.text, font);
      Bitmap frame(extent.width + 100, extent.height + 100, paint.background);
      const surface::Point at{37, 23};
      renderer->Draw(frame, at, line.text, font);
      const surface::Rect ink = InkBounds(frame, paint.background);
      ASSERT_FALSE(ink.IsEmpty());
      const int overhang = GetParam().inkOverhang;
      const surface::Rect box{at.x - std::max(overhang, line.hook), at.y,
                              at.x + extent.width + overhang, at.y + extent.height};
      EXPECT_EQ(surface::Intersect(ink, box), ink)
          << "ink " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom
          << " box " << box.left << "," << box.top << "-" << box.right << "," << box.bottom;
      EXPECT_LE(ink.left - at.x, 4);
      EXPECT_LE(at.x + extent.width - ink.right, 4);
    }
  }
}

TEST_P(TextRendererContract, BlendIsExactIntegerMixOfColourAndBackground) {
  // White on black records each pixel's coverage as it is; the same glyphs in a colour over a
  // background must then be round((colour * a + background * (255 - a)) / 255) per channel,
  // the colour itself where a is 255 and the background where a is 0.
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    FontSpec white = Face(-40, RgbColor(255, 255, 255));
    white.bold = bold;
    const Color color = RgbColor(200, 30, 91);
    const Color background = RgbColor(13, 250, 60);
    FontSpec colored = white;
    colored.color = color | static_cast<Color>(0x7F000000);  // the high byte is not the colour's

    Bitmap coverage(300, 60, 0);
    renderer->Draw(coverage, {4, 2}, "HAMBURG", white);
    Bitmap frame(300, 60, background);
    renderer->Draw(frame, {4, 2}, "HAMBURG", colored);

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
    EXPECT_TRUE(BitmapsEqual(frame, expected, Picture(bold ? "blend_bold" : "blend")));
    // Capitals at 40 pixels have solid stems and anti-aliased curves.
    EXPECT_GT(full, 300);
    EXPECT_GT(partial, 50);
  }
}

TEST_P(TextRendererContract, MissingFacesDrawWithASubstitute) {
  const std::string longName(5000, 'x');
  for (const std::string& face :
       {std::string("MS Sans Serif"), std::string("Microsoft Sans Serif"), std::string("Arial"),
        std::string("Tahoma"), std::string("Times New Roman"), std::string("Courier New"),
        std::string("No Such Font 123"), std::string(), std::string("\xFF\xFE bad name"), longName,
        std::string("Tah\0oma", 7)}) {
    SCOPED_TRACE(::testing::PrintToString(face));
    const FontSpec font = Font(face, -20);
    const TextExtent extent = renderer->Measure("Substitute 0123", font);
    EXPECT_GT(extent.width, 60);
    Bitmap frame(extent.width + 10, extent.height + 10, 0);
    renderer->Draw(frame, {5, 5}, "Substitute 0123", font);
    EXPECT_FALSE(InkBounds(frame, 0).IsEmpty());
  }
}

TEST_P(TextRendererContract, BoldAndItalicChangeTheGlyphs) {
  FontSpec regular = Face(-30);
  FontSpec bold = regular;
  bold.bold = true;
  FontSpec italic = regular;
  italic.italic = true;
  Bitmap a(300, 60, 0), b(300, 60, 0), c(300, 60, 0);
  renderer->Draw(a, {5, 5}, "Lanterns", regular);
  renderer->Draw(b, {5, 5}, "Lanterns", bold);
  renderer->Draw(c, {5, 5}, "Lanterns", italic);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_GT(renderer->Measure("Lanterns", bold).width,
            renderer->Measure("Lanterns", regular).width);
}

TEST_P(TextRendererContract, InvalidUtf8IsReplacedNotFatal) {
  const FontSpec font = Face(-20);
  const std::string bad[] = {"\xFF",          "ab\xC0\x80",       "\xE2\x82",
                             "\xED\xA0\x80x", "\xF4\x90\x80\x80", std::string("a\0b", 3),
                             "\x80\x80\x80"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(::testing::PrintToString(text));
    Bitmap frame(200, 40, 0);
    renderer->Draw(frame, {3, 3}, text, font);
    EXPECT_GT(renderer->Measure(text, font).width, 0);
  }
  // Each stray byte stands for one replacement character of its own.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_GT(renderer->Measure("abc\xFF\xFF", font).width, renderer->Measure("abc", font).width);
  EXPECT_EQ(renderer->Measure("\xFF\xFF", font).width, 2 * renderer->Measure("\xFF", font).width);
  EXPECT_EQ(renderer->Measure("ab\xFF\xFE", font).width,
            renderer->Measure("ab" + replacement + replacement, font).width);
  Bitmap stray(100, 40, 0);
  renderer->Draw(stray, {3, 3}, "a\x80z", font);
  Bitmap replaced(100, 40, 0);
  renderer->Draw(replaced, {3, 3}, "a" + replacement + "z", font);
  EXPECT_TRUE(BitmapsEqual(stray, replaced, Picture("invalid_utf8")));
  // A character beyond the basic plane (a surrogate pair in UTF-16) is one character.
  EXPECT_GT(renderer->Measure("\xF0\x9F\x8E\x9E", font).width, 0);
}

TEST_P(TextRendererContract, DrawingIsCutAtTheEdges) {
  // A line drawn partly outside the frame leaves the same pixels inside as the same line drawn
  // into a larger frame that holds it whole.
  for (const bool italic : {false, true}) {  // italic ink reaches beyond the advance boxes
    SCOPED_TRACE(italic ? "italic" : "upright");
    FontSpec font = Face(-26, RgbColor(255, 220, 0));
    font.italic = italic;
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Cut at every edge. ";
    const TextExtent extent = renderer->Measure(text, font);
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
      renderer->Draw(whole, {place.at.x + mx, place.at.y + my}, text, font);
      Bitmap cut(120, 30, RgbColor(9, 9, 9));
      renderer->Draw(cut, place.at, text, font);
      EXPECT_TRUE(BitmapsEqual(cut, Crop(whole, {mx, my, mx + 120, my + 30}),
                               Picture(std::string(italic ? "cut_italic_" : "cut_") + place.name)));
    }
    // Far outside, and into frames with no room at all: nothing is drawn and nothing breaks.
    Bitmap small(7, 5, 0);
    for (const surface::Point at :
         {surface::Point{INT_MIN, INT_MIN}, surface::Point{INT_MAX, INT_MAX},
          surface::Point{INT_MIN, 0}, surface::Point{0, INT_MAX}, surface::Point{-100000, 0},
          surface::Point{INT_MAX, 0}, surface::Point{0, INT_MIN}, surface::Point{7, 0}}) {
      renderer->Draw(small, at, text, font);
    }
    EXPECT_EQ(small, Bitmap(7, 5, 0));
    Bitmap empty;
    renderer->Draw(empty, {0, 0}, text, font);
  }
}

TEST_P(TextRendererContract, TheEndOfAVeryLongLineIsDrawnWhereItBelongs) {
  // A line of 100000 characters that ends inside the frame shows the same pixels as a short
  // line that ends at the same place: the characters far to the left are passed over, and the
  // pieces the line may be drawn in join without a seam.
  const FontSpec font = Face(-20, RgbColor(250, 250, 250));
  const int w = renderer->Measure("W", font).width;
  ASSERT_GT(w, 0);
  const int end = 90;
  Bitmap longLine(120, 30, 0);
  renderer->Draw(longLine, {end - 100000 * w, 2}, std::string(100000, 'W'), font);
  Bitmap shortLine(120, 30, 0);
  renderer->Draw(shortLine, {end - 40 * w, 2}, std::string(40, 'W'), font);
  EXPECT_FALSE(InkBounds(shortLine, 0).IsEmpty());
  EXPECT_TRUE(BitmapsEqual(longLine, shortLine, Picture("long_line_end")));
}

TEST_P(TextRendererContract, ExtremeHeightsAreBounded) {
  // Heights beyond the limit are drawn and measured at the limit, and still drawn.
  const int limit = GetParam().maxPixelSize;
  ASSERT_GT(limit, 0);
  const struct {
    int height;
    int drawnAs;
  } rows[] = {{INT_MIN, -limit}, {-1000000, -limit}, {1000000, limit}, {INT_MAX, limit}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.height);
    const TextExtent extent = renderer->Measure("W", Face(row.height));
    const TextExtent limited = renderer->Measure("W", Face(row.drawnAs));
    EXPECT_GT(extent.height, 0);
    EXPECT_EQ(extent.width, limited.width);
    EXPECT_EQ(extent.height, limited.height);
    EXPECT_LE(extent.height, 2 * limit);
    for (const surface::Point at : {surface::Point{-10, -10}, surface::Point{-700, -900}}) {
      Bitmap frame(64, 64, 0);
      renderer->Draw(frame, at, "W", Face(row.height));
      Bitmap expected(64, 64, 0);
      renderer->Draw(expected, at, "W", Face(row.drawnAs));
      EXPECT_EQ(frame, expected);
    }
  }
  const TextExtent extent = renderer->Measure("W", Face(-limit));
  Bitmap whole(extent.width + 20, extent.height + 20, 0);
  renderer->Draw(whole, {10, 10}, "W", Face(INT_MIN));
  EXPECT_FALSE(InkBounds(whole, 0).IsEmpty());
  for (const int height : {0, -1, 1}) {
    SCOPED_TRACE(height);
    const TextExtent small = renderer->Measure("Wide text", Face(height));
    EXPECT_GE(small.height, 1);
    EXPECT_LT(small.height, 16);
  }
}

TEST_P(TextRendererContract, ManyFontsInTurnGiveTheSameResultAsFirstTime) {
  // More fonts than a renderer keeps, and more large glyphs than fit any glyph budget (about 90
  // images of up to 300 by 300 pixels): what is drawn and measured must not depend on what the
  // caches still hold, nor on whether the renderer is new.
  const struct {
    int height;
    int width, frameHeight;
    surface::Point at;
  } lines[] = {{-60, 300, 80, {-5, -4}}, {-300, 700, 400, {-50, -40}}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.height);
    const FontSpec font = Face(line.height);
    Bitmap first(line.width, line.frameHeight, 0);
    renderer->Draw(first, line.at, "Aa@", font);
    const TextExtent firstExtent = renderer->Measure("Aa@", font);
    for (int height = -10; height >= -60; height -= 3) {
      Bitmap scratch(200, 100, 0);
      renderer->Draw(scratch, {0, 0}, "Cache churn", Font(GetParam().otherFace, height));
    }
    for (char c = '!'; c <= '~'; ++c) {
      Bitmap scratch(400, 400, 0);
      renderer->Draw(scratch, {0, 0}, std::string(1, c), Face(-300));
    }
    Bitmap again(line.width, line.frameHeight, 0);
    renderer->Draw(again, line.at, "Aa@", font);
    EXPECT_TRUE(BitmapsEqual(again, first, Picture("cache_churn")));
    const TextExtent extent = renderer->Measure("Aa@", font);
    EXPECT_EQ(extent.width, firstExtent.width);
    EXPECT_EQ(extent.height, firstExtent.height);
    const std::unique_ptr<TextRenderer> fresh = GetParam().make();
    Bitmap other(line.width, line.frameHeight, 0);
    fresh->Draw(other, line.at, "Aa@", font);
    EXPECT_TRUE(BitmapsEqual(other, first, Picture("fresh_renderer")));
  }
}

}  // namespace lanternslide::platform::text_contract
