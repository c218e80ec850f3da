#include "surface/raster.h"

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lanternslide::surface {
namespace {

using lanternslide::testing::BitmapsEqual;

// Each source pixel carries its own coordinates, so a copied pixel tells where it came from.
Color Tag(int x, int y) {
  return RgbColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x80);
}

Bitmap TaggedBitmap(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Tag(x, y));
  }
  return b;
}

constexpr Color kBackground = RgbColor(1, 2, 3);

// A target of either pixel form filled with `fill`. A 32-bit one is a view into a window-like
// image with rows wider than the bitmap and a row above and below it, so that a write beside
// the bitmap shows (Untouched).
struct Target final : PixelMemory {
  static constexpr std::uint8_t kUntouched = 0xA5;
  Target(PixelFormat format, int width, int height, Color fill) : w(width), h(height) {
    if (format == PixelFormat::kBgr24) {
      bitmap = Bitmap(w, h, fill);
      return;
    }
    stride = (static_cast<std::size_t>(w) + 3) * 4;
    bytes.assign(stride * (static_cast<std::size_t>(h) + 2), kUntouched);
    bitmap = Bitmap::View(w, h, stride, format, bytes.data() + stride + 4, nullptr);
    FillRect(bitmap, bitmap.Bounds(), fill);
  }
  // Whether every byte of the image outside the bitmap is as it was.
  bool Untouched() const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t row = i / stride;
      const std::size_t column = i % stride / 4;
      const bool inside = row >= 1 && row <= static_cast<std::size_t>(h) && column >= 1 &&
                          column <= static_cast<std::size_t>(w);
      if (!inside && bytes[i] != kUntouched) return false;
    }
    return true;
  }
  int w;
  int h;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bytes;
  Bitmap bitmap;
};

constexpr PixelFormat kForms[] = {PixelFormat::kBgr24, PixelFormat::kBgrx32};

const char* FormName(PixelFormat format) {
  return format == PixelFormat::kBgr24 ? "24-bit target" : "32-bit target";
}

// The source column each target column of row 0 shows, or -1 where it kept the background.
std::vector<int> SourceColumns(const Bitmap& target) {
  std::vector<int> out;
  for (int x = 0; x < target.Width(); ++x) {
    const Color c = target.PixelAt(x, 0);
    out.push_back(c == kBackground ? -1 : RedOf(c));
  }
  return out;
}

TEST(StretchCopyTest, KnownColumnMappings) {
  // Destination pixel i samples the source at the centre of its own pixel: floor((i + 1/2) *
  // sourceWidth / |destWidth|), counted from the origin; mirrored copies run from origin - 1
  // toward the left.
  struct Row {
    const char* name;
    int sourceLeft, sourceRight;  // source columns of a 8-wide tagged picture
    int destOrigin, destExtent;   // along x, on an 8-wide target
    std::vector<int> expected;    // source column per target column, -1 untouched
  };
  const Row rows[] = {
      {"identity", 0, 4, 0, 4, {0, 1, 2, 3, -1, -1, -1, -1}},
      {"shifted identity", 2, 6, 3, 4, {-1, -1, -1, 2, 3, 4, 5, -1}},
      {"magnify 2 to 5", 0, 2, 0, 5, {0, 0, 1, 1, 1, -1, -1, -1}},
      {"magnify 3 to 7", 0, 3, 1, 7, {-1, 0, 0, 1, 1, 1, 2, 2}},
      {"shrink 5 to 2", 0, 5, 0, 2, {1, 3, -1, -1, -1, -1, -1, -1}},
      {"shrink from an offset", 2, 6, 0, 2, {3, 5, -1, -1, -1, -1, -1, -1}},
      {"mirror 4 to -4 from origin 4", 0, 4, 4, -4, {3, 2, 1, 0, -1, -1, -1, -1}},
      {"mirror 3 to -4 from origin 6", 0, 3, 6, -4, {-1, -1, 2, 1, 1, 0, -1, -1}},
      {"mirror cut at the left edge", 0, 4, 2, -4, {1, 0, -1, -1, -1, -1, -1, -1}},
      {"destination cut at the left edge", 0, 6, -2, 6, {2, 3, 4, 5, -1, -1, -1, -1}},
      {"destination cut at the right edge", 0, 4, 6, 4, {-1, -1, -1, -1, -1, -1, 0, 1}},
      {"source past the picture's edge", 4, 12, 0, 8, {4, 5, 6, 7, -1, -1, -1, -1}},
      {"source with reversed edges", 4, 0, 0, 4, {0, 1, 2, 3, -1, -1, -1, -1}},
      {"zero-width source", 3, 3, 0, 8, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"zero-width destination", 0, 4, 2, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  const Bitmap source = TaggedBitmap(8, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bitmap target(8, 1, kBackground);
    StretchCopy(target, {row.destOrigin, 0, row.destOrigin + row.destExtent, 1}, source,
                {row.sourceLeft, 0, row.sourceRight, 1});
    EXPECT_EQ(SourceColumns(target), row.expected);
  }
}

TEST(StretchCopyTest, MirrorsRowsAndColumnsIndependently) {
  const Bitmap source = TaggedBitmap(4, 3);
  struct Row {
    const char* name;
    Rect dest;
    bool flipX, flipY;
  };
  const Row rows[] = {
      {"plain", {1, 1, 5, 4}, false, false},
      {"left-right", {5, 1, 1, 4}, true, false},
      {"top-bottom", {1, 4, 5, 1}, false, true},
      {"both", {5, 4, 1, 1}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bitmap target(6, 5, kBackground);
    StretchCopy(target, row.dest, source, {0, 0, 4, 3});
    Bitmap expected(6, 5, kBackground);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        expected.SetPixel(1 + (row.flipX ? 3 - x : x), 1 + (row.flipY ? 2 - y : y), Tag(x, y));
      }
    }
    EXPECT_TRUE(BitmapsEqual(target, expected, std::string("stretch-mirror-") + row.name));
  }
}

TEST(StretchCopyTest, MagnifiedRowsRepeatTheirSourceRow) {
  const Bitmap source = TaggedBitmap(3, 2);
  Bitmap target(9, 6, kBackground);
  StretchCopy(target, {0, 0, 9, 6}, source, {0, 0, 3, 2});
  Bitmap expected(9, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) expected.SetPixel(x, y, Tag(x / 3, y / 3));
  }
  EXPECT_TRUE(BitmapsEqual(target, expected, "stretch-magnify-3"));
}

// A ring: the frame minus its inside, and a pixel-by-pixel reference for drawing through it.
Region Ring() {
  return SymmetricDifference(Region::FromRect({1, 1, 9, 7}), Region::FromRect({3, 3, 7, 5}));
}

TEST(ClipTest, EveryOperationDrawsOnlyInsideTheRegion) {
  const Region clip = Ring();
  const Bitmap picture = TaggedBitmap(10, 8);
  struct Row {
    const char* name;
    void (*draw)(Bitmap&, const Bitmap&, const Region*);
    Color (*expectedAt)(int x, int y);  // what the drawing puts at (x, y) without a clip
  };
  const Row rows[] = {
      {"fill",
       [](Bitmap& t, const Bitmap&, const Region* c) {
         FillRect(t, {0, 0, 10, 8}, RgbColor(9, 9, 9), c);
       },
       [](int, int) { return RgbColor(9, 9, 9); }},
      {"draw at a point",
       [](Bitmap& t, const Bitmap& p, const Region* c) {
         DrawBitmap(t, p, {0, 0}, c);
       },
       [](int x, int y) { return Tag(x, y); }},
      {"stretch",
       [](Bitmap& t, const Bitmap& p, const Region* c) {
         StretchCopy(t, {0, 0, 10, 8}, p, {0, 0, 5, 4}, c);
       },
       [](int x, int y) { return Tag(x / 2, y / 2); }},
  };
  for (const PixelFormat form : kForms) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.name << ", " << FormName(form));
      Target target(form, 10, 8, kBackground);
      row.draw(target.bitmap, picture, &clip);
      Bitmap expected(10, 8, kBackground);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
          if (clip.Contains(x, y)) expected.SetPixel(x, y, row.expectedAt(x, y));
        }
      }
      EXPECT_TRUE(BitmapsEqual(target.bitmap, expected, std::string("clip-") + row.name));
      EXPECT_TRUE(target.Untouched());
    }
  }
}

// Draws with `draw` on a target of each form and expects `expected` there, and nothing written
// outside the target.
template <class Draw>
void ExpectInEveryForm(const Bitmap& expected, const std::string& name, Draw draw) {
  for (const PixelFormat form : kForms) {
    SCOPED_TRACE(FormName(form));
    Target target(form, expected.Width(), expected.Height(), kBackground);
    draw(target.bitmap);
    EXPECT_TRUE(BitmapsEqual(target.bitmap, expected, name));
    EXPECT_TRUE(target.Untouched());
  }
}

// The picture outside a region: each pixel carries its coordinates, as TaggedBitmap's do, with a
// blue of its own.
Bitmap OldPicture(int w, int h) {
  Bitmap picture(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      picture.SetPixel(x, y,
                       RgbColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                static_cast<std::uint8_t>(0x40 | (x >> 8))));
  }
  return picture;
}

TEST(ComposeThroughRegionTest, EqualsTheOldPictureThenTheNewOneThroughTheRegion) {
  // Regions of a few wide spans, of a few narrow ones (drawn span by span, each run of pixels
  // written in whole vectors that the next run overwrites, up to the row's last pixels), and of
  // many narrow ones (which take the byte-mask path), in bands that alternate between the kinds,
  // reaching past every edge.
  std::mt19937 rng(5);
  const int w = 97;
  const int h = 41;
  const Bitmap inside = TaggedBitmap(w, h);
  const Bitmap outside = OldPicture(w, h);
  struct Row {
    const char* name;
    int count;
    int maxWidth;
  };
  const Row rows[] = {{"a few wide rectangles", 6, 60},
                      {"a few narrow rectangles", 12, 5},
                      {"many narrow rectangles", 120, 3},
                      {"both kinds", 60, 40},
                      {"nothing", 0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < 5; ++round) {
      std::uniform_int_distribution<int> x(-5, w + 5);
      std::uniform_int_distribution<int> y(-5, h + 5);
      std::uniform_int_distribution<int> size(1, row.maxWidth);
      RegionBuilder builder;
      for (int i = 0; i < row.count; ++i) {
        const int left = x(rng);
        const int top = y(rng);
        builder.AddRect({left, top, left + size(rng), top + 1 + size(rng) % 7});
      }
      const Region region = builder.Build();
      Bitmap expected = outside;
      DrawBitmap(expected, inside, {0, 0}, &region);
      ExpectInEveryForm(expected, "compose-through-region", [&](Bitmap& target) {
        ComposeThroughRegion(target, outside, inside, region);
      });
    }
  }
}

TEST(ComposeThroughShapesTest, EqualsComposingThroughTheirUnion) {
  // A frame large enough that its rows are cut into parts, each of which unites the shapes over
  // its own rows: tall bars with ragged ends that cross every cut, short bars between the cuts,
  // and a few wide rectangles, some reaching past the frame.
  std::mt19937 rng(11);
  const int w = 640;
  const int h = 360;
  const Bitmap inside = TaggedBitmap(w, h);
  const Bitmap outside = OldPicture(w, h);
  std::uniform_int_distribution<int> end(-20, h + 20);
  std::uniform_int_distribution<int> barLength(1, 12);
  std::uniform_int_distribution<int> x(-30, w + 30);
  RegionBuilder shapes;
  for (int left = 0; left < w; left += 5) {
    shapes.AddRect({left, end(rng), left + 5, h + 5});
    const int top = end(rng);
    shapes.AddRect({left + 2, top, left + 4, top + barLength(rng)});
  }
  for (int i = 0; i < 8; ++i) {
    const int left = x(rng);
    const int top = end(rng);
    shapes.AddRect({left, top, left + 150, top + 40});
  }
  const Region united = RegionBuilder(shapes).Build();
  Bitmap expected = outside;
  DrawBitmap(expected, inside, {0, 0}, &united);
  ExpectInEveryForm(expected, "compose-through-shapes",
                    [&](Bitmap& target) { ComposeThroughShapes(target, outside, inside, shapes); });
}

TEST(StretchCopiesTest, EqualMakingTheCopiesOneAfterTheOther) {
  // Large enough that the rows are cut into parts. Each row takes its part of every copy in
  // turn; copies over the same pixels must still come out as if made one after the other, also
  // where a magnified copy repeats its row above (below the end of a copy over it).
  const int w = 640;
  const int h = 360;
  const Bitmap source = TaggedBitmap(w, h);
  struct Row {
    const char* name;
    std::vector<StretchRects> copies;
  };
  const Row rows[] = {
      {"halves squeezed apart",
       {{{0, 0, 101, h}, {0, 0, w / 2 + 1, h}}, {{w - 101, 0, w, h}, {w / 2, 0, w, h}}}},
      {"quarters, magnified and mirrored",
       {{{0, 0, 300, 170}, {0, 0, 80, 40}},
        {{640, 0, 330, 170}, {0, 0, 80, 40}},
        {{0, 190, 300, 360}, {100, 60, 180, 100}},
        {{330, 360, 640, 190}, {100, 60, 180, 100}}}},
      {"reaching past the target",
       {{{-50, -20, 200, 400}, {0, 0, w, h}}, {{600, 300, 700, 380}, {0, 0, 9, 9}}}},
      {"overlapping copies in place",
       {{{0, 0, w, 90}, {0, 0, w, 90}},
        {{0, 0, 160, h}, {0, 0, 160, h}},
        {{0, 270, w, h}, {0, 270, w, h}},
        {{480, 0, w, h}, {480, 0, w, h}}}},
      {"overlapping magnifications",
       {{{0, 0, 400, 300}, {0, 0, 30, 20}}, {{200, 50, 640, 200}, {300, 200, 307, 205}}}},
  };
  for (const PixelFormat form : kForms) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.name << ", " << FormName(form));
      Target expected(form, w, h, kBackground);
      for (const StretchRects& c : row.copies)
        StretchCopy(expected.bitmap, c.dest, source, c.source);
      Target target(form, w, h, kBackground);
      StretchCopies(target.bitmap, source, row.copies);
      EXPECT_TRUE(BitmapsEqual(target.bitmap, expected.bitmap, "stretch-copies"));
      EXPECT_TRUE(target.Untouched());
    }
  }
}

TEST(StretchCopyTest, WideRowsAtManyScalesMatchTheSamplingFormula) {
  // Rows wide enough that whole groups of pixels are sampled together, at scales from a strong
  // squeeze to a strong magnification, mirrored or not, against the formula itself.
  constexpr int kW = 230;
  constexpr int kH = 3;
  Bitmap source(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x)
      source.SetPixel(x, y,
                      RgbColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8),
                               static_cast<std::uint8_t>(0x80 | y)));
  }
  struct Row {
    const char* name;
    Rect dest;
    Rect sourceRect;
  };
  const Row rows[] = {
      {"squeeze by five", {0, 0, 46, kH}, {0, 0, kW, kH}},
      {"squeeze by three", {3, 0, 80, kH}, {0, 0, kW, kH}},
      {"squeeze by two", {0, 0, 115, kH}, {0, 0, kW, kH}},
      {"squeeze by five thirds", {0, 0, 138, kH}, {0, 0, kW, kH}},
      {"squeeze by four thirds", {2, 0, 174, kH}, {0, 0, kW, kH}},
      {"squeeze a little", {1, 0, 200, kH}, {0, 0, kW, kH}},
      {"magnify a little", {0, 0, kW, kH}, {10, 0, 200, kH}},
      {"magnify by three", {-5, 0, kW + 5, kH}, {50, 0, 130, kH}},
      {"mirrored squeeze", {kW, 0, 30, kH}, {0, 0, kW, kH}},
      {"to the source's last column", {0, 0, kW, kH}, {100, 0, kW, kH}},
      {"mirrored at the same size", {kW, 0, 0, kH}, {0, 0, kW, kH}},
      {"mirrored magnification", {kW - 3, 0, 7, kH}, {20, 0, 90, kH}},
      {"magnify the last five columns", {0, 0, kW, kH}, {kW - 5, 0, kW, kH}},
  };
  for (const Row& row : rows) {
    for (const PixelFormat form : kForms) {
      SCOPED_TRACE(::testing::Message() << row.name << ", " << FormName(form));
      Target drawn(form, kW, kH, kBackground);
      Bitmap& target = drawn.bitmap;
      StretchCopy(target, row.dest, source, row.sourceRect);
      EXPECT_TRUE(drawn.Untouched());
      Bitmap expected(kW, kH, kBackground);
      const long long dw = row.dest.right - row.dest.left;
      const long long n = dw < 0 ? -dw : dw;
      const long long sw = row.sourceRect.Width();
      for (int y = 0; y < kH; ++y) {
        for (long long i = 0; i < n; ++i) {
          const long long x = dw > 0 ? row.dest.left + i : row.dest.left - 1 - i;
          const long long sx = row.sourceRect.left + ((((2 * i + 1) * sw) << 16) / (2 * n) >> 16);
          if (x < 0 || x >= kW || sx < 0 || sx >= kW) continue;
          expected.SetPixel(static_cast<int>(x), y, source.PixelAt(static_cast<int>(sx), y));
        }
      }
      EXPECT_TRUE(BitmapsEqual(target, expected, "stretch-wide"));
    }
  }
}

TEST(StretchCopyAreaTest, IsExactlyThePixelsTheCopyWrites) {
  const Bitmap source = TaggedBitmap(12, 9);
  struct Row {
    const char* name;
    Rect dest;
    Rect sourceRect;
  };
  const Row rows[] = {
      {"squeeze inside", {2, 1, 8, 6}, {0, 0, 12, 9}},
      {"magnify past every edge", {-7, -4, 19, 15}, {3, 2, 6, 5}},
      {"mirrored both ways", {11, 8, 1, 2}, {0, 0, 12, 9}},
      {"source past the picture", {0, 0, 20, 9}, {6, 0, 18, 9}},
      {"source wholly outside", {0, 0, 10, 9}, {20, 0, 30, 9}},
      {"destination wholly outside", {15, 0, 25, 9}, {0, 0, 12, 9}},
      {"no width", {3, 0, 3, 9}, {0, 0, 12, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bitmap target(14, 10, kBackground);
    StretchCopy(target, row.dest, source, row.sourceRect);
    const Rect area = StretchCopyArea(target, row.dest, source, row.sourceRect);
    for (int y = 0; y < target.Height(); ++y) {
      for (int x = 0; x < target.Width(); ++x) {
        const bool inArea = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        ASSERT_EQ(inArea, target.PixelAt(x, y) != kBackground) << x << ", " << y;
      }
    }
  }
}

TEST(DrawBitmapTest, CutsAtEveryEdge) {
  const Bitmap picture = TaggedBitmap(5, 4);
  for (const Point at : {Point{-2, -1}, Point{3, 2}, Point{-6, 0}, Point{0, 0}}) {
    SCOPED_TRACE(::testing::Message() << at.x << ", " << at.y);
    Bitmap target(6, 5, kBackground);
    DrawBitmap(target, picture, at);
    Bitmap expected(6, 5, kBackground);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        const int sx = x - at.x;
        const int sy = y - at.y;
        if (sx >= 0 && sx < 5 && sy >= 0 && sy < 4) expected.SetPixel(x, y, Tag(sx, sy));
      }
    }
    EXPECT_TRUE(BitmapsEqual(target, expected, "draw-at-point"));
  }
}

TEST(FillRectTest, SwapsReversedEdgesAndCutsAtTheEdges) {
  Bitmap target(6, 4, kBackground);
  FillRect(target, {8, 3, 4, -2}, RgbColor(200, 100, 50));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 4 && y < 3;
      EXPECT_EQ(target.PixelAt(x, y), inside ? RgbColor(200, 100, 50) : kBackground)
          << x << "," << y;
    }
  }
}

TEST(BitmapTest, ResizeKeepsTheTopLeftAndFillsTheRest) {
  Bitmap b = TaggedBitmap(3, 2);
  b.Resize(4, 3, RgbColor(7, 7, 7));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(b.PixelAt(x, y), (x < 3 && y < 2) ? Tag(x, y) : RgbColor(7, 7, 7));
    }
  }
  EXPECT_TRUE(Bitmap().IsEmpty());
  const std::uint8_t* row = b.Row(1);
  EXPECT_EQ(row[0], BlueOf(Tag(0, 1)));  // blue, green, red
  EXPECT_EQ(row[2], RedOf(Tag(0, 1)));
}

// The row conversions between the two pixel forms: every length from none to beyond the vector
// loops' strides, at unaligned starts, each pixel converted on its own and nothing written
// beyond the row; asking for a next row far outside any memory changes nothing.
TEST(PixelFormTest, RowConversionsKeepEveryPixelAndStayInsideTheRow) {
  std::mt19937 random(7);
  for (int count = 0; count <= 40; ++count) {
    for (const NextRow next :
         {NextRow{}, NextRow{std::ptrdiff_t{1} << 40, -(std::ptrdiff_t{1} << 40)}}) {
      SCOPED_TRACE(count);
      SCOPED_TRACE(next.from);
      std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(count) + 5);
      for (std::uint8_t& v : bgr) v = static_cast<std::uint8_t>(random());
      std::vector<std::uint8_t> bgrx(4 * static_cast<std::size_t>(count) + 9, 0xEE);
      BgrToBgrx(bgr.data() + 1, bgrx.data() + 3, count, next);
      for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(bgrx[3 + 4 * i + c], bgr[1 + 3 * i + c]) << i;
        ASSERT_EQ(bgrx[3 + 4 * i + 3], 0xFF) << i;
      }
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bgrx[i], 0xEE);
      for (std::size_t i = 3 + 4 * static_cast<std::size_t>(count); i < bgrx.size(); ++i) {
        EXPECT_EQ(bgrx[i], 0xEE) << i;
      }
      std::vector<std::uint8_t> back(3 * static_cast<std::size_t>(count) + 7, 0xEE);
      BgrxToBgr(bgrx.data() + 3, back.data() + 2, count);
      for (int i = 0; i < 3 * count; ++i) ASSERT_EQ(back[2 + i], bgr[1 + i]) << i;
      EXPECT_EQ(back[0], 0xEE);
      EXPECT_EQ(back[1], 0xEE);
      for (std::size_t i = 2 + 3 * static_cast<std::size_t>(count); i < back.size(); ++i) {
        EXPECT_EQ(back[i], 0xEE) << i;
      }
    }
  }
}

// A bitmap looking into memory it does not own draws there; a copy of it is its own; equality
// looks at colours, not at forms.
TEST(PixelFormTest, ViewsDrawInTheirMemoryAndCopiesOwnTheirs) {
  struct Memory final : PixelMemory {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * 4 * 3, 0);
  };
  auto memory = std::make_shared<Memory>();
  Bitmap view = Bitmap::View(3, 2, 16, PixelFormat::kBgrx32, memory->bytes.data() + 4, memory);
  const Bitmap tagged = TaggedBitmap(3, 2);
  DrawBitmap(view, tagged, {0, 0});
  EXPECT_EQ(memory->bytes[4 + 16 + 4 * 2 + 2], RedOf(Tag(2, 1)));
  EXPECT_TRUE(view == tagged);
  Bitmap copy = view;
  EXPECT_EQ(copy.Memory(), nullptr);
  copy.SetPixel(0, 0, RgbColor(1, 2, 3));
  EXPECT_EQ(view.PixelAt(0, 0), Tag(0, 0));
  EXPECT_FALSE(copy == view);
  view.Resize(4, 2, RgbColor(9, 9, 9));  // a view changed in size becomes a bitmap of its own
  EXPECT_EQ(view.Memory(), nullptr);
  EXPECT_EQ(view.Format(), PixelFormat::kBgr24);
  EXPECT_EQ(view.PixelAt(2, 1), Tag(2, 1));
  EXPECT_EQ(view.PixelAt(3, 1), RgbColor(9, 9, 9));
}

}  // namespace
}  // namespace lanternslide::surface
