#pragma once

#include <algorithm>
#include <cstdint>

namespace lanternslide::surface {

// A colour as the show format stores it: $00BBGGRR for an RGB colour. Values with the
// high byte set (system colours, "none", "default") are resolved by the caller.
using Color = std::int32_t;

constexpr Color RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<Color>(r | (g << 8) | (b << 16));
}
constexpr std::uint8_t RedOf(Color c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GreenOf(Color c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(Color c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The pixels left <= x < right, top <= y < bottom. A rectangle may be given with its edges
// reversed; Normalized() swaps them. left == right or top == bottom holds no pixel.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return left >= right || top >= bottom; }
  constexpr Rect Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
  }
  constexpr Rect Offset(int dx, int dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Rectangle intersection; an empty result is (0, 0, 0, 0).
constexpr Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

// The scaled multiply-divide a*b/c: 64-bit intermediate, rounded to the nearest integer with
// halves away from zero; -1 when c is 0.
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t num = static_cast<std::int64_t>(a) * b;
  std::int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Adding half the divisor before truncating rounds halves away from zero.
  std::int64_t q = (num >= 0) ? (num + den / 2) / den : -((-num + den / 2) / den);
  return static_cast<int>(q);
}

}  // namespace lanternslide::surface
