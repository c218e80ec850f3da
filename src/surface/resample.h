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
// target. Work follows the source's pixels plus the target's, whichever way each axis is
// scaled: target columns that lie inside one source pixel share one scaled value, so a tall
// narrow source drawn wide costs its own width per row, not the target's.
class RowResampler {
 public:
  RowResampler(int sourceWidth, int sourceHeight, int width, int height);

  // The next source row: sourceWidth pixels of blue, green, red bytes.
  void AddRow(const std::uint8_t* row);
  // True once every source row has been added.
  bool Done() const { return nextRow_ == sourceHeight_; }
  // The target; rows for source rows never added are left black.
  Bitmap Take();
  // The values computed so far (each channel of a column scaled across, of a column summed
  // down and of a target pixel written counts one): the work done, for tests and benchmarks.
  std::int64_t Work() const { return work_; }

 private:
  // The source span of one target pixel along an axis and the fixed-point weight of each
  // source pixel in it; the weights of one target pixel add up to exactly 1 << bits. With
  // `merge`, neighbouring target pixels inside the same single source pixel (which all take
  // its value) are one entry that stands for all of them.
  struct Axis {
    std::vector<int> first;              // per entry: its first source pixel
    std::vector<int> count;              // per entry: how many source pixels it covers
    std::vector<std::uint32_t> weights;  // the weights, entry after entry
    std::vector<int> weightAt;           // per entry: where its weights begin
    std::vector<int> end;                // per entry: one past the last target pixel it gives
  };
  static Axis MakeAxis(int source, int target, int bits, bool merge);
  void ScaleRow(const std::uint8_t* row);

  int sourceWidth_;
  int sourceHeight_;
  Axis across_;
  Axis down_;
  std::vector<std::uint16_t> scaledRow_;   // the current source row scaled across (per entry of
                                           // across_), 6 fraction bits
  std::vector<std::uint32_t> sums_;        // entry sums of the target row being made
  std::vector<std::uint8_t> entryValues_;  // a finished row's entries, when they are fewer
                                           // than its pixels
  std::int64_t work_ = 0;
  int nextRow_ = 0;
  int nextTargetRow_ = 0;  // the first target row not yet finished
  Bitmap target_;
};

}  // namespace lanternslide::surface
