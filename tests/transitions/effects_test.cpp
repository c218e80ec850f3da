/*
 * Checks the shapes and pixel routines behind the transitions by comparing them with slower
 * results worked out here. Region tests build the expected area from single rectangles or
 * polygons; blend and rotation tests compute each pixel from the formula. Where a shape is random,
 * the generator is copied before the call, and the copy either replays the draws in the same order
 * or is stepped to count them. Number and order of draws are therefore part of what is tested,
 * even where they leave the shape unchanged. Larger sizes use fewer parameters or sampled rows to
 * limit the work.
 */
#include "transitions/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tagged_images.h"

namespace lanternslide::transitions {
namespace {

using lanternslide::testing::BitmapsEqual;
using surface::Bitmap;
using surface::Rect;
using surface::Region;

// Rectangles are given as left, top, right, bottom, with right and bottom exclusive. Starting from
// an empty region, an empty list gives an empty region, and overlaps count once.
Region UnionOf(std::initializer_list<Rect> rects) {
  Region out;
  for (const Rect& r : rects) out = Union(out, Region::FromRect(r));
  return out;
}

// How many numbers `random` has drawn since it was at `start`.
int DrawsSince(RandomGenerator start, const RandomGenerator& now) {
  // The start is a copy, so stepping it leaves the caller's generator alone. Counting with a limit
  // of 1 works because a draw moves the state on by one step whatever its limit. Equal states
  // return 0 before any step, and -1 after a million steps matches no expected count.
  for (int n = 0; n < 1000000; ++n) {
    if (start.State() == now.State()) return n;
    start.NextRandom(1);
  }
  return -1;
}

TEST(BarsRegionTest, RowPassPhasesAndModes) {
  // The length runs from 0 to twice the width: up to w the even bands grow, beyond w the odd ones
  // do. Bands are 5 high, and snap is the remaining distance at which a bar is completed early.
  struct Row {
    const char* name;
    int length, w, h, mode, snap;
    Region expected;
  };
  // In the first row a length of 40 covers 60..100 of each even band. In the second, 150 leaves
  // 150 - 100 = 50 for the odd bands, hence 50..100. The snap rows fix a strict limit: 95 + 6
  // exceeds 100 and completes the bars, while 94 + 6 just reaches it and does not.
  const Row rows[] = {
      {"first phase from the right; the last bar lies below the picture", 40, 100, 20, 1, 0,
       UnionOf({{60, 0, 100, 5}, {60, 10, 100, 15}, {60, 20, 100, 25}})},
      {"second phase: even bands whole, odd bars from the right", 150, 100, 20, 1, 0,
       UnionOf({{0, 0, 100, 5}, {0, 10, 100, 15}, {50, 5, 100, 10}, {50, 15, 100, 20}})},
      {"snap completes the first-phase bars", 95, 100, 20, 1, 6,
       UnionOf({{0, 0, 100, 5}, {0, 10, 100, 15}, {0, 20, 100, 25}})},
      {"snap does not act just short of it", 94, 100, 20, 1, 6,
       UnionOf({{6, 0, 100, 5}, {6, 10, 100, 15}, {6, 20, 100, 25}})},
      {"mode 2 from the left", 40, 100, 20, 2, 0,
       UnionOf({{0, 0, 40, 5}, {0, 10, 40, 15}, {0, 20, 40, 25}})},
      {"mode 3 even from the right, odd from the left", 30, 100, 10, 3, 0,
       UnionOf({{70, 0, 100, 5}, {0, 5, 30, 10}, {70, 10, 100, 15}, {0, 15, 30, 20}})},
      {"mode 4 second phase: odd from the right", 130, 100, 20, 4, 0,
       UnionOf({{0, 0, 100, 5}, {70, 5, 100, 10}, {0, 10, 100, 15}, {70, 15, 100, 20}})},
      {"mode 5 second phase: odd from the left", 130, 100, 20, 5, 0,
       UnionOf({{0, 0, 100, 5}, {0, 5, 30, 10}, {0, 10, 100, 15}, {0, 15, 30, 20}})},
      {"mode 0 adds nothing", 150, 100, 20, 0, 0, Region()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The column mode is 0, so the column length of 999 must have no effect on the result.
    EXPECT_EQ(BarsRegion(row.length, 999, row.w, row.h, row.mode, 0, row.snap), row.expected);
  }
}

TEST(BarsRegionTest, ColumnPassIsTheRowPassTransposed) {
  // Now the row mode is 0 and 999 stands in the row length. Column mode 1 grows from the bottom:
  // 40 of 100 gives 60..100.
  EXPECT_EQ(BarsRegion(999, 40, 20, 100, 0, 1, 0),
            UnionOf({{0, 60, 5, 100}, {10, 60, 15, 100}, {20, 60, 25, 100}}));
  // Mode 2 grows from the top. A length of 150 fills the even columns and leaves 50 for the odd
  // ones.
  EXPECT_EQ(BarsRegion(999, 150, 20, 100, 0, 2, 0),
            UnionOf({{0, 0, 5, 100}, {10, 0, 15, 100}, {5, 0, 10, 50}, {15, 0, 20, 50}}));
  // With both modes at 0 nothing is drawn, however long the bars are.
  EXPECT_TRUE(BarsRegion(999, 150, 20, 100, 0, 0, 0).IsEmpty());
}

// The intersection of two lattices is built band by band from the lattices' rectangles; it must
// hold exactly the pixels of the two regions intersected, through both phases, the snap and every
// pair of modes.
TEST(BarsIntersectionRegionTest, SameAsIntersectingTheTwoLattices) {
  struct Size {
    int w, h;
  };
  // The small sizes include pictures whose sides are no multiple of the 5-pixel band, and a single
  // pixel that is smaller than one band.
  for (const Size size : {Size{64, 48}, Size{47, 61}, Size{23, 7}, Size{1, 1}}) {
    for (int rowA = 0; rowA <= 5; ++rowA) {
      for (int columnA = 0; columnA <= 5; ++columnA) {
        for (int rowB = 0; rowB <= 5; ++rowB) {
          for (int columnB = 0; columnB <= 5; ++columnB) {
            // The values crowd around 50, where the first phase passes into the second. For a
            // width of 64, 49 gives a length of 62, 50 gives exactly 64 and 51 gives 65.
            for (int p : {0, 3, 30, 49, 50, 51, 77, 97, 100}) {
              const int h = 2 * size.w * p / 100;
              const int v = 2 * size.h * p / 100;
              for (int snap : {0, 4}) {
                // The assertion is fatal, so a defect stops at its first combination instead of
                // being reported for thousands of them.
                ASSERT_EQ(BarsIntersectionRegion(h, v, size.w, size.h, rowA, columnA, rowB, columnB,
                                                 snap),
                          Intersection(BarsRegion(h, v, size.w, size.h, rowA, columnA, snap),
                                       BarsRegion(h, v, size.w, size.h, rowB, columnB, snap)))
                    << size.w << "x" << size.h << " modes " << rowA << columnA << rowB << columnB
                    << " P " << p << " snap " << snap;
              }
            }
          }
        }
      }
    }
  }
  // At screen sizes a single pair of modes is run, from the right and bottom against from the left
  // and top, at nine progress values. The snap grows with the width: 1920 * 4 / 90 is 85.
  for (const Size size : {Size{1920, 1080}, Size{1080, 1920}, Size{3840, 2160}}) {
    for (int p = 4; p <= 100; p += 12) {
      const int h = 2 * size.w * p / 100;
      const int v = 2 * size.h * p / 100;
      const int snap = size.w * 4 / 90;
      ASSERT_EQ(BarsIntersectionRegion(h, v, size.w, size.h, 1, 1, 2, 2, snap),
                Intersection(BarsRegion(h, v, size.w, size.h, 1, 1, snap),
                             BarsRegion(h, v, size.w, size.h, 2, 2, snap)))
          << size.w << "x" << size.h << " P " << p;
    }
  }
}

// The triangle grid is built row by row; it must hold exactly the pixels of its hundred
// triangles filled one by one as polygons, where triangles of neighbouring grid rows and columns
// overlap too.
TEST(TriangleGridRegionTest, SameAsTheUnionOfItsTriangles) {
  // The reference fills each triangle separately: the right angle sits on the grid point, one leg
  // runs side pixels to the right and the other e pixels down.
  auto triangles = [](int w, int h, int side, int e) {
    surface::RegionBuilder g;
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        // Multiplying before dividing spreads the remainder over the grid. A width of 47 puts the
        // columns at 0, 4, 9, 14, 18 and so on, not at multiples of 4.
        const int x0 = (w * j) / 10;
        const int y0 = (h * i) / 10;
        const surface::Point corners[] = {{x0, y0}, {x0 + side, y0}, {x0, y0 + e}};
        g.AddPolygon(corners);
      }
    }
    return g.Build();
  };
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{64, 48}, Size{47, 61}, Size{23, 7}, Size{1, 1}, Size{1920, 1080},
                          Size{1080, 1920}, Size{3840, 2160}}) {
    // Small pictures try every side length. A width of 3840 moves in steps of 39, which keeps the
    // number of comparisons similar across the large sizes.
    const int step = std::max(1, size.w / 97);
    // The grid spacing is about a tenth of the width, so sides up to a fifth of it reach across
    // the neighbouring triangles.
    for (int side = 0; side <= size.w / 5 + 2; side += step) {
      // The four heights are in proportion to the picture, equal to the side, steep and flat. With
      // a side of 0 the steep one is still 1, which covers a triangle without width.
      for (int e : {side * size.h / std::max(size.w, 1), side, 3 * side + 1, side / 3}) {
        ASSERT_EQ(TriangleGridRegion(size.w, size.h, side, e), triangles(size.w, size.h, side, e))
            << size.w << "x" << size.h << " side " << side << " e " << e;
      }
    }
  }
}

TEST(JaggedRegionTest, CompleteBarsStillDrawTwoOrFourNumbersPerBand) {
  // H = 103: bands start at 0, 5, ..., 100 (21 bands) and are 5 + 103 mod 5 = 8 high.
  struct Row {
    const char* name;
    int rowMode;
    int drawsPerBand;
    Region expected;
  };
  // The bars have the full length of 50, so every mode yields the same area. It ends at 108, not
  // 103, because the last band starts at 100 and is 8 high.
  const Row rows[] = {
      {"from the right", 1, 2, Region::FromRect({0, 0, 50, 108})},
      {"from the left", 2, 2, Region::FromRect({0, 0, 50, 108})},
      {"middle outward", 3, 4, Region::FromRect({0, 0, 50, 108})},
      {"both edges inward", 4, 4, Region::FromRect({0, 0, 50, 108})},
      {"other values act as 4", 9, 4, Region::FromRect({0, 0, 50, 108})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RandomGenerator random;
    const RandomGenerator start = random;
    EXPECT_EQ(JaggedRegion(50, 0, 50, 103, row.rowMode, 0, random), row.expected);
    // Jitter cannot show in complete bars, yet the numbers must still be drawn: 42 or 84 for the
    // 21 bands. Skipping them would shift everything that is drawn from the same generator later.
    EXPECT_EQ(DrawsSince(start, random), 21 * row.drawsPerBand);
  }
}

TEST(JaggedRegionTest, JitterFollowsTheDrawsInOrder) {
  // W = 70: amplitude 10. Each band of mode 3 draws r1, r2 for its left half and r3, r4 for its
  // right half; divisions round toward zero, also for negative sums.
  RandomGenerator random;
  // A fixed state makes the case repeatable. The copy below is taken before the call and so yields
  // the same numbers again.
  random.SetState(12345);
  RandomGenerator replay = random;
  const Region got = JaggedRegion(4, 0, 70, 10, 3, 0, random);
  Region expected;
  // A height of 10 has no remainder, so there are two bands, each exactly 5 high.
  for (int top = 0; top < 10; top += 5) {
    // The draws are unsigned and are converted before the subtraction, so the difference can be
    // negative. It lies between -9 and 9.
    const int j = static_cast<int>(replay.NextRandom(10)) - static_cast<int>(replay.NextRandom(10));
    // The left half ends at the middle, 35, and just its outer edge moves. Without jitter it would
    // start at (70 - 4) / 2 = 33; a difference of -9 moves that to 57 / 2 = 28.
    expected = Union(expected, Region::FromRect({(70 - 4 + j) / 2, top, 35, top + 5}));
    const int j2 =
        static_cast<int>(replay.NextRandom(10)) - static_cast<int>(replay.NextRandom(10));
    expected = Union(expected, Region::FromRect({35, top, (70 + 4 + j2) / 2, top + 5}));
  }
  EXPECT_EQ(got, expected);
  // Equal states show that the call drew exactly the replayed numbers and none after them.
  EXPECT_EQ(random.State(), replay.State());
}

TEST(FringeRegionTest, BlockSizeCountAndBandStep) {
  struct Row {
    const char* name;
    int w, length, h;
    int positions;  // n: numbers drawn per band
    int bandStep;   // f / 2
  };
  // The tenth of the width, e, is divided into blocks of f = e / 20, at least 2, and n = e / f of
  // them fit. For 640, 64 / 20 gives 3 and 64 / 3 gives 21. Bands advance by f / 2, here 2 and 1.
  const Row rows[] = {
      {"W 1000: e 100, f 5, n 20", 1000, 300, 20, 20, 2},
      {"W 640: e 64, f 3, n 21", 640, 300, 20, 21, 1},
      {"complete bars: no fringe, no draws", 1000, 1000, 20, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RandomGenerator random;
    const RandomGenerator start = random;
    const Region g = FringeRegion(row.length, 0, row.w, row.h, 1, 0, random);
    // Rounded up, so a last partial step counts as a band. A height of 20 gives 10 bands with step
    // 2, thus 200 draws for the first row, and 20 bands with 420 draws for the second.
    const int bands = (row.h + row.bandStep - 1) / row.bandStep;
    EXPECT_EQ(DrawsSince(start, random), bands * row.positions);
    // The block next to the bar's end is always there; nothing lies beyond the deepest block.
    const int f = row.w / 10 / 20 > 2 ? row.w / 10 / 20 : 2;
    // The bar grows from the right, so its free end is on the left: a length of 300 in 1000 ends
    // at 700, and the fringe reaches down to 600.
    const int end = row.w - row.length;
    for (int y = 0; y < row.h; ++y) {
      EXPECT_TRUE(g.Contains(end, y));
      if (row.positions > 0) {
        // This is the outer pixel of the nearest block. That block draws with a limit of 1, which
        // can give nothing but 0, so it is kept in every band.
        EXPECT_TRUE(g.Contains(end - f, y)) << y;
      }
      EXPECT_FALSE(g.Contains(end - row.positions * f - 1, y)) << y;
    }
  }
}

TEST(FringeRegionTest, BlocksFollowTheDrawsFarthestFirst) {
  // W 1000, from the left: the solid bar 0..300 and blocks 5 wide beyond it; t = 15, so blocks
  // k <= 15 are kept for a draw <= 1 and farther ones for a draw of 0.
  RandomGenerator random;
  random.SetState(777);
  RandomGenerator replay = random;
  const Region got = FringeRegion(300, 0, 1000, 6, 2, 0, random);
  Region expected;
  for (int top = 0; top < 6; top += 2) {
    // Bands begin every 2 rows but are 5 high, so neighbouring bands overlap and the last one
    // reaches below the height of 6.
    expected = Union(expected, Region::FromRect({0, top, 300, top + 5}));
    // The replay has to start with the farthest block, as the order decides which number belongs
    // to which block.
    for (int k = 20; k >= 1; --k) {
      // The fringe thins out with distance: block 15 is kept for two of 15 possible draws, block
      // 16 for one of 16.
      const std::uint32_t limit = k <= 15 ? 1 : 0;
      if (replay.NextRandom(static_cast<std::uint32_t>(k)) <= limit) {
        expected =
            Union(expected, Region::FromRect({300 + (k - 1) * 5, top, 300 + k * 5, top + 5}));
      }
    }
  }
  EXPECT_EQ(got, expected);
}

TEST(ScatterRegionTest, SpacingDrawsAndSquares) {
  {
    SCOPED_TRACE("1024 by 768 at 37: d = 18, one draw per grid point");
    RandomGenerator random;
    const RandomGenerator start = random;
    ScatterRegion(1024, 768, 37, random);
    // The grid has as many columns and rows as spacings begun: 1024 / 18 rounds up to 57 and 768 /
    // 18 to 43.
    EXPECT_EQ(DrawsSince(start, random), 57 * 43);
  }
  {
    SCOPED_TRACE("percent 0: d = 15, nothing added, still one draw per point");
    RandomGenerator random;
    const RandomGenerator start = random;
    EXPECT_TRUE(ScatterRegion(1024, 768, 0, random).IsEmpty());
    // The smaller spacing of 15 makes a denser grid of 69 by 52 points. No draw can be below 0
    // percent, so the region stays empty although each point uses one number.
    EXPECT_EQ(DrawsSince(start, random), 69 * 52);
  }
  {
    SCOPED_TRACE("small picture: columns outer, rows inner, squares 2d wide");
    RandomGenerator random;
    random.SetState(99);
    RandomGenerator replay = random;
    const Region got = ScatterRegion(30, 20, 40, random);  // d = 0 + 4
    Region expected;
    // Columns must be the outer loop here, because swapping the loops would hand the draws to
    // other points. The grid has 8 columns and 5 rows, so 40 numbers are drawn.
    for (int x = 0; x < 30; x += 4) {
      for (int y = 0; y < 20; y += 4) {
        if (replay.NextRandom(100) < 40) {
          // Each square is centred on its grid point and reaches one spacing to every side.
          // Squares at the border extend past the picture, for example to -4, and are expected
          // unclipped.
          expected = Union(expected, Region::FromRect({x - 4, y - 4, x + 4, y + 4}));
        }
      }
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(MirrorStretchTest, SourcePastTheEdgeIsCutThenStretchedOverTheWidenedStrip) {
  const Bitmap source = test::TaggedPicture(10, 1, true);
  Bitmap target(10, 1, surface::RgbColor(1, 1, 1));
  // Strip 2..5 flipped: the copy runs from x = 6 leftward over 5 columns (1..5), showing the
  // source columns 8..9 (the part of 8..12 inside the picture), the first at the right end.
  const Rect changed = MirrorStretch(target, {2, 0, 5, 1}, source, false, true, {8, 0, 12, 1});
  // The returned area is the one really painted. It is one column wider on the left and one on the
  // right than the strip 2..5 minus its mirrored shift, so a caller must use it rather than the
  // strip it passed in.
  EXPECT_EQ(changed, (Rect{1, 0, 6, 1}));
  Bitmap expected(10, 1, surface::RgbColor(1, 1, 1));
  test::ReferenceCopy(expected, {6, 0, 1, 1}, source, {8, 0, 10, 1});
  // These two checks pin the reference copy itself: the first source column must appear at the
  // right end and the last at the left. Otherwise a reference flipped the wrong way could agree
  // with a wrong result.
  EXPECT_EQ(expected.PixelAt(5, 0), test::Tag(8, 0, true));
  EXPECT_EQ(expected.PixelAt(1, 0), test::Tag(9, 0, true));
  EXPECT_TRUE(BitmapsEqual(target, expected, "mirror-stretch-cut"));

  // This source rectangle starts beyond the 10-pixel picture, so nothing remains after cutting and
  // no pixel may change.
  Bitmap untouched(10, 1, surface::RgbColor(1, 1, 1));
  MirrorStretch(untouched, {2, 0, 5, 1}, source, false, true, {20, 0, 30, 1});
  EXPECT_EQ(untouched, Bitmap(10, 1, surface::RgbColor(1, 1, 1)));
}

TEST(BlendIntoTest, EveryBytePairAtSeveralWeights) {
  // Row = target byte, column = source byte; every pair of byte values once.
  Bitmap source(256, 256);
  Bitmap original(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Green in the target and blue in the source run backwards, so each channel meets the pairs
      // in its own arrangement and a mix-up of channels shows.
      original.SetPixel(
          x, y,
          surface::RgbColor(static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(255 - y),
                            static_cast<std::uint8_t>(y)));
      source.SetPixel(x, y,
                      surface::RgbColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x),
                                        static_cast<std::uint8_t>(255 - x)));
    }
  }
  for (int percent : {0, 1, 37, 50, 99, 100}) {
    SCOPED_TRACE(percent);
    // Blending overwrites its target, so every weight starts from a new copy.
    Bitmap target = original;
    BlendInto(target, source, percent);
    Bitmap expected(256, 256);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        auto mix = [&](int t, int s) {
          // Each share is divided and cut off separately before the sum, so up to one step can be
          // lost compared with rounding once. Weights 0 and 100 still return the target or source
          // byte exactly.
          return static_cast<std::uint8_t>(t * (100 - percent) / 100 + s * percent / 100);
        };
        const surface::Color t = original.PixelAt(x, y);
        const surface::Color s = source.PixelAt(x, y);
        expected.SetPixel(x, y,
                          surface::RgbColor(mix(surface::RedOf(t), surface::RedOf(s)),
                                            mix(surface::GreenOf(t), surface::GreenOf(s)),
                                            mix(surface::BlueOf(t), surface::BlueOf(s))));
      }
    }
    EXPECT_TRUE(BitmapsEqual(target, expected, "blend"));
  }
  Bitmap one(1, 1, surface::RgbColor(255, 1, 200));
  BlendInto(one, Bitmap(1, 1, surface::RgbColor(0, 1, 100)), 50);
  // At 50 percent, 255 and 0 give 127; 1 and 1 give 0 + 0 = 0, although both inputs agree; 200 and
  // 100 give 100 + 50 = 150.
  EXPECT_EQ(one.PixelAt(0, 0), surface::RgbColor(127, 0, 150));
}

// The slow reference: extended precision per pixel, halves to even.
Bitmap ReferenceRotation(const Bitmap& target, const Bitmap& source, int pivotX, int pivotY,
                         double angle) {
  // Starting from the target means that pixels whose lookup falls outside the picture keep the old
  // content.
  Bitmap out = target;
  const long double s = std::sin(static_cast<long double>(angle));
  const long double c = std::cos(static_cast<long double>(angle));
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      const long double dx = x - pivotX;
      const long double dy = y - pivotY;
      // The mapping runs backwards: for each output pixel it finds the source pixel, so the result
      // has no holes. llrint follows the current rounding mode, which by default is to nearest
      // with halves to even.
      const long long sx = std::llrint(dx * c - dy * s) + pivotX;
      const long long sy = std::llrint(dx * s + dy * c) + pivotY;
      if (sx >= 0 && sx < target.Width() && sy >= 0 && sy < target.Height()) {
        out.SetPixel(x, y, source.PixelAt(static_cast<int>(sx), static_cast<int>(sy)));
      }
    }
  }
  return out;
}

TEST(RotateIntoTest, MatchesTheExtendedPrecisionReference) {
  const Bitmap old = test::TaggedPicture(61, 47, false);
  const Bitmap picture = test::TaggedPicture(61, 47, true);
  // Four pivots lie one pixel outside the corners; the fifth is inside the picture, so offsets
  // from it take both signs.
  const surface::Point pivots[] = {{-1, -1}, {-1, 47}, {61, -1}, {61, 47}, {20, 30}};
  for (int p : {0, 4, 37, 50, 73, 96, 100}) {
    // Progress 100 gives angle 0 and progress 0 a quarter turn. The value is worked out in
    // extended precision and rounded to double once, at the end.
    const double angle = static_cast<double>((100 - p) * std::numbers::pi_v<long double> / 200);
    for (const surface::Point& pivot : pivots) {
      SCOPED_TRACE(::testing::Message() << "P " << p << " pivot " << pivot.x << "," << pivot.y);
      Bitmap target = old;
      RotateInto(target, picture, pivot.x, pivot.y, angle);
      EXPECT_TRUE(
          BitmapsEqual(target, ReferenceRotation(old, picture, pivot.x, pivot.y, angle), "rotate"));
    }
  }
}

// At screen sizes the rotation is held to the extended-precision reference as the small case
// is, on a sample of rows spread over the picture (the first and last rows included): a frame
// whose lookups drift, or round a product differently, shows in these rows.
TEST(RotateIntoTest, ScreenSizesMatchTheExtendedPrecisionReferenceOnSampledRows) {
  struct Row {
    int w, h;
    std::vector<int> progress;
    bool alsoComposed;  // RotateFrom as well (its runs are RotateInto's; once is enough at 4K)
  };
  // A row wider than the stretch stepped from one exact start is done in strips that end
  // inside stretches and stretches that end inside strips.
  for (const Row& row : {Row{1920, 1080, {1, 37, 73, 99}, true},
                         Row{3840, 2160, {13, 50, 99}, false}, Row{9000, 240, {3, 60, 99}, true}}) {
    const Bitmap old = test::TaggedPicture(row.w, row.h, false);
    const Bitmap picture = test::TaggedPicture(row.w, row.h, true);
    std::vector<int> rows;
    // Every 53rd row is sampled; the middle and last rows are added below because the steps need
    // not hit them. A height of 240 gives 0, 53, 106, 159 and 212, then 120 and 239.
    for (int y = 0; y < row.h; y += 53) rows.push_back(y);
    rows.push_back(row.h / 2);
    rows.push_back(row.h - 1);
    // The swings' pivots: one pixel outside each corner.
    const surface::Point pivots[] = {{-1, -1}, {-1, row.h}, {row.w, -1}, {row.w, row.h}};
    for (const int p : row.progress) {
      const double angle = static_cast<double>((100 - p) * std::numbers::pi_v<long double> / 200);
      const long double s = std::sin(static_cast<long double>(angle));
      const long double c = std::cos(static_cast<long double>(angle));
      for (const surface::Point& pivot : pivots) {
        SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " P " << p << " pivot "
                                          << pivot.x << "," << pivot.y);
        Bitmap target = old;
        RotateInto(target, picture, pivot.x, pivot.y, angle);
        Bitmap composed;
        if (row.alsoComposed) {
          // The filler colour makes a pixel that RotateFrom leaves unwritten stand out, since that
          // call must supply the old picture's pixels itself.
          composed = Bitmap(row.w, row.h, surface::RgbColor(9, 9, 9));
          RotateFrom(composed, old, picture, pivot.x, pivot.y, angle);
        }
        int mismatches = 0;
        // The formula is repeated here for the sampled rows alone; rotating whole frames in
        // extended precision would compute every row.
        for (const int y : rows) {
          for (int x = 0; x < row.w; ++x) {
            const long double dx = x - pivot.x;
            const long double dy = y - pivot.y;
            const long long sx = std::llrint(dx * c - dy * s) + pivot.x;
            const long long sy = std::llrint(dx * s + dy * c) + pivot.y;
            const bool inside = sx >= 0 && sx < row.w && sy >= 0 && sy < row.h;
            const surface::Color want =
                inside ? picture.PixelAt(static_cast<int>(sx), static_cast<int>(sy))
                       : old.PixelAt(x, y);
            if (target.PixelAt(x, y) != want ||
                (row.alsoComposed && composed.PixelAt(x, y) != want)) {
              // Just the first three wrong pixels are printed, but all are counted, and the
              // assertion after the loops reports the total.
              if (++mismatches <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << " should come from " << sx << ","
                              << sy;
              }
            }
          }
        }
        ASSERT_EQ(mismatches, 0);
      }
    }
  }
}

// The rotation as its header defines it, pixel by pixel in double precision with halves to
// even: the fast row runs and fixed-point steps must give exactly these pixels.
Bitmap DefinedRotation(const Bitmap& target, const Bitmap& source, int pivotX, int pivotY,
                       double angle) {
  Bitmap out = target;
  // Sine and cosine are computed in extended precision and then rounded to double. From there on
  // everything stays in double, so near a half this can differ from ReferenceRotation.
  const auto s = static_cast<double>(std::sin(static_cast<long double>(angle)));
  const auto c = static_cast<double>(std::cos(static_cast<long double>(angle)));
  for (int y = 0; y < source.Height(); ++y) {
    const double dy = y - pivotY;
    // The row's two products are rounded before they are combined with the column's. This order is
    // part of the definition, because another grouping can round a lookup to the neighbouring
    // pixel.
    const double dys = dy * s;
    const double dyc = dy * c;
    for (int x = 0; x < source.Width(); ++x) {
      const double dx = x - pivotX;
      const long long sx = std::llrint(dx * c - dys) + pivotX;
      const long long sy = std::llrint(dx * s + dyc) + pivotY;
      if (sx >= 0 && sx < target.Width() && sy >= 0 && sy < target.Height()) {
        out.SetPixel(x, y, source.PixelAt(static_cast<int>(sx), static_cast<int>(sy)));
      }
    }
  }
  return out;
}

TEST(RotateIntoTest, EveryFrameOfTheSwingsMatchesTheDefinition) {
  struct Row {
    const char* name;
    int w, h;
    std::vector<int> progress;
  };
  std::vector<int> all;
  for (int p = 0; p <= 100; ++p) all.push_back(p);
  const Row rows[] = {
      {"every progress value", 160, 100, all},
      {"rows wider than one fixed-point stretch", 5000, 3, {1, 37, 50, 99}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bitmap old = test::TaggedPicture(row.w, row.h, false);
    const Bitmap picture = test::TaggedPicture(row.w, row.h, true);
    // The last pivot lies inside the picture, so the rotation is also checked with pixels on all
    // sides of it.
    const surface::Point pivots[] = {
        {-1, -1}, {-1, row.h}, {row.w, -1}, {row.w, row.h}, {row.w / 3, row.h / 2}};
    for (int p : row.progress) {
      const double angle = static_cast<double>((100 - p) * std::numbers::pi_v<long double> / 200);
      for (const surface::Point& pivot : pivots) {
        SCOPED_TRACE(::testing::Message() << "P " << p << " pivot " << pivot.x << "," << pivot.y);
        const Bitmap expected = DefinedRotation(old, picture, pivot.x, pivot.y, angle);
        Bitmap target = old;
        RotateInto(target, picture, pivot.x, pivot.y, angle);
        ASSERT_TRUE(BitmapsEqual(target, expected, "rotate-defined"));
        // RotateFrom gets a target full of a foreign colour and must produce the same frame as
        // RotateInto on a copy of the old picture.
        Bitmap composed(row.w, row.h, surface::RgbColor(9, 9, 9));
        RotateFrom(composed, old, picture, pivot.x, pivot.y, angle);
        ASSERT_TRUE(BitmapsEqual(composed, expected, "rotate-from-defined"));
        // The same into a frame of the window system's 32-bit form.
        Bitmap wide(row.w, row.h, surface::PixelFormat::kBgrx32);
        RotateFrom(wide, old, picture, pivot.x, pivot.y, angle);
        ASSERT_TRUE(BitmapsEqual(wide, expected, "rotate-from-defined-32"));
      }
    }
  }
}

TEST(RotateIntoTest, LookupsNearHalvesAndOtherAnglesFollowTheDefinition) {
  // With a cosine or sine of about a half (a sixth of a turn) every other lookup lies within a
  // hair of a half, where the fixed-point steps cannot decide and the formula must; the other
  // angles lie outside the swings' quarter turn, in every quadrant.
  const Bitmap old = test::TaggedPicture(40, 30, false);
  const Bitmap picture = test::TaggedPicture(40, 30, true);
  for (double angle : {0.0, std::numbers::pi / 3, std::numbers::pi / 6, std::numbers::pi / 2,
                       std::numbers::pi, -std::numbers::pi / 3, 2.5, 4.0}) {
    // One pivot lies above the picture and one at its centre, so the offsets come with one sign or
    // with both. With a cosine of about a half, an offset of 5 lands next to 2.5, where a tiny
    // error decides between 2 and 3.
    for (const surface::Point pivot : {surface::Point{7, -3}, surface::Point{20, 15}}) {
      SCOPED_TRACE(::testing::Message() << "angle " << angle << " pivot " << pivot.x);
      Bitmap target = old;
      RotateInto(target, picture, pivot.x, pivot.y, angle);
      EXPECT_TRUE(BitmapsEqual(target, DefinedRotation(old, picture, pivot.x, pivot.y, angle),
                               "rotate-special"));
    }
  }
}

TEST(BlendFromTest, EqualsBlendingIntoACopyOfTheOldPicture) {
  const Bitmap old = test::TaggedPicture(37, 11, false);
  const Bitmap picture = test::TaggedPicture(37, 11, true);
  for (int percent : {0, 1, 33, 50, 99, 100}) {
    SCOPED_TRACE(percent);
    Bitmap expected = old;
    BlendInto(expected, picture, percent);
    // The target's earlier content must not enter the result, so it is filled with a colour
    // unrelated to either picture.
    Bitmap target(37, 11, surface::RgbColor(9, 9, 9));
    BlendFrom(target, old, picture, percent);
    EXPECT_TRUE(BitmapsEqual(target, expected, "blend-from"));
  }
}

TEST(RotateIntoTest, AngleZeroCopiesAndQuarterTurnFromTheCornerLeavesTheTarget) {
  const Bitmap old = test::TaggedPicture(30, 20, false);
  const Bitmap picture = test::TaggedPicture(30, 20, true);
  Bitmap target = old;
  // With sine 0 and cosine 1 every pixel looks itself up, so the odd pivot must make no
  // difference.
  RotateInto(target, picture, 7, -3, 0.0);
  EXPECT_TRUE(BitmapsEqual(target, picture, "rotate-zero"));
  target = old;
  // Seen from (-1, -1) all offsets are at least 1. A quarter turn gives a source column of -dy -
  // 1, at most -2, so every lookup misses the picture and the target stays as it was.
  RotateInto(target, picture, -1, -1, std::numbers::pi / 2);
  EXPECT_TRUE(BitmapsEqual(target, old, "rotate-quarter"));
}

}  // namespace
}  // namespace lanternslide::transitions
