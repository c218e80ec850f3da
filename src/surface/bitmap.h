#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "surface/geometry.h"

namespace lanternslide::surface {

// Memory for pixels that comes zeroed from the system allocator, so that a new bitmap costs no
// pass over its memory: a frame-sized block is mapped for it alone, and its pages are zero
// until written. Elements made without a value are left as they come (zero).
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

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
  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> pixels_;
};

}  // namespace lanternslide::surface
