/*
 * Checks RenderStyleFrame, which draws one frame of a transition from an old picture to a new one,
 * and ComputeFrameQuantities, which turns size, progress and step into a set of numbers. A
 * FakeHost owns the pictures, frame, generator and progress, passes them in through a FrameContext
 * and logs the callbacks, so a test calls Render and then reads the host. Early tests hold worked
 * numbers for single styles; the parameterised suites run ranges of styles and compare two hosts
 * or check a general rule. A host keeps its frame, generator and logs between Render calls, so
 * tests that check logs frame by frame clear them first.
 */
#include "transitions/frame_routine.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "surface/raster.h"
#include "surface/row_parts.h"
#include "tagged_images.h"
#include "transitions/style_catalogue.h"

namespace lanternslide::transitions {
namespace {

using lanternslide::testing::BitmapsEqual;
using surface::Bitmap;
using surface::Rect;

// A host that records everything the frame routine tells it, in order.
class FakeHost {
 public:
  // Both pictures and the frame share one size. The frame starts as a flat colour, so a test
  // cannot pass merely because the frame already held one of the pictures.
  FakeHost(int w, int h)
      : old(test::TaggedPicture(w, h, false)),
        picture(test::TaggedPicture(w, h, true)),
        frame(w, h, surface::RgbColor(9, 9, 9)) {}

  // Renders one frame through a fresh context. Progress is set from the argument on every call, so
  // a value the routine wrote back last time, such as the 100 of style 0, does not carry over. The
  // step stays 4 unless given, even where a test's progress values are unevenly spaced.
  void Render(int style, int progressValue, int step = 4) {
    progress = static_cast<std::uint8_t>(progressValue);
    FrameContext ctx{.frameImage = frame,
                     .oldImage = old,
                     .newImage = picture,
                     .style = static_cast<std::uint8_t>(style),
                     .step = static_cast<std::uint16_t>(step),
                     .progress = progress,
                     .random = random,
                     .painting = painting,
                     .invalidateFrameRect = {},
                     .repaintNow = {},
                     .onBeforeNewFrame = {},
                     .onAfterNewFrame = {},
                     .onCustomDraw = {}};
    // The rectangle is kept as well as the event, because some tests compare the exact areas and
    // others only the order of the calls.
    ctx.invalidateFrameRect = [this](const Rect& r) {
      invalidated.push_back(r);
      events.push_back("invalidate");
    };
    ctx.repaintNow = [this] { events.push_back("repaint"); };
    // Left empty when beforeHandler is false. An empty handler is what selects the other way of
    // composing that ComposeOnceTest and WindowFormatTest compare, so a handler that does nothing
    // would not be the same.
    if (beforeHandler) ctx.onBeforeNewFrame = [this] { events.push_back("before"); };
    ctx.onAfterNewFrame = [this] { events.push_back("after"); };
    // Set only on demand, since style 0 behaves differently once a custom-draw handler is present.
    // The event is logged before the drawing runs.
    if (customDraw) {
      ctx.onCustomDraw = [this] {
        events.push_back("custom");
        customDraw(frame);
      };
    }
    RenderStyleFrame(ctx);
  }

  Bitmap old;
  Bitmap picture;
  Bitmap frame;
  // Carries on from frame to frame. Tests that compare two hosts rely on both generators starting
  // in the same state.
  RandomGenerator random;
  std::uint8_t progress = 0;
  // When true, the host is already painting and the routine is expected to leave out the repaint
  // call.
  bool painting = false;
  bool beforeHandler = true;
  std::function<void(Bitmap&)> customDraw;
  std::vector<Rect> invalidated;
  std::vector<std::string> events;
};

// The calls expected for a frame that marks a single rectangle, with a before-handler set, no
// custom drawing and painting false. A style that marks several rectangles logs "invalidate" once
// for each.
const std::vector<std::string> kPlainFrame = {"before", "invalidate", "after", "repaint"};

// Compares all ten quantities at once, in landscape, portrait and square, and at both ends of the
// progress range.
TEST(FrameQuantitiesTest, WorkedExamples) {
  struct Row {
    const char* name;
    int w, h, p, step;
    FrameQuantities expected;
  };
  // For 1000 by 700 at 37 the shares are 1000 * 37 / 100 = 370 and 259, their halves 185 and 129
  // (129.5 rounded down), and the halves of the size 500 and 350. The 44 is the same at P 0, 37
  // and 100, so it does not depend on progress.
  const Row rows[] = {
      {"landscape 1000 by 700 at 37",
       1000,
       700,
       37,
       4,
       {1000, 700, 37, 370, 259, 44, 185, 129, 500, 350}},
      {"portrait 600 by 800 at 37",
       600,
       800,
       37,
       4,
       {600, 800, 37, 222, 296, 36, 111, 148, 300, 400}},
      {"start", 1000, 700, 0, 4, {1000, 700, 0, 0, 0, 44, 0, 0, 500, 350}},
      {"end", 1000, 700, 100, 4, {1000, 700, 100, 1000, 700, 44, 500, 350, 500, 350}},
      {"square, step 10", 500, 500, 50, 10, {500, 500, 50, 250, 250, 56, 125, 125, 250, 250}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ComputeFrameQuantities(row.w, row.h, row.p, row.step), row.expected);
  }
}

// Builds the frame a copy style should leave: the old picture, then each copy by the slow
// reference, in order.
Bitmap ExpectedCopies(const FakeHost& host, std::initializer_list<std::pair<Rect, Rect>> copies) {
  // Works on a copy of the old picture, so areas no copy reaches keep it, and a later copy
  // overwrites an earlier one where they overlap.
  Bitmap expected = host.old;
  for (const auto& [dest, source] : copies)
    test::ReferenceCopy(expected, dest, host.picture, source);
  return expected;
}

// Checks pixels and marked rectangles separately, because they can differ. Style 14 copies to a
// destination running from 471 back to 369, which mirrors it, yet the marked rectangle is put in
// order as 369 to 471. Parts outside the frame are marked unclipped, such as -315 to 186 in style
// 57.
TEST(CopyStylesTest, WorkedExamplesAt1000By700Percent37) {
  struct Row {
    const char* name;
    int style;
    std::vector<std::pair<Rect, Rect>> copies;  // in order, the last one the final copy
    std::vector<Rect> marked;                   // every rectangle marked, in order
  };
  // Rectangles are left, top, right, bottom, with right and bottom exclusive. Style 52 centres a
  // 370 by 259 target: (1000 - 370) / 2 = 315 and 315 + 370 = 685, then (700 - 259) / 2 = 220 and
  // 220 + 259 = 479. Style 3 starts at 1000 - 370 = 630 and runs on to 1630. Style 16 shows 370
  // columns in place and stretches the next 50, 370 to 420, over the remaining 630.
  const std::vector<Row> rows = {
      {"52: squeezed whole picture in the centre",
       52,
       {{{315, 220, 685, 479}, {0, 0, 1000, 700}}},
       {{315, 220, 685, 479}}},
      {"13: halves squeezed from both edges",
       13,
       {{{0, 0, 186, 700}, {0, 0, 501, 700}}, {{814, 0, 1000, 700}, {500, 0, 1000, 700}}},
       {{0, 0, 186, 700}, {814, 0, 1000, 700}}},
      {"30: the vertical twin of 13",
       30,
       {{{0, 0, 1000, 130}, {0, 0, 1000, 351}}, {{0, 570, 1000, 700}, {0, 350, 1000, 700}}},
       {{0, 0, 1000, 130}, {0, 570, 1000, 700}}},
      {"57: quarters slide in",
       57,
       {{{-315, 0, 186, 351}, {0, 0, 501, 351}},
        {{499, -220, 1000, 130}, {499, 0, 1000, 351}},
        {{815, 349, 1315, 700}, {501, 349, 1000, 700}},
        {{0, 571, 501, 920}, {0, 351, 501, 700}}},
       {{-315, 0, 186, 351}, {499, -220, 1000, 130}, {815, 349, 1315, 700}, {0, 571, 501, 920}}},
      {"3: slides in from the right",
       3,
       {{{630, 0, 1630, 700}, {0, 0, 1000, 700}}},
       {{630, 0, 1630, 700}}},
      {"16: reveal and stretched edge",
       16,
       {{{0, 0, 370, 700}, {0, 0, 370, 700}}, {{370, 0, 1000, 700}, {370, 0, 420, 700}}},
       {{0, 0, 370, 700}, {370, 0, 1000, 700}}},
      {"14: page turn from the left",
       14,
       {{{471, 0, 369, 700}, {470, 0, 570, 700}}, {{0, 0, 370, 700}, {0, 0, 370, 700}}},
       {{369, 0, 471, 700}, {0, 0, 370, 700}}},
      {"31: page turn from the top",
       31,
       {{{0, 330, 1000, 258}, {0, 329, 1000, 399}}, {{0, 0, 1000, 259}, {0, 0, 1000, 259}}},
       {{0, 258, 1000, 330}, {0, 0, 1000, 259}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHost host(1000, 700);
    host.Render(row.style, 37);
    Bitmap expected = host.old;
    for (const auto& [dest, source] : row.copies)
      test::ReferenceCopy(expected, dest, host.picture, source);
    EXPECT_TRUE(BitmapsEqual(host.frame, expected, "copy-style-" + std::to_string(row.style)));
    // Vector equality makes the order and number of the marks part of the contract, not just the
    // area they cover.
    EXPECT_EQ(host.invalidated, row.marked);
  }
}

// Pins down the two ends, where a style that makes several copies could be expected to skip some:
// the first copies still happen at P 0, and at P 100 their areas are still marked although the
// final copy decides the picture.
TEST(CopyStylesTest, EarlierCopiesAreMadeAtBothEnds) {
  {
    SCOPED_TRACE("12 at P 0: copies and marks column 0, marks the last column uncopied");
    FakeHost host(40, 30);
    host.Render(12, 0);
    // Two marks but one copy: column 39 is reported for repaint while its pixels stay old, which
    // is why the expected frame below lists only column 0.
    EXPECT_EQ(host.invalidated, (std::vector<Rect>{{0, 0, 1, 30}, {39, 0, 40, 30}}));
    EXPECT_TRUE(BitmapsEqual(host.frame, ExpectedCopies(host, {{{0, 0, 1, 30}, {0, 0, 1, 30}}}),
                             "style-12-p0"));
  }
  {
    SCOPED_TRACE("54 at P 100: three earlier copies marked, then only R");
    FakeHost host(40, 30);
    host.Render(54, 100);
    EXPECT_EQ(
        host.invalidated,
        (std::vector<Rect>{{0, 0, 40, 15}, {0, 15, 40, 30}, {0, 0, 20, 30}, {20, 0, 40, 30}}));
    EXPECT_TRUE(BitmapsEqual(host.frame, host.picture, "style-54-p100"));
  }
}

// At P 37 the bars reach in from the right by 740 columns, twice the 370 share, so they start at x
// = 260. The whole frame is marked although only part of it changes.
TEST(RegionStylesTest, InterlacedBarsOfStyle60) {
  FakeHost host(1000, 700);
  host.Render(60, 37);
  Bitmap expected = host.old;
  for (int y = 0; y < 700; ++y) {
    // The row test sits in the loop condition, so rows 5 to 9 of every ten add nothing and keep
    // the old picture.
    for (int x = 260; x < 1000 && y % 10 < 5; ++x)
      expected.SetPixel(x, y, host.picture.PixelAt(x, y));
  }
  EXPECT_TRUE(BitmapsEqual(host.frame, expected, "style-60"));
  EXPECT_EQ(host.invalidated, (std::vector<Rect>{{0, 0, 1000, 700}}));
}

// Inside / outside of a rounded rectangle at a pixel centre, or nullopt near the border.
std::optional<bool> InsideRoundRect(Rect r, double ew, double eh, int x, int y) {
  // Caps the corner ellipse at the rectangle's size. Without this the lower bound given to
  // std::clamp below could exceed the upper one, which is undefined. For style 58 the height 2000
  // is cut to 710, the distance from -5 to 705.
  ew = std::min(ew, double(r.Width()));
  eh = std::min(eh, double(r.Height()));
  const double px = x + 0.5;
  const double py = y + 0.5;
  // Finds the nearest point of the inner box spanned by the corner centres. Along a straight side
  // one coordinate equals the pixel's own and drops out of the distance; in a corner both count.
  const double cx = std::clamp(px, r.left + ew / 2, r.right - ew / 2);
  const double cy = std::clamp(py, r.top + eh / 2, r.bottom - eh / 2);
  // Distance in units of the ellipse's radii: 1 lies on the curve, below 1 inside, above 1
  // outside.
  const double d = std::hypot((px - cx) / (ew / 2), (py - cy) / (eh / 2));
  const bool box = px > r.left && px < r.right && py > r.top && py < r.bottom;
  if (box && d < 0.995) return true;
  // Pixels within one pixel of the box are left unjudged too, unless the distance already places
  // them clearly beyond the curve, since rasterising may round an edge either way.
  if (!box || d > 1.005) {
    if (px > r.left - 1 && px < r.right + 1 && py > r.top - 1 && py < r.bottom + 1 && d <= 1.005)
      return std::nullopt;
    return false;
  }
  return std::nullopt;
}

// Judges the curved fronts by geometry rather than by a stored image, and skips pixels too close
// to the edge to call.
TEST(RegionStylesTest, CurvedSweepsAt1000By700Percent37) {
  struct Row {
    const char* name;
    int style;
    Rect r;
    int ew, eh;
    bool outside;
  };
  // The edges follow from 2 * 370 = 740 and 2 * 259 = 518: style 80 ends there, style 83 starts at
  // 1000 - 740 = 260 and 700 - 518 = 182, and style 84 spans 500 - 370 = 130 to 870. In style 85
  // the rectangle holds the old picture and the new one shows outside it.
  const Row rows[] = {
      {"58 from the left", 58, {-2000, -5, 740, 705}, 2000, 2000, false},
      {"80 from the top-left", 80, {-2000, -1400, 740, 518}, 2000, 1400, false},
      {"83 from the bottom-right, ellipse 2H wide", 83, {260, 182, 3000, 2100}, 1400, 1400, false},
      {"84 from the centre", 84, {130, 91, 870, 609}, 666, 466, false},
      {"85 closing in", 85, {-130, -91, 1130, 791}, 1134, 793, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHost host(1000, 700);
    host.Render(row.style, 37);
    int judged = 0;
    for (int y = 0; y < 700; y += 3) {
      for (int x = 0; x < 1000; x += 3) {
        const std::optional<bool> inside = InsideRoundRect(row.r, row.ew, row.eh, x, y);
        if (!inside) continue;
        ++judged;
        // Flips the answer for a shape that closes in: with outside set, a pixel inside the shape
        // must still be old.
        const bool fromNew = *inside != row.outside;
        ASSERT_EQ(host.frame.PixelAt(x, y), test::Tag(x, y, fromNew)) << x << ", " << y;
      }
    }
    // Guards against a test that skips nearly everything. Every third pixel gives 334 * 234 =
    // 78156 samples, so more than 70000 must have been judged.
    EXPECT_GT(judged, 70000);
  }
  // The tip of style 58's front lies at x = 740 at mid-height.
  FakeHost host(1000, 700);
  host.Render(58, 37);
  EXPECT_EQ(host.frame.PixelAt(738, 350), test::Tag(738, 350, true));
  EXPECT_EQ(host.frame.PixelAt(742, 350), test::Tag(742, 350, false));
}

TEST(RegionStylesTest, TriangleGridOfStyle117) {
  // W 400, H 300, P 30: px / 5 = 24, e = 18; cells 40 wide and 30 high.
  FakeHost host(400, 300);
  host.Render(117, 30);
  struct Probe {
    int x, y;
    bool fromNew;
  };
  // In each cell the new picture fills a corner triangle with legs 24 and 18. At (11, 8), 11/24 +
  // 8/18 is about 0.90, so it is new; (12, 9) gives exactly 1, on the slanted side, and stays old.
  // (361, 271) is (1, 1) of the last cell, since 360 = 9 * 40 and 270 = 9 * 30.
  const Probe probes[] = {{1, 1, true},      {22, 0, true},  {0, 16, true}, {23, 17, false},
                          {30, 1, false},    {41, 1, true},  {1, 31, true}, {361, 271, true},
                          {385, 280, false}, {12, 9, false}, {11, 8, true}};
  for (const Probe& p : probes) {
    EXPECT_EQ(host.frame.PixelAt(p.x, p.y), test::Tag(p.x, p.y, p.fromNew)) << p.x << ", " << p.y;
  }
}

TEST(PixelStylesTest, CrossFadeAndSwingEnds) {
  FakeHost fade(2, 1);
  fade.old.SetPixel(0, 0, surface::RgbColor(200, 255, 7));
  fade.picture.SetPixel(0, 0, surface::RgbColor(100, 0, 7));
  fade.Render(118, 50);
  // The 6 fixes the rounding: two equal values of 7 at half weight give 3 + 3 when each share is
  // rounded down, so a pixel equal in both pictures may still come out one lower.
  EXPECT_EQ(fade.frame.PixelAt(0, 0), surface::RgbColor(150, 127, 6));

  for (int style = 119; style <= 122; ++style) {
    SCOPED_TRACE(style);
    FakeHost host(50, 40);
    host.Render(style, 0);
    EXPECT_TRUE(BitmapsEqual(host.frame, host.old, "swing-p0"));
  }
}

TEST(FrameRoutineTest, EventOrderAndPainting) {
  FakeHost host(20, 10);
  host.Render(52, 40);
  EXPECT_EQ(host.events, kPlainFrame);

  host.events.clear();
  // The same host goes on with a later frame; only the painting flag differs, and with it the
  // final repaint call.
  host.painting = true;
  host.Render(52, 44);
  EXPECT_EQ(host.events, (std::vector<std::string>{"before", "invalidate", "after"}));
}

// Such a style marks nothing, fires no after-handler, asks for no repaint and leaves progress as
// given, but the frame is still filled with the old picture.
TEST(FrameRoutineTest, OutOfRangeStyleShowsTheOldPictureAndOnlyFiresBefore) {
  FakeHost host(20, 10);
  host.Render(200, 40);
  EXPECT_EQ(host.events, (std::vector<std::string>{"before"}));
  EXPECT_TRUE(BitmapsEqual(host.frame, host.old, "style-200"));
  EXPECT_EQ(host.progress, 40);
}

// Style 0 has no gradual effect of its own. Without custom drawing it jumps to the end by writing
// 100 into the host's progress; with it, progress is kept and the handler draws the frames in
// between.
TEST(FrameRoutineTest, StyleZero) {
  {
    SCOPED_TRACE("without custom drawing: the new picture at once, progress 100");
    FakeHost host(20, 10);
    host.Render(0, 8);
    EXPECT_EQ(host.progress, 100);
    EXPECT_TRUE(BitmapsEqual(host.frame, host.picture, "style-0"));
    EXPECT_EQ(host.invalidated, (std::vector<Rect>{{0, 0, 20, 10}}));
  }
  {
    SCOPED_TRACE("custom drawing onto the old picture; replaced at 100");
    FakeHost host(20, 10);
    bool sawOld = false;
    // Compares before drawing, as the handler must receive the old picture and not whatever the
    // frame held earlier.
    host.customDraw = [&](Bitmap& frame) {
      sawOld = frame == host.old;
      surface::FillRect(frame, {0, 0, 5, 5}, surface::RgbColor(1, 2, 3));
    };
    host.Render(0, 50);
    EXPECT_TRUE(sawOld);
    EXPECT_EQ(host.progress, 50);
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"before", "custom", "invalidate", "after", "repaint"}));
    Bitmap expected = host.old;
    surface::FillRect(expected, {0, 0, 5, 5}, surface::RgbColor(1, 2, 3));
    EXPECT_TRUE(BitmapsEqual(host.frame, expected, "style-0-custom"));
    // The handler is still set here, yet its coloured square must not survive: at 100 the new
    // picture wins.
    host.Render(0, 100);
    EXPECT_TRUE(BitmapsEqual(host.frame, host.picture, "style-0-custom-100"));
  }
}

// --- Every style -----------------------------------------------------------------------------

// The numbers a random style draws on a frame at P 0 of a 64 by 48 picture.
int DrawsAtStart(int style) {
  constexpr int w = 64, h = 48;
  // Pieces of 5 pixels across, rounded up, with 2 draws each in modes 1 and 2 and 4 in modes 3 and
  // 4. For 48 that is 10 pieces, so 20 or 40 draws; for 64 it is 13, so 26 or 52.
  auto jaggedPass = [](int mode, int across) {
    return mode == 0 ? 0 : ((across + 4) / 5) * (mode == 1 || mode == 2 ? 2 : 4);
  };
  // Counts the cells of a fringe. With along 64 and across 48: e = 6, f = 2, so (6 / 2) * 48 = 144
  // draws; with the sides swapped e = 4 and the result is 2 * 64 = 128.
  auto fringePass = [](int mode, int along, int across) {
    if (mode == 0) return 0;
    const int e = along / 10;
    // The minimum of 2 keeps f / 2 at 1 or more, so the division below cannot be by zero.
    const int f = std::max(e / 20, 2);
    return (e / f) * ((across + f / 2 - 1) / (f / 2));
  };
  struct Modes {
    int style, row, column;
  };
  // Row passes run across the height and column passes across the width, and a style with both
  // adds them up. Style 104 has row mode 1 and column mode 3, giving 20 + 52 = 72 draws.
  const Modes jagged[] = {{65, 1, 0},  {66, 2, 0},  {67, 3, 0},  {68, 4, 0},  {76, 0, 1},
                          {77, 0, 2},  {78, 0, 3},  {79, 0, 4},  {100, 1, 1}, {101, 1, 2},
                          {102, 2, 1}, {103, 2, 2}, {104, 1, 3}, {105, 2, 3}, {106, 3, 1},
                          {107, 3, 2}, {108, 3, 3}, {109, 4, 4}};
  const Modes fringe[] = {{123, 1, 0}, {124, 2, 0}, {125, 0, 1}, {126, 0, 2}};
  for (const Modes& m : jagged) {
    if (m.style == style) return jaggedPass(m.row, h) + jaggedPass(m.column, w);
  }
  for (const Modes& m : fringe) {
    if (m.style == style) return fringePass(m.row, w, h) + fringePass(m.column, h, w);
  }
  if (style == 127) return w * h;  // spacing 1 at P 0
  return 0;
}

class EveryStyleTest : public ::testing::TestWithParam<int> {};

// Goes straight to P 100 on a fresh host, so the last frame must be complete without any earlier
// frame having been drawn.
TEST_P(EveryStyleTest, EndsOnTheNewPicture) {
  FakeHost host(64, 48);
  host.Render(GetParam(), 100);
  EXPECT_TRUE(BitmapsEqual(host.frame, host.picture, "p100-style-" + std::to_string(GetParam())));
  EXPECT_EQ(host.events.back(), "repaint");
  EXPECT_EQ(host.events.front(), "before");
}

TEST_P(EveryStyleTest, ChangesOnlyWhatItMarks) {
  // Frames going forward from the start: every pixel that differs from the old picture lies in a
  // rectangle handed to the host for repaint.
  FakeHost host(64, 48);
  // One host runs through P 0, 6 and so on up to 96. The marks are cleared each time, so a frame
  // must account for its changes by itself.
  for (int p = 0; p <= 100; p += 6) {
    SCOPED_TRACE(p);
    host.invalidated.clear();
    host.Render(GetParam(), p);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        // The comparison is with the old picture, not the previous frame, so a pixel that turned
        // new earlier has to be marked again for as long as it differs.
        if (host.frame.PixelAt(x, y) == host.old.PixelAt(x, y)) continue;
        bool marked = false;
        for (const Rect& r : host.invalidated) {
          marked = marked || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        }
        ASSERT_TRUE(marked) << "unmarked change at " << x << ", " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, EveryStyleTest, ::testing::Range(0, 128),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "Style" + std::to_string(row.param);
                         });

// Copy styles make their earlier copies at P 0, so only region and pixel styles are here.
class RegionAndPixelStyleTest : public ::testing::TestWithParam<int> {};

TEST_P(RegionAndPixelStyleTest, DrawsNothingAtTheStartButDrawsItsNumbers) {
  const int style = GetParam();
  FakeHost host(64, 48);
  // Copied before rendering, so the expected state starts where the routine started.
  const RandomGenerator start = host.random;
  host.Render(style, 0);
  EXPECT_TRUE(BitmapsEqual(host.frame, host.old, "p0-style-" + std::to_string(style)));
  RandomGenerator expected = start;
  // At P 0 the draws leave no trace in the pixels; only the generator's state shows whether one
  // was added or lost, which would change the later frames of a random style.
  for (int i = 0; i < DrawsAtStart(style); ++i) expected.NextRandom(1);
  EXPECT_EQ(host.random.State(), expected.State())
      << "expected " << DrawsAtStart(style) << " draws";
}

INSTANTIATE_TEST_SUITE_P(Styles, RegionAndPixelStyleTest, ::testing::Range(58, 128),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "Style" + std::to_string(row.param);
                         });

// Without a before-handler the frame is composed with each pixel written once instead of the old
// picture first; everything the host can see must stay the same: the frame, the rectangles
// marked, the numbers drawn, the progress and the events. The frame starts from a colour that
// neither picture holds, so a pixel the routine forgets to write shows.
struct ComposeCase {
  const char* name;
  int w, h;
  std::vector<int> progress;  // one transition, frame by frame
};

class ComposeOnceTest : public ::testing::TestWithParam<int> {};

// Transitions of several shapes, frame by frame, for the tests that draw one frame two ways.
const ComposeCase kComposeCases[] = {
    {"landscape, step 4", 64, 48, {0, 4, 8, 36, 48, 52, 88, 96, 100}},
    {"portrait, odd sizes, uneven steps", 47, 61, {1, 13, 37, 50, 63, 99, 100}},
    {"a few pixels", 3, 2, {0, 30, 70, 100}},
    {"one pixel", 1, 1, {0, 50, 100}},
};

// Runs two hosts side by side through whole transitions. Both generators continue across frames,
// so one extra draw also upsets the frames after it. The tiny sizes matter because shares round
// down to nothing: 3 * 30 / 100 is 0.
TEST_P(ComposeOnceTest, FrameWithoutBeforeHandlerIsTheSame) {
  const int style = GetParam();
  for (const ComposeCase& c : kComposeCases) {
    SCOPED_TRACE(c.name);
    FakeHost plain(c.w, c.h);
    FakeHost once(c.w, c.h);
    once.beforeHandler = false;
    for (int p : c.progress) {
      SCOPED_TRACE(::testing::Message() << "P " << p);
      plain.events.clear();
      plain.invalidated.clear();
      once.events.clear();
      once.invalidated.clear();
      // Reset for each frame, otherwise a forgotten pixel could pass by holding the right value
      // from the frame before.
      once.frame = Bitmap(c.w, c.h, surface::RgbColor(9, 9, 9));
      plain.Render(style, p);
      once.Render(style, p);
      ASSERT_TRUE(
          BitmapsEqual(once.frame, plain.frame, "compose-once-style-" + std::to_string(style)));
      EXPECT_EQ(once.invalidated, plain.invalidated);
      EXPECT_EQ(once.random.State(), plain.random.State());
      EXPECT_EQ(once.progress, plain.progress);
      std::vector<std::string> expectedEvents = plain.events;
      // The before event is the one permitted difference. For an out-of-range style this leaves an
      // empty list.
      std::erase(expectedEvents, std::string("before"));
      EXPECT_EQ(once.events, expectedEvents);
    }
  }
}

// Goes beyond the 0 to 127 of the other suites with 128, 200 and 255, so that frames of a style
// without an effect are compared as well.
INSTANTIATE_TEST_SUITE_P(
    Styles, ComposeOnceTest,
    ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                      41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                      60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                      79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97,
                      98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                      114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128,
                      200, 255),
    [](const ::testing::TestParamInfo<int>& row) { return "Style" + std::to_string(row.param); });

// Frames are drawn straight in a window's image, in the 32-bit form the window system reads,
// with rows wider than the frame. Every style must draw there exactly the frame it draws in a
// 24-bit bitmap (with a before-handler and without, which take different primitives), and
// write nothing beside the frame.
struct WindowImage final : surface::PixelMemory {
  static constexpr std::uint8_t kUntouched = 0xA5;
  // Leaves a margin of 3 pixels on the left, 2 on the right and one row above and below. For a 64
  // by 48 frame the stride is 69 * 4 = 276 bytes and there are 50 rows.
  WindowImage(int w, int h) : stride((static_cast<std::size_t>(w) + 5) * 4) {
    bytes.assign(stride * (static_cast<std::size_t>(h) + 2), kUntouched);
  }
  // The frame at pixel (3, 1) of the image.
  std::uint8_t* FrameStart() { return bytes.data() + stride + 3 * 4; }
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
};

class WindowFormatTest : public ::testing::TestWithParam<int> {};

TEST_P(WindowFormatTest, FrameDrawnInTheWindowImageIsTheSame) {
  const int style = GetParam();
  for (const bool before : {true, false}) {
    for (const ComposeCase& c : kComposeCases) {
      SCOPED_TRACE(::testing::Message() << c.name << (before ? ", before-handler" : ""));
      FakeHost plain(c.w, c.h);
      FakeHost window(c.w, c.h);
      plain.beforeHandler = window.beforeHandler = before;
      auto image = std::make_shared<WindowImage>(c.w, c.h);
      // Taken before anything is drawn, so the check at the end covers the initial copy as well as
      // every frame.
      const std::vector<std::uint8_t> untouched = image->bytes;
      window.frame = Bitmap::View(c.w, c.h, image->stride, surface::PixelFormat::kBgrx32,
                                  image->FrameStart(), image);
      // Gives both frames the same starting pixels; otherwise the view would begin with the filler
      // bytes and the other frame with its flat colour.
      surface::DrawBitmap(window.frame, plain.frame, {0, 0});
      for (int p : c.progress) {
        SCOPED_TRACE(::testing::Message() << "P " << p);
        plain.invalidated.clear();
        window.invalidated.clear();
        plain.Render(style, p);
        window.Render(style, p);
        ASSERT_TRUE(
            BitmapsEqual(window.frame, plain.frame, "window-format-" + std::to_string(style)));
        EXPECT_EQ(window.invalidated, plain.invalidated);
        EXPECT_EQ(window.random.State(), plain.random.State());
      }
      // Only the frame's own pixels were written.
      for (std::size_t i = 0; i < image->bytes.size(); ++i) {
        // Turns a byte offset back into a pixel position. In the 64 by 48 case byte 288 is row 1,
        // and 12 / 4 = column 3, the first byte of the frame.
        const std::size_t row = i / image->stride;
        const std::size_t column = i % image->stride / 4;
        const bool inFrame = row >= 1 && row < 1 + static_cast<std::size_t>(c.h) && column >= 3 &&
                             column < 3 + static_cast<std::size_t>(c.w);
        if (!inFrame) {
          ASSERT_EQ(image->bytes[i], untouched[i]) << "byte " << i;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, WindowFormatTest, ::testing::Range(0, 128),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "Style" + std::to_string(row.param);
                         });

// Custom drawing needs the old picture underneath, so a missing before-handler must not lead to it
// being left out.
TEST(ComposeOnceTest, CustomDrawStillSeesTheOldPicture) {
  FakeHost host(20, 10);
  host.beforeHandler = false;
  host.frame = Bitmap(20, 10, surface::RgbColor(9, 9, 9));
  bool sawOld = false;
  host.customDraw = [&](Bitmap& frame) { sawOld = frame == host.old; };
  host.Render(0, 40);
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(BitmapsEqual(host.frame, host.old, "custom-draw-without-before"));
}

// Frames large enough to be drawn by several processors at once (see ForRowParts) must be
// exactly the frames one processor draws, in both pixel forms and through both ways of
// composing, with the generator drawn the same.
class RowPartsStyleTest : public ::testing::TestWithParam<int> {};

// Draws each frame twice, once with rows free to be split and once held to serial drawing, and
// compares pixels and generator state. A random style whose parts drew numbers in an order of
// their own would fail here.
TEST_P(RowPartsStyleTest, FrameCutAcrossProcessorsIsTheSame) {
  const int style = GetParam();
  constexpr int w = 700, h = 420;  // a few hundred thousand pixels: cut into parts
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit frame, composed once" : "24-bit frame, before-handler");
    FakeHost parts(w, h);
    FakeHost serial(w, h);
    for (FakeHost* host : {&parts, &serial}) {
      host->beforeHandler = !wide;
      // Replaces the 24-bit frame made by the constructor, so the second round changes both the
      // pixel form and the way of composing.
      if (wide) host->frame = Bitmap(w, h, surface::PixelFormat::kBgrx32);
    }
    for (const int p : {13, 50, 87}) {
      SCOPED_TRACE(::testing::Message() << "P " << p);
      parts.Render(style, p);
      {
        // Must live in its own block: it ends before the next pass of the loop, so the following
        // parts.Render can be split again.
        const surface::ScopedSerialRows alone;
        serial.Render(style, p);
      }
      ASSERT_TRUE(BitmapsEqual(parts.frame, serial.frame, "row-parts-" + std::to_string(style)));
      EXPECT_EQ(parts.random.State(), serial.random.State());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, RowPartsStyleTest, ::testing::Range(0, 128),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "Style" + std::to_string(row.param);
                         });

}  // namespace
}  // namespace lanternslide::transitions
