#include "surface/resample.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lanternslide::surface {
namespace {

// Random pixels: every channel independent, so a mixed-up channel or a shifted column shows.
Bitmap Noise(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 3 * w; ++x) b.Row(y)[x] = static_cast<std::uint8_t>(random());
  }
  return b;
}

// The definition, slowly and in doubles: target pixel (x, y) covers the source rectangle
// [x*sw/w, (x+1)*sw/w) x [y*sh/h, (y+1)*sh/h); each source pixel counts with the area of it
// inside that rectangle, and the sum is divided by the rectangle's area.
double Reference(const Bitmap& s, int w, int h, int x, int y, int channel) {
  const double x0 = static_cast<double>(x) * s.Width() / w,
               x1 = static_cast<double>(x + 1) * s.Width() / w;
  const double y0 = static_cast<double>(y) * s.Height() / h,
               y1 = static_cast<double>(y + 1) * s.Height() / h;
  double sum = 0;
  for (int sy = static_cast<int>(std::floor(y0)); sy < static_cast<int>(std::ceil(y1)); ++sy) {
    const double dy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
    for (int sx = static_cast<int>(std::floor(x0)); sx < static_cast<int>(std::ceil(x1)); ++sx) {
      const double dx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
      sum += dx * dy * s.Row(sy)[3 * sx + channel];
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

struct SizeCase {
  const char* name;
  int sourceWidth, sourceHeight;
  int width, height;
};

class ResampleSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResampleSizeTest, EveryPixelIsTheAverageOfTheAreaItCovers) {
  const SizeCase& c = GetParam();
  const Bitmap source = Noise(c.sourceWidth, c.sourceHeight, 7);
  const Bitmap out = Resample(source, c.width, c.height);
  ASSERT_EQ(out.Width(), c.width);
  ASSERT_EQ(out.Height(), c.height);
  double worst = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const double expected = Reference(source, c.width, c.height, x, y, ch);
        const double error = std::abs(out.Row(y)[3 * x + ch] - expected);
        worst = std::max(worst, error);
        ASSERT_LE(error, 1.0) << "pixel " << x << "," << y << " channel " << ch << ": got "
                              << int{out.Row(y)[3 * x + ch]} << ", exact " << expected;
      }
    }
  }
  // Rounding to the nearest level leaves at most half a level plus the fixed-point error.
  EXPECT_LE(worst, 0.55);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResampleSizeTest,
    ::testing::Values(
        SizeCase{"ShrinkByTwo", 64, 48, 32, 24}, SizeCase{"ShrinkByEightAndThree", 64, 48, 8, 16},
        SizeCase{"ShrinkFractional", 61, 47, 23, 17},
        SizeCase{"ShrinkOnePixelLess", 30, 20, 29, 19}, SizeCase{"EnlargeByThree", 10, 7, 30, 21},
        SizeCase{"EnlargeFractional", 13, 11, 37, 29},
        SizeCase{"ShrinkAcrossEnlargeDown", 50, 9, 7, 40},
        SizeCase{"EnlargeAcrossShrinkDown", 9, 50, 40, 7}, SizeCase{"ToOneByN", 45, 31, 1, 13},
        SizeCase{"ToNByOne", 45, 31, 13, 1}, SizeCase{"ToOnePixel", 257, 193, 1, 1},
        SizeCase{"FromOneByN", 1, 9, 5, 20}, SizeCase{"FromNByOne", 9, 1, 20, 5},
        SizeCase{"FromOnePixel", 1, 1, 6, 4}, SizeCase{"LongShrink", 2000, 3, 7, 3},
        SizeCase{"EnlargeAcrossFarShrinkDownFar", 3, 200, 250, 9}),
    [](const auto& row) { return std::string(row.param.name); });

// The work follows the source's pixels plus the target's, whichever way each axis is scaled.
// A few bytes of run-length data can claim a 4 by 63486 picture; drawn at 800 by 600 it was
// once scaled across to the full target width row after row, a hundred times the pixels of
// both pictures together.
class ResampleWorkTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResampleWorkTest, FollowsThePixelsOfSourceAndTarget) {
  const SizeCase& c = GetParam();
  const Bitmap source = Noise(c.sourceWidth, c.sourceHeight, 5);
  RowResampler resampler(c.sourceWidth, c.sourceHeight, c.width, c.height);
  for (int y = 0; y < c.sourceHeight; ++y) resampler.AddRow(source.Row(y));
  // Per channel: across, at most two entries per source column (one per pixel and one per
  // boundary a target column straddles), each summed into at most two target rows, or each
  // target row summed once; then every target pixel written once.
  const std::int64_t sourcePixels = std::int64_t{c.sourceWidth} * c.sourceHeight;
  const std::int64_t targetPixels = std::int64_t{c.width} * c.height;
  EXPECT_LE(resampler.Work(), 3 * (4 * sourcePixels + 2 * targetPixels));
  // Still the average of the area covered, checked on a grid of target pixels.
  const Bitmap out = resampler.Take();
  ASSERT_EQ(out.Width(), c.width);
  ASSERT_EQ(out.Height(), c.height);
  for (int y = 0; y < c.height; y += 1 + c.height / 40) {
    for (int x = 0; x < c.width; x += 1 + c.width / 40) {
      for (int ch = 0; ch < 3; ++ch) {
        const double expected = Reference(source, c.width, c.height, x, y, ch);
        ASSERT_LE(std::abs(out.Row(y)[3 * x + ch] - expected), 1.0)
            << "pixel " << x << "," << y << " channel " << ch;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResampleWorkTest,
                         ::testing::Values(SizeCase{"TallNarrowDrawnWide", 4, 63486, 800, 600},
                                           SizeCase{"WideFlatDrawnTall", 63486, 4, 600, 800},
                                           SizeCase{"OneColumnDrawnOnAScreen", 1, 30000, 1920,
                                                    1080},
                                           SizeCase{"FewPixelsDrawnOnAScreen", 3, 2, 1920, 1080},
                                           SizeCase{"PhotoShrunk", 1000, 700, 640, 480}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ResampleTest, SameSizeCopiesExactly) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{17, 5}, std::pair{64, 64}}) {
    const Bitmap source = Noise(w, h, 3);
    EXPECT_TRUE(
        lanternslide::testing::BitmapsEqual(Resample(source, w, h), source, "resample_identity"));
  }
}

TEST(ResampleTest, FlatColourStaysExactAtEverySize) {
  // Fixed-point weights that did not add up to one would darken or brighten a flat picture.
  Bitmap source(37, 23, RgbColor(255, 1, 128));
  for (const auto& [w, h] :
       {std::pair{5, 3}, std::pair{100, 71}, std::pair{36, 22}, std::pair{1, 1}}) {
    const Bitmap out = Resample(source, w, h);
    EXPECT_TRUE(lanternslide::testing::BitmapsEqual(out, Bitmap(w, h, RgbColor(255, 1, 128)),
                                                    "resample_flat"));
  }
}

TEST(ResampleTest, RowsFedOneAtATimeGiveTheSamePicture) {
  const Bitmap source = Noise(40, 30, 11);
  for (const auto& [w, h] : {std::pair{13, 7}, std::pair{90, 75}}) {
    RowResampler resampler(40, 30, w, h);
    for (int y = 0; y < 30; ++y) {
      EXPECT_FALSE(resampler.Done());
      resampler.AddRow(source.Row(y));
    }
    EXPECT_TRUE(resampler.Done());
    EXPECT_EQ(resampler.Take(), Resample(source, w, h));
  }
}

TEST(ResampleTest, EmptySourceAndBadSizes) {
  EXPECT_TRUE(Resample(Bitmap(), 10, 10).IsEmpty());
  EXPECT_THROW(Resample(Noise(4, 4, 1), 0, 4), std::invalid_argument);
  EXPECT_THROW(Resample(Noise(4, 4, 1), 4, -1), std::invalid_argument);
}

}  // namespace
}  // namespace lanternslide::surface
