#include "surface/resample.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lanternslide::surface {

namespace {

// Fixed-point precision of the two passes. A source value (0..255) times the across weights
// (summing to 1 << 22) fits 30 bits; 16 bits are dropped, leaving the value with 6 fraction
// bits (at most 16320). That times the down weights (summing to 1 << 18) stays below 2^32, so
// both passes accumulate in 32 bits; the last shift drops the 24 fraction bits left.
constexpr int kAcrossBits = 22;
constexpr int kDownBits = 18;
constexpr int kBetweenShift = kAcrossBits - 6;
constexpr int kFinalShift = 6 + kDownBits;

}  // namespace

RowResampler::Axis RowResampler::MakeAxis(int source, int target, int bits) {
  // Along one axis, target pixel i covers [i*S, (i+1)*S) and source pixel j covers
  // [j*T, (j+1)*T), both in units of 1/T source pixel (S = source size, T = target size), so
  // every overlap is a whole number of units and a target pixel's overlaps add up to S.
  const std::int64_t s = source;
  const std::int64_t t = target;
  Axis axis;
  axis.first.resize(static_cast<std::size_t>(target));
  axis.count.resize(static_cast<std::size_t>(target));
  axis.weightAt.resize(static_cast<std::size_t>(target));
  axis.weights.reserve(static_cast<std::size_t>(source) + static_cast<std::size_t>(target));
  const std::int64_t one = std::int64_t{1} << bits;
  for (std::int64_t i = 0; i < t; ++i) {
    const std::int64_t begin = i * s;
    const std::int64_t end = begin + s;
    const std::int64_t first = begin / t;
    const std::int64_t last = (end + t - 1) / t - 1;
    axis.first[static_cast<std::size_t>(i)] = static_cast<int>(first);
    axis.count[static_cast<std::size_t>(i)] = static_cast<int>(last - first + 1);
    axis.weightAt[static_cast<std::size_t>(i)] = static_cast<int>(axis.weights.size());
    // Each weight is the difference of the rounded running coverage, so the rounding errors
    // never add up and the weights sum to exactly `one`.
    std::int64_t covered = 0;
    std::int64_t given = 0;
    for (std::int64_t j = first; j <= last; ++j) {
      covered += std::min(end, (j + 1) * t) - std::max(begin, j * t);
      const std::int64_t upTo = (covered * one + s / 2) / s;
      axis.weights.push_back(static_cast<std::uint32_t>(upTo - given));
      given = upTo;
    }
  }
  return axis;
}

RowResampler::RowResampler(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {
  if (width < 1 || height < 1)
    throw std::invalid_argument("Resample: the size must be at least 1 by 1");
  if (sourceWidth < 1 || sourceHeight < 1) {
    sourceWidth_ = sourceHeight_ = 0;
    return;
  }
  target_ = Bitmap(width, height);
  across_ = MakeAxis(sourceWidth, width, kAcrossBits);
  down_ = MakeAxis(sourceHeight, height, kDownBits);
  scaledRow_.resize(static_cast<std::size_t>(width) * 3);
  sums_.resize(static_cast<std::size_t>(width) * 3);
}

void RowResampler::ScaleRow(const std::uint8_t* row) {
  const int width = target_.Width();
  std::uint16_t* out = scaledRow_.data();
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p =
        row + 3 * static_cast<std::size_t>(across_.first[static_cast<std::size_t>(x)]);
    const std::uint32_t* w = across_.weights.data() + across_.weightAt[static_cast<std::size_t>(x)];
    const int n = across_.count[static_cast<std::size_t>(x)];
    std::uint32_t b = 0, g = 0, r = 0;
    for (int k = 0; k < n; ++k, p += 3) {
      b += w[k] * p[0];
      g += w[k] * p[1];
      r += w[k] * p[2];
    }
    constexpr std::uint32_t half = 1u << (kBetweenShift - 1);
    out[3 * x + 0] = static_cast<std::uint16_t>((b + half) >> kBetweenShift);
    out[3 * x + 1] = static_cast<std::uint16_t>((g + half) >> kBetweenShift);
    out[3 * x + 2] = static_cast<std::uint16_t>((r + half) >> kBetweenShift);
  }
}

void RowResampler::AddRow(const std::uint8_t* row) {
  if (nextRow_ >= sourceHeight_) return;
  const int y = nextRow_++;
  ScaleRow(row);
  const std::size_t values = static_cast<std::size_t>(target_.Width()) * 3;
  // Target rows are finished in order, each when its last source row arrives. Two target rows
  // never hold the same source rows apart from the one they share at their boundary, which
  // the earlier row finishes with before the later one begins; so one row of sums serves
  // every target row in turn.
  for (int i = nextTargetRow_;
       i < target_.Height() && down_.first[static_cast<std::size_t>(i)] <= y; ++i) {
    std::uint32_t* sums = sums_.data();
    const int first = down_.first[static_cast<std::size_t>(i)];
    const std::uint32_t w = down_.weights[static_cast<std::size_t>(
        down_.weightAt[static_cast<std::size_t>(i)] + (y - first))];
    if (y == first) {
      for (std::size_t k = 0; k < values; ++k) sums[k] = w * scaledRow_[k];
    } else {
      for (std::size_t k = 0; k < values; ++k) sums[k] += w * scaledRow_[k];
    }
    if (y == first + down_.count[static_cast<std::size_t>(i)] - 1) {
      std::uint8_t* out = target_.Row(i);
      constexpr std::uint32_t half = 1u << (kFinalShift - 1);
      for (std::size_t k = 0; k < values; ++k) {
        out[k] = static_cast<std::uint8_t>((sums[k] + half) >> kFinalShift);
      }
      nextTargetRow_ = i + 1;
    }
  }
}

Bitmap RowResampler::Take() { return std::move(target_); }

Bitmap Resample(const Bitmap& source, int width, int height) {
  RowResampler resampler(source.Width(), source.Height(), width, height);
  for (int y = 0; y < source.Height() && !source.IsEmpty(); ++y) resampler.AddRow(source.Row(y));
  return resampler.Take();
}

}  // namespace lanternslide::surface
