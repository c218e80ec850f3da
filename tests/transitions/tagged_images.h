#pragma once

#include <cstdint>
#include <ostream>

#include "surface/bitmap.h"
#include "surface/region.h"

namespace lanternslide::surface {

// Readable failure messages for rectangles and regions.
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const Region& region, std::ostream* os) {
  *os << "{";
  for (const Region::Band& band : region.Bands()) {
    *os << " y " << band.top << ".." << band.bottom << ":";
    for (const Span& s : region.SpansOf(band)) *os << " [" << s.left << "," << s.right << ")";
  }
  *os << " }";
}

}  // namespace lanternslide::surface

namespace lanternslide::transitions::test {

// Pictures whose every pixel names its own coordinates and its picture (old or new), so a
// frame can be read back pixel by pixel: where did this pixel come from?
inline surface::Color Tag(int x, int y, bool fromNew) {
  const auto r = static_cast<std::uint8_t>(x & 0xFF);
  const auto g = static_cast<std::uint8_t>(y & 0xFF);
  const auto b = static_cast<std::uint8_t>(((x >> 8) & 0x7) | (((y >> 8) & 0x7) << 3) |
                                           (fromNew ? 0x80 : 0x40));
  return surface::RgbColor(r, g, b);
}

inline surface::Bitmap TaggedPicture(int w, int h, bool fromNew) {
  surface::Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Tag(x, y, fromNew));
  }
  return b;
}

// The slow reference of a nearest-pixel copy dest <- source onto `expected`: every destination
// pixel takes the source pixel under its own centre; a negative destination extent runs from
// origin - 1 toward smaller coordinates.
inline void ReferenceCopy(surface::Bitmap& expected, const surface::Rect& dest,
                          const surface::Bitmap& source, surface::Rect src) {
  src = src.Normalized();
  const long long dw = dest.right - dest.left;
  const long long dh = dest.bottom - dest.top;
  const long long sw = src.Width();
  const long long sh = src.Height();
  if (dw == 0 || dh == 0 || sw <= 0 || sh <= 0) return;
  const long long nw = dw < 0 ? -dw : dw;
  const long long nh = dh < 0 ? -dh : dh;
  for (long long j = 0; j < nh; ++j) {
    const long long y = dh > 0 ? dest.top + j : dest.top - 1 - j;
    const long long sy = src.top + (2 * j + 1) * sh / (2 * nh);
    if (y < 0 || y >= expected.Height() || sy < 0 || sy >= source.Height()) continue;
    for (long long i = 0; i < nw; ++i) {
      const long long x = dw > 0 ? dest.left + i : dest.left - 1 - i;
      const long long sx = src.left + (2 * i + 1) * sw / (2 * nw);
      if (x < 0 || x >= expected.Width() || sx < 0 || sx >= source.Width()) continue;
      expected.SetPixel(static_cast<int>(x), static_cast<int>(y),
                        source.PixelAt(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
}

}  // namespace lanternslide::transitions::test
