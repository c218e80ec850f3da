#pragma once

#include <cstdint>
#include <vector>

#include "surface/bitmap.h"

namespace lanternslide::surface {

// Area-averaging scaling. Each target pixel is the average of the source area it covers,
// every source pixel weighted by the exact fraction of it that lies inside (a box filter over
// exact fractional coverage), the two axes scaled independently (proportions are not kept).
// It shrinks and enlarges alike: an enlarged pixel that straddles two source pixels blends
// them by coverage. Weights are fixed point (22 bits across a row, 18 bits down a column, 6
// fractional bits kept between the passes), so results are the same on every machine and
// within one level of the exact average; a size equal to the source's copies it exactly.

// The source scaled to width x height (both >= 1); an empty source gives an empty bitmap.
// Throws std::invalid_argument for a size below 1 and std::length_error for a size the bitmap
// refuses.
Bitmap Resample(const Bitmap& source, int width, int height);

// The same scaling for a source that arrives a row at a time, top row first (a decoder's
// output): only the target, one row of column sums and one scaled row are held, never the
// whole source. Rows must be AddRow'd exactly sourceHeight times; Take() then gives the
// target.
class RowResampler {
 public:
  RowResampler(int sourceWidth, int sourceHeight, int width, int height);

  // The next source row: sourceWidth pixels of blue, green, red bytes.
  void AddRow(const std::uint8_t* row);
  // True once every source row has been added.
  bool Done() const { return nextRow_ == sourceHeight_; }
  // The target; rows for source rows never added are left black.
  Bitmap Take();

 private:
  // The source span of one target pixel along an axis and the fixed-point weight of each
  // source pixel in it; the weights of one target pixel add up to exactly 1 << bits.
  struct Axis {
    std::vector<int> first;              // per target pixel: its first source pixel
    std::vector<int> count;              // per target pixel: how many source pixels it covers
    std::vector<std::uint32_t> weights;  // the weights, target pixel after target pixel
    std::vector<int> weightAt;           // per target pixel: where its weights begin
  };
  static Axis MakeAxis(int source, int target, int bits);
  void ScaleRow(const std::uint8_t* row);

  int sourceWidth_;
  int sourceHeight_;
  Axis across_;
  Axis down_;
  std::vector<std::uint16_t> scaledRow_;  // the current source row scaled across, 6 fraction bits
  std::vector<std::uint32_t> sums_;       // column sums of the target row being made
  int nextRow_ = 0;
  int nextTargetRow_ = 0;  // the first target row not yet finished
  Bitmap target_;
};

}  // namespace lanternslide::surface
