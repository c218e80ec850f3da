#include "surface/bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lanternslide::surface {

namespace {

// Bitmaps above this many pixels are refused: the largest screen and picture sizes the player
// handles stay far below it, and a size check must come before every allocation.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

void CheckSize(int width, int height) {
  if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height > kMaxPixels) {
    throw std::length_error("Bitmap size is out of range");
  }
}

void FillRow(std::uint8_t* row, int count, Color c) {
  for (int x = 0; x < count; ++x) {
    row[3 * x + 0] = BlueOf(c);
    row[3 * x + 1] = GreenOf(c);
    row[3 * x + 2] = RedOf(c);
  }
}

}  // namespace

Bitmap::Bitmap(int width, int height, Color fill) { Resize(width, height, fill); }

void Bitmap::Resize(int width, int height, Color fill) {
  CheckSize(width, height);
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) return;  // every pixel is kept
  const std::size_t stride = static_cast<std::size_t>(width) * kBytesPerPixel;
  // New memory is zero: the fill is written only where it is not black.
  decltype(pixels_) pixels(stride * static_cast<std::size_t>(height));
  const int keepW = std::min(width, width_);
  const int keepH = std::min(height, height_);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * stride;
    int from = 0;
    if (y < keepH && keepW > 0) {
      std::memcpy(dst, Row(y), static_cast<std::size_t>(keepW) * kBytesPerPixel);
      from = keepW;
    }
    if ((fill & 0xFFFFFF) != 0) {
      FillRow(dst + static_cast<std::size_t>(from) * kBytesPerPixel, width - from, fill);
    }
  }
  width_ = width;
  height_ = height;
  stride_ = stride;
  pixels_ = std::move(pixels);
}

Color Bitmap::PixelAt(int x, int y) const {
  const std::uint8_t* p = Row(y) + 3 * x;
  return RgbColor(p[2], p[1], p[0]);
}

void Bitmap::SetPixel(int x, int y, Color c) {
  std::uint8_t* p = Row(y) + 3 * x;
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

}  // namespace lanternslide::surface
