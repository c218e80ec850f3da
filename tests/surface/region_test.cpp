#include "surface/region.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace lanternslide::surface {
namespace {

// A slow pixel set over a fixed window, the reference the banded region is checked against.
constexpr Rect kWindow{-12, -12, 72, 72};

class PixelSet {
 public:
  PixelSet() : bits_(static_cast<std::size_t>(kWindow.Width() * kWindow.Height()), false) {}
  void AddRect(Rect r) {
    r = r.Normalized();
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) Set(x, y, true);
    }
  }
  bool Get(int x, int y) const { return bits_[Index(x, y)]; }
  void Set(int x, int y, bool v) { bits_[Index(x, y)] = v; }

 private:
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>((y - kWindow.top) * kWindow.Width() + (x - kWindow.left));
  }
  std::vector<bool> bits_;
};

::testing::AssertionResult SamePixels(const Region& region,
                                      const std::function<bool(int, int)>& expected) {
  if (!region.IsValid()) return ::testing::AssertionFailure() << "region breaks its invariants";
  for (int y = kWindow.top; y < kWindow.bottom; ++y) {
    for (int x = kWindow.left; x < kWindow.right; ++x) {
      if (region.Contains(x, y) != expected(x, y)) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << (expected(x, y) ? "missing" : "extra");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<Rect> RandomRects(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> coord(-10, 70);
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    rects.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});  // often reversed
  }
  return rects;
}

TEST(RegionTest, RectangleWithSwappedEdgesIsNormalisedAndEmptyWithoutWidth) {
  EXPECT_EQ(Region::FromRect({10, 20, 2, 5}), Region::FromRect({2, 5, 10, 20}));
  EXPECT_TRUE(Region::FromRect({3, 0, 3, 10}).IsEmpty());
  EXPECT_TRUE(Region::FromRect({0, 4, 10, 4}).IsEmpty());
  const Region r = Region::FromRect({2, 5, 10, 20});
  EXPECT_EQ(r.Bounds(), (Rect{2, 5, 10, 20}));
  EXPECT_TRUE(r.Contains(2, 5));
  EXPECT_TRUE(r.Contains(9, 19));
  EXPECT_FALSE(r.Contains(10, 19));
  EXPECT_FALSE(r.Contains(9, 20));
}

TEST(RegionTest, BuilderMatchesPixelUnionOfManyRectangles) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Rect> rects = RandomRects(rng, 1 + round * 3);
    PixelSet expected;
    RegionBuilder builder;
    Region chained;
    for (const Rect& r : rects) {
      expected.AddRect(r);
      builder.AddRect(r);
      chained = Union(chained, Region::FromRect(r));
    }
    const Region built = builder.Build();
    EXPECT_TRUE(SamePixels(built, [&](int x, int y) { return expected.Get(x, y); }));
    // The banded form is canonical: the sweep and a chain of unions give equal regions.
    EXPECT_EQ(built, chained);
  }
}

TEST(RegionTest, BuilderMatchesChainedUnionsWhateverTheSpreadOfEdges) {
  // The builder sorts close edges by counting and far-flung ones by comparison; both must give
  // the canonical region. Rectangles sharing a top edge arrive out of left order.
  struct Row {
    const char* name;
    int scale;
  };
  const Row rows[] = {{"edges within a few hundred pixels", 1},
                      {"edges millions of pixels apart", 100000}};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(-10, 70);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < 10; ++round) {
      RegionBuilder builder;
      Region chained;
      for (int i = 0; i < 40; ++i) {
        const int top = coord(rng) / 8 * row.scale;
        const Rect r{coord(rng) * row.scale, top, coord(rng) * row.scale,
                     top + (1 + coord(rng) % 5) * row.scale};
        builder.AddRect(r);
        chained = Union(chained, Region::FromRect(r));
      }
      EXPECT_EQ(builder.Build(), chained);
    }
  }
}

TEST(RegionTest, BuilderOfManyTallRectanglesJoinsItsPiecesIntoTheCanonicalRegion) {
  // Hundreds of rectangles each active over thousands of rows are swept in horizontal pieces;
  // the join must give the region a single sweep gives: bands that continue over a cut are
  // one band, and every row holds the union's spans.
  struct Row {
    const char* name;
    bool jagged;  // columns ending at random rows, or all of one height (a single rectangle)
  };
  const Row rows[] = {{"a comb of columns with jagged ends", true},
                      {"touching columns of one height", false}};
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> end(100, 3000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RegionBuilder builder;
    Region chained;
    for (int x = 0; x < 3000; x += 5) {
      const Rect r{x, row.jagged ? end(rng) % 97 : 0, x + (row.jagged ? 3 + x % 5 : 5),
                   row.jagged ? end(rng) : 3001};
      builder.AddRect(r);
      chained = Union(chained, Region::FromRect(r));
    }
    const Region built = builder.Build();
    EXPECT_TRUE(built.IsValid());
    EXPECT_EQ(built, chained);
    if (!row.jagged) {
      EXPECT_EQ(built, Region::FromRect({0, 0, 3000, 3001}));
      EXPECT_EQ(built.Bands().size(), 1u);
    }
  }
}

TEST(RegionTest, SetOperationsMatchPixelwiseLogic) {
  struct Op {
    const char* name;
    Region (*apply)(const Region&, const Region&);
    bool (*expected)(bool, bool);
  };
  const Op ops[] = {
      {"union", &Union, [](bool a, bool b) { return a || b; }},
      {"intersection", &Intersection, [](bool a, bool b) { return a && b; }},
      {"symmetric difference", &SymmetricDifference, [](bool a, bool b) { return a != b; }},
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 15; ++round) {
    PixelSet pa;
    PixelSet pb;
    RegionBuilder ba;
    RegionBuilder bb;
    for (const Rect& r : RandomRects(rng, 1 + round)) {
      pa.AddRect(r);
      ba.AddRect(r);
    }
    for (const Rect& r : RandomRects(rng, 1 + round / 2)) {
      pb.AddRect(r);
      bb.AddRect(r);
    }
    const Region a = ba.Build();
    const Region b = bb.Build();
    for (const Op& op : ops) {
      SCOPED_TRACE(::testing::Message() << op.name << " round " << round);
      EXPECT_TRUE(SamePixels(
          op.apply(a, b), [&](int x, int y) { return op.expected(pa.Get(x, y), pb.Get(x, y)); }));
    }
  }
}

// Random rectangles (often reversed or empty), and lattices whose rows repeat in few kinds,
// against the pixel sets of the two unions.
TEST(RegionTest, IntersectionOfRectangleUnionsMatchesPixelwiseLogic) {
  std::mt19937 rng(23);
  std::vector<std::pair<std::vector<Rect>, std::vector<Rect>>> cases;
  for (int round = 0; round < 40; ++round) {
    cases.emplace_back(RandomRects(rng, 1 + round / 2), RandomRects(rng, 1 + round % 7));
  }
  std::vector<Rect> rows, columns;
  for (int y = -5; y < 70; y += 10) rows.push_back({-8, y, 66, y + 5});
  for (int x = 0; x < 60; x += 10) columns.push_back({x, -3, x + 5, 64});
  cases.emplace_back(rows, columns);
  cases.emplace_back(rows, rows);
  cases.emplace_back(rows, std::vector<Rect>{});
  for (const auto& [a, b] : cases) {
    PixelSet inA, inB;
    for (const Rect& r : a) inA.AddRect(r);
    for (const Rect& r : b) inB.AddRect(r);
    EXPECT_TRUE(SamePixels(IntersectRectUnions(a, b),
                           [&](int x, int y) { return inA.Get(x, y) && inB.Get(x, y); }))
        << a.size() << " and " << b.size() << " rectangles";
  }
}

TEST(RegionTest, OperationsWithAnEmptyRegion) {
  const Region a = Region::FromRect({0, 0, 10, 10});
  const Region empty;
  EXPECT_EQ(Union(a, empty), a);
  EXPECT_EQ(SymmetricDifference(empty, a), a);
  EXPECT_TRUE(Intersection(a, empty).IsEmpty());
  EXPECT_TRUE(SymmetricDifference(a, a).IsEmpty());
  EXPECT_EQ(empty.Bounds(), (Rect{}));
}

TEST(RegionTest, TouchingRowsWithEqualSpansFormOneBand) {
  RegionBuilder builder;
  builder.AddRect({0, 0, 10, 5});
  builder.AddRect({0, 5, 10, 9});
  builder.AddRect({10, 0, 20, 9});  // touches on the right: one span
  const Region r = builder.Build();
  ASSERT_EQ(r.Bands().size(), 1u);
  EXPECT_EQ(r.Bands()[0].top, 0);
  EXPECT_EQ(r.Bands()[0].bottom, 9);
  ASSERT_EQ(r.SpansOf(r.Bands()[0]).size(), 1u);
  EXPECT_EQ(r.SpansOf(r.Bands()[0])[0], (Span{0, 20}));
}

// Whether a pixel centre lies inside the rounded rectangle, with a margin so that pixels on the
// border (whose exact choice is free) are not judged.
enum class Inside { kYes, kNo, kBorder };
Inside RoundRectTruth(Rect r, double ew, double eh, int x, int y) {
  const double px = x + 0.5;
  const double py = y + 0.5;
  const double a = ew / 2;
  const double b = eh / 2;
  const double cx = std::clamp(px, r.left + a, r.right - a);
  const double cy = std::clamp(py, r.top + b, r.bottom - b);
  const double nx = (px - cx) / a;
  const double ny = (py - cy) / b;
  const double d = std::sqrt(nx * nx + ny * ny);
  const bool inBox = px > r.left && px < r.right && py > r.top && py < r.bottom;
  if (!inBox)
    return (px < r.left - 0.6 || px > r.right + 0.6 || py < r.top - 0.6 || py > r.bottom + 0.6)
               ? Inside::kNo
               : Inside::kBorder;
  if (d < 0.97) return Inside::kYes;
  if (d > 1.03) return Inside::kNo;
  return Inside::kBorder;
}

TEST(RegionTest, RoundedRectangleFollowsItsCornerEllipses) {
  struct Row {
    const char* name;
    Rect r;
    int ew, eh;
    double cutW, cutH;  // the ellipse after cutting to the rectangle
  };
  const Row rows[] = {
      {"small corners", {0, 0, 60, 40}, 20, 10, 20, 10},
      {"ellipse height cut to the rectangle", {-5, 2, 55, 50}, 30, 400, 30, 48},
      {"both cut: an ellipse", {0, 0, 50, 30}, 500, 500, 50, 30},
      {"reversed edges", {60, 40, 0, 0}, 20, 10, 20, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Region region = Region::FromRoundRect(row.r, row.ew, row.eh);
    ASSERT_TRUE(region.IsValid());
    const Rect n = row.r.Normalized();
    int judged = 0;
    for (int y = kWindow.top; y < kWindow.bottom; ++y) {
      for (int x = kWindow.left; x < kWindow.right; ++x) {
        const Inside truth = RoundRectTruth(n, row.cutW, row.cutH, x, y);
        if (truth == Inside::kBorder) continue;
        ++judged;
        ASSERT_EQ(region.Contains(x, y), truth == Inside::kYes) << x << ", " << y;
      }
    }
    EXPECT_GT(judged, 2000);
  }
  EXPECT_EQ(Region::FromRoundRect({0, 0, 10, 10}, 0, 0), Region::FromRect({0, 0, 10, 10}));
}

TEST(RegionTest, PolygonUsesNonZeroWinding) {
  // A five-pointed star drawn in one stroke: its centre is wound twice, so non-zero winding
  // fills it where even-odd would leave a hole.
  const Point star[] = {{30, 0}, {48, 56}, {0, 21}, {60, 21}, {12, 56}};
  const Region r = Region::FromPolygon(star);
  ASSERT_TRUE(r.IsValid());
  EXPECT_TRUE(r.Contains(30, 30));  // the doubly wound centre
  EXPECT_TRUE(r.Contains(30, 8));   // the top point
  EXPECT_FALSE(r.Contains(5, 50));
  EXPECT_FALSE(r.Contains(30, 55));  // between the two lower points
}

TEST(RegionTest, TriangleHoldsThePixelCentresInside) {
  const Point tri[] = {{0, 0}, {40, 0}, {0, 20}};
  const Region r = Region::FromPolygon(tri);
  ASSERT_TRUE(r.IsValid());
  for (int y = -2; y < 24; ++y) {
    for (int x = -2; x < 44; ++x) {
      // Inside when x/40 + y/20 < 1 at the pixel centre, judged away from the slanted edge.
      const double s = (x + 0.5) / 40 + (y + 0.5) / 20;
      const bool inside = x >= 0 && y >= 0 && s < 1;
      if (std::abs(s - 1) < 0.03) continue;
      EXPECT_EQ(r.Contains(x, y), inside) << x << ", " << y;
    }
  }
  const Point flat[] = {{0, 5}, {10, 5}, {20, 5}};
  EXPECT_TRUE(Region::FromPolygon(flat).IsEmpty());
}

}  // namespace
}  // namespace lanternslide::surface
