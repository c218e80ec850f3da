#include "surface/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lanternslide::surface {

namespace {

constexpr int kBpp = Bitmap::kBytesPerPixel;

// Calls rowSpan(y, x0, x1) for every run of pixels of `area` (already cut to the target) that
// lies inside `clip`, row by row from the top. Callers must cut `area` first.
template <class RowSpan>
void ForEachSpan(const Rect& area, const Region* clip, RowSpan&& rowSpan) {
  if (area.IsEmpty()) return;
  if (clip == nullptr) {
    for (int y = area.top; y < area.bottom; ++y) rowSpan(y, area.left, area.right);
    return;
  }
  for (const Region::Band& band : clip->Bands()) {
    if (band.bottom <= area.top) continue;
    if (band.top >= area.bottom) break;
    const std::span<const Span> spans = clip->SpansOf(band);
    // Spans are sorted, so the first one reaching into the area is found by a binary search.
    const auto first = std::upper_bound(spans.begin(), spans.end(), area.left,
                                        [](int x, const Span& s) { return x < s.right; });
    const int y0 = std::max(band.top, area.top);
    const int y1 = std::min(band.bottom, area.bottom);
    for (int y = y0; y < y1; ++y) {
      for (auto s = first; s != spans.end() && s->left < area.right; ++s) {
        const int x0 = std::max(s->left, area.left);
        const int x1 = std::min(s->right, area.right);
        if (x0 < x1) rowSpan(y, x0, x1);
      }
    }
  }
}

// The destination range of one axis of a stretch copy and, for each destination coordinate in
// it, the source coordinate it samples.
struct AxisMap {
  int lo = 0;
  int hi = 0;                // destination coordinates lo <= t < hi
  std::vector<int> source;   // source coordinate of destination lo + k
  bool identity = false;     // source = t + shift for every t (an unscaled, unmirrored copy)
  int shift = 0;
};

AxisMap MapAxis(int origin, int extent, int sourceStart, int sourceExtent, int sourceSize,
                int targetSize) {
  AxisMap m;
  const std::int64_t n = extent < 0 ? -static_cast<std::int64_t>(extent) : extent;
  // Only the indices that land inside the target are mapped, so a destination far larger than
  // the target costs no more than the target's own size.
  std::int64_t iFrom;
  std::int64_t iTo;
  if (extent > 0) {
    iFrom = std::max<std::int64_t>(0, -static_cast<std::int64_t>(origin));
    iTo = std::min<std::int64_t>(n, static_cast<std::int64_t>(targetSize) - origin);
  } else {
    iFrom = std::max<std::int64_t>(0, static_cast<std::int64_t>(origin) - targetSize);
    iTo = std::min<std::int64_t>(n, origin);
  }
  // The mapping is monotonic, so the indices whose sample lies inside the source form one run;
  // it is found first and then filled in, from the lowest destination coordinate up.
  auto sampleOf = [&](std::int64_t i) {
    // The centre of destination pixel i, (i + 1/2) * sourceExtent / n, in 16.16 fixed point.
    const std::int64_t pos = (((2 * i + 1) * sourceExtent) << 16) / (2 * n);
    return sourceStart + (pos >> 16);
  };
  while (iFrom < iTo && (sampleOf(iFrom) < 0 || sampleOf(iFrom) >= sourceSize)) ++iFrom;
  while (iTo > iFrom && (sampleOf(iTo - 1) < 0 || sampleOf(iTo - 1) >= sourceSize)) --iTo;
  if (iFrom >= iTo) return m;
  const auto count = static_cast<std::size_t>(iTo - iFrom);
  m.source.resize(count);
  for (std::int64_t i = iFrom; i < iTo; ++i) {
    const auto k = static_cast<std::size_t>(extent > 0 ? i - iFrom : iTo - 1 - i);
    m.source[k] = static_cast<int>(sampleOf(i));
  }
  m.lo = static_cast<int>(extent > 0 ? origin + iFrom : origin - iTo);
  m.hi = m.lo + static_cast<int>(count);
  m.identity = extent > 0 && n == sourceExtent;
  m.shift = m.source.front() - m.lo;
  return m;
}

}  // namespace

void FillRect(Bitmap& target, const Rect& r, Color color, const Region* clip) {
  const Rect area = Intersect(r.Normalized(), target.Bounds());
  const std::uint8_t pixel[kBpp] = {BlueOf(color), GreenOf(color), RedOf(color)};
  ForEachSpan(area, clip, [&](int y, int x0, int x1) {
    std::uint8_t* p = target.Row(y) + static_cast<std::size_t>(x0) * kBpp;
    for (int x = x0; x < x1; ++x, p += kBpp) std::memcpy(p, pixel, kBpp);
  });
}

void DrawBitmap(Bitmap& target, const Bitmap& source, Point at, const Region* clip) {
  if (clip == nullptr && at == Point{} && target.Width() == source.Width() &&
      target.Height() == source.Height()) {
    // The common full-frame case is one block copy.
    if (!source.IsEmpty()) {
      std::memcpy(target.Row(0), source.Row(0), source.Stride() * source.Height());
    }
    return;
  }
  const Rect placed{at.x, at.y, at.x + source.Width(), at.y + source.Height()};
  const Rect area = Intersect(placed, target.Bounds());
  ForEachSpan(area, clip, [&](int y, int x0, int x1) {
    std::memcpy(target.Row(y) + static_cast<std::size_t>(x0) * kBpp,
                source.Row(y - at.y) + static_cast<std::size_t>(x0 - at.x) * kBpp,
                static_cast<std::size_t>(x1 - x0) * kBpp);
  });
}

void StretchCopy(Bitmap& target, const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                 const Region* clip) {
  const Rect s = sourceRect.Normalized();
  const int dw = dest.right - dest.left;
  const int dh = dest.bottom - dest.top;
  if (s.IsEmpty() || dw == 0 || dh == 0 || target.IsEmpty() || source.IsEmpty()) return;

  const AxisMap xs = MapAxis(dest.left, dw, s.left, s.Width(), source.Width(), target.Width());
  const AxisMap ys = MapAxis(dest.top, dh, s.top, s.Height(), source.Height(), target.Height());
  if (xs.lo >= xs.hi || ys.lo >= ys.hi) return;

  std::vector<std::uint32_t> offsets;  // byte offset in the source row, per destination column
  if (!xs.identity) {
    offsets.resize(xs.source.size());
    for (std::size_t k = 0; k < offsets.size(); ++k) {
      offsets[k] = static_cast<std::uint32_t>(xs.source[k]) * kBpp;
    }
  }
  const Rect area{xs.lo, ys.lo, xs.hi, ys.hi};
  int lastRow = -1;  // the last destination row written whole, for repeating magnified rows
  ForEachSpan(area, clip, [&](int y, int x0, int x1) {
    const int sy = ys.source[static_cast<std::size_t>(y - ys.lo)];
    std::uint8_t* d = target.Row(y) + static_cast<std::size_t>(x0) * kBpp;
    if (clip == nullptr && lastRow >= 0 && ys.source[static_cast<std::size_t>(lastRow - ys.lo)] == sy) {
      // A magnified source row repeats: copy the row already stretched instead of sampling again.
      std::memcpy(d, target.Row(lastRow) + static_cast<std::size_t>(x0) * kBpp,
                  static_cast<std::size_t>(x1 - x0) * kBpp);
      return;
    }
    const std::uint8_t* srow = source.Row(sy);
    if (xs.identity) {
      std::memcpy(d, srow + static_cast<std::size_t>(x0 + xs.shift) * kBpp,
                  static_cast<std::size_t>(x1 - x0) * kBpp);
    } else {
      const std::uint32_t* off = offsets.data() + (x0 - xs.lo);
      // Four-byte moves are cheaper than three-byte ones: each pixel but the span's last writes
      // one byte too many, which the next pixel overwrites. A four-byte read stays inside the
      // source unless it starts at the very last pixel of the bitmap.
      const bool lastSourceRow = sy == source.Height() - 1;
      int x = x0;
      if (!lastSourceRow) {
        for (; x + 1 < x1; ++x, d += kBpp) std::memcpy(d, srow + *off++, 4);
      }
      for (; x < x1; ++x, d += kBpp) std::memcpy(d, srow + *off++, kBpp);
    }
    if (clip == nullptr) lastRow = y;
  });
}

}  // namespace lanternslide::surface
