#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "surface/geometry.h"

namespace lanternslide::surface {

// A 24-bit image: three bytes per pixel in the order blue, green, red; row 0 at the top;
// each row reachable directly. A new bitmap is 0 by 0.
class Bitmap {
 public:
  static constexpr int kBytesPerPixel = 3;

  Bitmap() = default;
  Bitmap(int width, int height, Color fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  std::size_t Stride() const { return stride_; }

  std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * stride_;
  }
  std::span<const std::uint8_t> Bytes() const { return pixels_; }

  // Keeps the old pixels at the top-left corner and fills any added area with `fill`.
  void Resize(int width, int height, Color fill);
  // The colour of one pixel as $00BBGGRR (for tests and tools; inner loops use Row()).
  Color PixelAt(int x, int y) const;
  void SetPixel(int x, int y, Color c);

  friend bool operator==(const Bitmap&, const Bitmap&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace lanternslide::surface
