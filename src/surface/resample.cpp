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

RowResampler::Axis RowResampler::MakeAxis(int source, int target, int bits, bool merge) {
  // Along one axis, target pixel i covers [i*S, (i+1)*S) and source pixel j covers
  // [j*T, (j+1)*T), both in units of 1/T source pixel (S = source size, T = target size), so
  // every overlap is a whole number of units and a target pixel's overlaps add up to S.
  const std::int64_t s = source;
  const std::int64_t t = target;
  Axis axis;
  const auto entries = static_cast<std::size_t>(merge ? std::min(t, 2 * s) : t);
  axis.first.reserve(entries);
  axis.count.reserve(entries);
  axis.weightAt.reserve(entries);
  axis.end.reserve(entries);
  axis.weights.reserve(static_cast<std::size_t>(source) + static_cast<std::size_t>(target));
  const std::int64_t one = std::int64_t{1} << bits;
  for (std::int64_t i = 0; i < t; ++i) {
    const std::int64_t begin = i * s;
    const std::int64_t end = begin + s;
    const std::int64_t first = begin / t;
    const std::int64_t last = (end + t - 1) / t - 1;
    // A target pixel inside one source pixel takes that pixel's value (its one weight is all
    // of `one`), as its neighbours inside the same source pixel do. Enlarging leaves at most
    // 2S - 1 entries: one per source pixel and one per boundary a target pixel straddles.
    if (merge && first == last && !axis.end.empty() && axis.count.back() == 1 &&
        axis.first.back() == first) {
      axis.end.back() = static_cast<int>(i + 1);
      continue;
    }
    axis.first.push_back(static_cast<int>(first));
    axis.count.push_back(static_cast<int>(last - first + 1));
    axis.weightAt.push_back(static_cast<int>(axis.weights.size()));
    axis.end.push_back(static_cast<int>(i + 1));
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
  across_ = MakeAxis(sourceWidth, width, kAcrossBits, true);
  down_ = MakeAxis(sourceHeight, height, kDownBits, false);
  scaledRow_.resize(across_.first.size() * 3);
  sums_.resize(across_.first.size() * 3);
  if (across_.first.size() < static_cast<std::size_t>(width)) {
    entryValues_.resize(across_.first.size() * 3);
  }
}

void RowResampler::ScaleRow(const std::uint8_t* row) {
  const std::size_t entries = across_.first.size();
  std::uint16_t* out = scaledRow_.data();
  for (std::size_t x = 0; x < entries; ++x) {
    const std::uint8_t* p = row + 3 * static_cast<std::size_t>(across_.first[x]);
    const std::uint32_t* w = across_.weights.data() + across_.weightAt[x];
    const int n = across_.count[x];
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
  work_ += static_cast<std::int64_t>(scaledRow_.size());
}

void RowResampler::AddRow(const std::uint8_t* row) {
  if (nextRow_ >= sourceHeight_) return;
  const int y = nextRow_++;
  ScaleRow(row);
  const std::size_t values = scaledRow_.size();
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
    work_ += static_cast<std::int64_t>(values);
    if (y == first + down_.count[static_cast<std::size_t>(i)] - 1) {
      std::uint8_t* out = target_.Row(i);
      // With fewer entries than target pixels, each entry's value goes to every pixel it
      // stands for.
      const bool spread = values != 3 * static_cast<std::size_t>(target_.Width());
      std::uint8_t* finished = spread ? entryValues_.data() : out;
      constexpr std::uint32_t half = 1u << (kFinalShift - 1);
      for (std::size_t k = 0; k < values; ++k) {
        finished[k] = static_cast<std::uint8_t>((sums[k] + half) >> kFinalShift);
      }
      if (spread) {
        std::uint8_t* to = out;
        for (std::size_t e = 0; e < across_.end.size(); ++e) {
          std::uint8_t* const end = out + 3 * static_cast<std::size_t>(across_.end[e]);
          for (; to < end; to += 3) {
            to[0] = finished[3 * e];
            to[1] = finished[3 * e + 1];
            to[2] = finished[3 * e + 2];
          }
        }
      }
      work_ += 3 * static_cast<std::int64_t>(target_.Width());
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
