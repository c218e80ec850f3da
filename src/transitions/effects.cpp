#include "transitions/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "surface/raster.h"

namespace lanternslide::transitions {

using surface::Bitmap;
using surface::Rect;
using surface::Region;
using surface::RegionBuilder;

namespace {

// The column pass of every bar primitive is its row pass with x and y exchanged. A pass is
// written once for rows, in terms of the extent along the bars (`along`) and across them
// (`across`), and adds its rectangles through this adapter.
struct PassSink {
  RegionBuilder& out;
  bool columns;
  // Adds the rectangle spanning a0..a1 along the bars and c0..c1 across them.
  void Add(int a0, int c0, int a1, int c1) const {
    out.AddRect(columns ? Rect{c0, a0, c1, a1} : Rect{a0, c0, a1, c1});
  }
};

int Draw(RandomGenerator& random, int n) {
  return static_cast<int>(random.NextRandom(static_cast<std::uint32_t>(std::max(n, 0))));
}

void BarsPass(const PassSink& sink, int length, int along, int across, int mode, int snap) {
  if (mode == 0) return;
  if (length > along) {
    for (int i = 5; i < across + 5; i += 10) {
      sink.Add(0, i - 5, along, i);
      if (mode == 1 || mode == 4) sink.Add(2 * along - length, i, along, i + 5);
      if (mode == 2 || mode == 5) sink.Add(0, i, length - along, i + 5);
    }
    return;
  }
  if (length + snap > along) length = along;
  for (int i = 0; i < across + 5; i += 10) {
    if (mode == 1 || mode == 5) sink.Add(along - length, i, along, i + 5);
    if (mode == 2 || mode == 4) sink.Add(0, i, length, i + 5);
    if (mode == 3) {
      sink.Add(along - length, i, along, i + 5);
      sink.Add(0, i + 5, length, i + 10);
    }
  }
}

void JaggedPass(const PassSink& sink, int length, int along, int across, int mode,
                RandomGenerator& random) {
  if (mode == 0) return;
  const int amplitude = length < along ? along / 7 : 0;
  const int thickness = 5 + across % 5;
  auto jitter = [&] {
    const int r1 = Draw(random, amplitude);
    const int r2 = Draw(random, amplitude);
    return r1 - r2;
  };
  for (int top = 0; top < across; top += 5) {
    const int bottom = top + thickness;
    const int j = jitter();
    switch (mode) {
      case 1:
        sink.Add(along - length + j, top, along, bottom);
        break;
      case 2:
        sink.Add(0, top, length + j, bottom);
        break;
      case 3: {
        sink.Add((along - length + j) / 2, top, along / 2, bottom);
        const int j2 = jitter();
        sink.Add(along / 2, top, (along + length + j2) / 2, bottom);
        break;
      }
      default: {
        sink.Add(along - (length + j) / 2, top, along, bottom);
        const int j2 = jitter();
        sink.Add(0, top, (length + j2) / 2, bottom);
        break;
      }
    }
  }
}

void FringePass(const PassSink& sink, int length, int along, int across, int mode,
                RandomGenerator& random) {
  if (mode == 0) return;
  const int depth = length < along ? along / 10 : 0;
  const int block = std::max(depth / 20, 2);
  const int positions = depth / block;
  const int threshold = ((3 * depth) / block) / 4;
  for (int top = 0; top < across; top += block / 2) {
    const int bottom = top + block;
    const bool fromFar = mode == 1;
    const int end = fromFar ? along - length : length;
    if (fromFar) {
      sink.Add(end, top, along, bottom);
    } else {
      sink.Add(0, top, end, bottom);
    }
    for (int k = positions; k >= 1; --k) {
      const int limit = threshold >= k ? 1 : 0;
      if (Draw(random, k) > limit) continue;
      if (fromFar) {
        sink.Add(end - k * block, top, end - (k - 1) * block, bottom);
      } else {
        sink.Add(end + (k - 1) * block, top, end + k * block, bottom);
      }
    }
  }
}

// Rounds to the nearest integer, halves to the even neighbour, in the default rounding mode:
// adding and removing 1.5 * 2^52 leaves no fraction bits, so the hardware rounds exactly once.
inline double RoundHalfEven(double v) {
  // Without -ffast-math the compiler must keep both steps.
  constexpr double kMagic = 6755399441055744.0;
  return (v + kMagic) - kMagic;
}

}  // namespace

void AddBars(RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
             int columnMode, int snap) {
  BarsPass({out, false}, hLength, w, h, rowMode, snap);
  BarsPass({out, true}, vLength, h, w, columnMode, snap);
}

Region BarsRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode, int snap) {
  RegionBuilder builder;
  AddBars(builder, hLength, vLength, w, h, rowMode, columnMode, snap);
  return builder.Build();
}

void AddJagged(RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
               int columnMode, RandomGenerator& random) {
  JaggedPass({out, false}, hLength, w, h, rowMode, random);
  JaggedPass({out, true}, vLength, h, w, columnMode, random);
}

Region JaggedRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode,
                    RandomGenerator& random) {
  RegionBuilder builder;
  AddJagged(builder, hLength, vLength, w, h, rowMode, columnMode, random);
  return builder.Build();
}

void AddFringe(RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
               int columnMode, RandomGenerator& random) {
  FringePass({out, false}, hLength, w, h, rowMode, random);
  FringePass({out, true}, vLength, h, w, columnMode, random);
}

Region FringeRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode,
                    RandomGenerator& random) {
  RegionBuilder builder;
  AddFringe(builder, hLength, vLength, w, h, rowMode, columnMode, random);
  return builder.Build();
}

void AddScatter(RegionBuilder& out, int w, int h, int percent, RandomGenerator& random) {
  const int d = std::max(std::min(w, h) / 50 + percent / 10, 1);
  for (int x = 0; x < w; x += d) {
    for (int y = 0; y < h; y += d) {
      if (Draw(random, 100) < percent) out.AddRect({x - d, y - d, x + d, y + d});
    }
  }
}

Region ScatterRegion(int w, int h, int percent, RandomGenerator& random) {
  RegionBuilder builder;
  AddScatter(builder, w, h, percent, random);
  return builder.Build();
}

Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3) {
  const surface::Point corners[] = {{x1, y1}, {x2, y2}, {x3, y3}};
  return Region::FromPolygon(corners);
}

Rect MirrorStretch(Bitmap& target, const Rect& strip, const Bitmap& source, bool flipVertical,
                   bool flipHorizontal, const Rect& sourceRect) {
  const Rect s = surface::Intersect(sourceRect.Normalized(), source.Bounds());
  Rect d = strip;
  if (flipHorizontal) {
    d.left = strip.right + 1;
    d.right = strip.left - 1;
  }
  if (flipVertical) {
    d.top = strip.bottom + 1;
    d.bottom = strip.top - 1;
  }
  if (s.IsEmpty()) return {};
  surface::StretchCopy(target, d, source, s);
  // A mirrored extent covers the pixels origin + extent .. origin - 1, which is the destination
  // with its edges swapped.
  return d.Normalized();
}

void BlendInto(Bitmap& target, const Bitmap& source, int percent) {
  percent = std::clamp(percent, 0, 100);
  const int width = std::min(target.Width(), source.Width());
  const int height = std::min(target.Height(), source.Height());
  const auto keep = static_cast<std::uint16_t>(100 - percent);
  const auto take = static_cast<std::uint16_t>(percent);
  const std::size_t bytes = static_cast<std::size_t>(std::max(width, 0)) * Bitmap::kBytesPerPixel;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* d = target.Row(y);
    const std::uint8_t* s = source.Row(y);
    // byte * weight is at most 25500, and for such products (p * 41944) >> 22 is exactly
    // p / 100; the 16-bit form lets the compiler do a whole vector of bytes at once.
    for (std::size_t i = 0; i < bytes; ++i) {
      const auto a = static_cast<std::uint16_t>(d[i] * keep);
      const auto b = static_cast<std::uint16_t>(s[i] * take);
      const auto qa = static_cast<std::uint16_t>((static_cast<std::uint32_t>(a) * 41944u) >> 16);
      const auto qb = static_cast<std::uint16_t>((static_cast<std::uint32_t>(b) * 41944u) >> 16);
      d[i] = static_cast<std::uint8_t>((qa >> 6) + (qb >> 6));
    }
  }
}

void RotateInto(Bitmap& target, const Bitmap& source, int pivotX, int pivotY, double angle) {
  // The sine and cosine are taken in extended precision; the per-pixel products in double
  // precision differ from extended ones only within about 1e-12 of a half, where no pixel of a
  // real picture size falls.
  const auto s = static_cast<double>(std::sin(static_cast<long double>(angle)));
  const auto c = static_cast<double>(std::cos(static_cast<long double>(angle)));
  const int width = std::min(target.Width(), source.Width());
  const int height = std::min(target.Height(), source.Height());
  if (width <= 0 || height <= 0) return;
  std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
  std::vector<std::int32_t> sourceRows(static_cast<std::size_t>(width));
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = source.Row(y);
  for (int y = 0; y < height; ++y) {
    const double dy = y - pivotY;
    const double dys = dy * s;
    const double dyc = dy * c;
    // First pass: where each pixel of the row looks up its source (row -1 when outside); a
    // plain arithmetic loop that the compiler can run on whole vectors.
    for (int x = 0; x < width; ++x) {
      const double dx = x - pivotX;
      const int sx = static_cast<int>(RoundHalfEven(dx * c - dys)) + pivotX;
      const int sy = static_cast<int>(RoundHalfEven(dx * s + dyc)) + pivotY;
      const bool inside = static_cast<unsigned>(sx) < static_cast<unsigned>(width) &&
                          static_cast<unsigned>(sy) < static_cast<unsigned>(height);
      columns[static_cast<std::size_t>(x)] = inside ? sx : 0;
      sourceRows[static_cast<std::size_t>(x)] = inside ? sy : -1;
    }
    // Second pass: copy the pixels found.
    std::uint8_t* d = target.Row(y);
    for (int x = 0; x < width; ++x, d += Bitmap::kBytesPerPixel) {
      const std::int32_t sy = sourceRows[static_cast<std::size_t>(x)];
      if (sy < 0) continue;
      const std::uint8_t* p = rows[static_cast<std::size_t>(sy)] +
                              static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]) *
                                  Bitmap::kBytesPerPixel;
      std::memcpy(d, p, Bitmap::kBytesPerPixel);
    }
  }
}

}  // namespace lanternslide::transitions
