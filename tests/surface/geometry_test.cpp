/*
 * Checks the integer geometry with tables of cases: scaling by a fraction with rounding, the
 * overlap of two rectangles, and rectangles with reversed edges. Each table row carries a name
 * that SCOPED_TRACE adds to a failure, so the failing case can be told apart.
 */
#include "surface/geometry.h"

#include <climits>

#include <gtest/gtest.h>

namespace lanternslide::surface {
namespace {

TEST(MulDivTest, RoundsHalvesAwayFromZeroAndAnswersMinusOneForZeroDivisor) {
  struct Row {
    const char* name;
    int a, b, c, expected;
  };
  // The 64-bit row needs a wide product: 2000000000 * 3 = 6000000000 does not fit in a 32-bit int,
  // though the quotient 1500000000 does.
  const Row rows[] = {
      {"exact", 1000, 37, 100, 370},
      {"rounds down below a half", 10, 1, 3, 3},  // 3.33
      {"rounds up above a half", 20, 1, 3, 7},    // 6.67
      {"half goes up", 5, 1, 2, 3},               // 2.5
      {"negative half goes down", -5, 1, 2, -3},  // -2.5
      {"negative divisor half", 5, 1, -2, -3},    // -2.5
      {"both negative", -5, -1, 2, 3},            // 2.5
      {"py of the 1000 by 700 frame", 370, 700, 1000, 259},
      {"L of the 1000 wide frame", 1000, 4, 90, 44},  // 44.4
      {"L of the 800 high frame", 800, 4, 90, 36},    // 35.6
      {"64-bit intermediate", 2000000000, 3, 4, 1500000000},
      {"zero divisor", 7, 3, 0, -1},
      {"zero divisor with zero", 0, 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MulDiv(row.a, row.b, row.c), row.expected);
  }
}

TEST(IntersectTest, OverlapOrTheZeroRectangle) {
  struct Row {
    const char* name;
    Rect a, b, expected;
  };
  const Row rows[] = {
      {"overlap", {0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}},
      {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {"touching edges hold no pixel", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},
      {"apart", {0, 0, 10, 10}, {30, 30, 40, 40}, {0, 0, 0, 0}},
      {"negative coordinates", {-20, -20, 5, 5}, {0, 0, 100, 100}, {0, 0, 5, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Intersect(row.a, row.b), row.expected);
    // Swapping the arguments must not change the result.
    EXPECT_EQ(Intersect(row.b, row.a), row.expected);
  }
}

TEST(RectTest, NormalizedSwapsReversedEdges) {
  // Each axis is swapped on its own: 10 and 2 become left 2 and right 10, 8 and 3 become top 3 and
  // bottom 8.
  EXPECT_EQ((Rect{10, 8, 2, 3}.Normalized()), (Rect{2, 3, 10, 8}));
  // Zero width alone makes a rectangle empty, whatever its height.
  EXPECT_TRUE((Rect{5, 0, 5, 9}.IsEmpty()));
  EXPECT_TRUE((Rect{10, 0, 2, 9}.IsEmpty()));  // reversed until normalised
}

}  // namespace
}  // namespace lanternslide::surface
