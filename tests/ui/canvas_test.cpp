#include "ui/canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace lanternslide::ui {
namespace {

using surface::Bitmap;
using surface::Rect;

// One row of pixels whose red channel is the column number, so a copied row reads back as the
// source columns it sampled.
Bitmap Columns(int width) {
  Bitmap b(width, 1);
  for (int x = 0; x < width; ++x)
    b.SetPixel(x, 0, surface::RgbColor(static_cast<std::uint8_t>(x), 0, 0));
  return b;
}

std::vector<int> SampledColumns(const Bitmap& row) {
  std::vector<int> out;
  for (int x = 0; x < row.Width(); ++x) {
    const surface::Color c = row.PixelAt(x, 0);
    out.push_back(surface::GreenOf(c) == 9 ? -1 : surface::RedOf(c));
  }
  return out;
}

TEST(Canvas, CopyRectSamplesPixelCentresWithinTheClip) {
  const struct {
    const char* name;
    int sourceWidth;
    Rect dest;  // in canvas coordinates
    Rect clip;  // bitmap coordinates
    surface::Point origin;
    std::vector<int> row;  // sampled source column per target pixel, -1 untouched
  } cases[] = {
      // Destination pixel i samples the source at (i + 1/2) * 3 / 7.
      {"3 to 7", 3, {0, 0, 7, 1}, {0, 0, 7, 1}, {0, 0}, {0, 0, 1, 1, 1, 2, 2}},
      // The middle pixel's centre falls exactly on source column 1.
      {"2 to 3", 2, {0, 0, 3, 1}, {0, 0, 7, 1}, {0, 0}, {0, 1, 1, -1, -1, -1, -1}},
      // Halving: each centre lies between two source pixels, on the second.
      {"4 to 2", 4, {0, 0, 2, 1}, {0, 0, 7, 1}, {0, 0}, {1, 3, -1, -1, -1, -1, -1}},
      // A negative extent runs from the origin toward smaller coordinates.
      {"mirrored", 4, {6, 0, 2, 1}, {0, 0, 7, 1}, {0, 0}, {-1, -1, 3, 2, 1, 0, -1}},
      {"clipped", 7, {0, 0, 7, 1}, {2, 0, 5, 1}, {0, 0}, {-1, -1, 2, 3, 4, -1, -1}},
      {"origin", 3, {0, 0, 3, 1}, {0, 0, 7, 1}, {3, 0}, {-1, -1, -1, 0, 1, 2, -1}},
      {"partly outside", 5, {-2, 0, 3, 1}, {0, 0, 7, 1}, {0, 0}, {2, 3, 4, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap target(7, 1, surface::RgbColor(0, 9, 0));
    const Bitmap source = Columns(c.sourceWidth);
    Canvas canvas(target, c.origin, c.clip);
    canvas.CopyRect(c.dest, source, source.Bounds());
    EXPECT_EQ(SampledColumns(target), c.row);
  }
}

TEST(Canvas, FillAndDrawStayInsideTheClipOfAChild) {
  Bitmap target(8, 1, surface::RgbColor(0, 9, 0));
  const Canvas whole(target);
  Canvas child = whole.Child({2, 0, 6, 1});
  child.FillRect({-5, -5, 50, 50}, surface::RgbColor(1, 0, 0));
  EXPECT_EQ(SampledColumns(target), (std::vector<int>{-1, -1, 1, 1, 1, 1, -1, -1}));
  child.Draw(3, 0, Columns(4));  // at 5..8 of the target, cut at the child's right edge
  EXPECT_EQ(SampledColumns(target), (std::vector<int>{-1, -1, 1, 1, 1, 0, -1, -1}));
}

}  // namespace
}  // namespace lanternslide::ui
