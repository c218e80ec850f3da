#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// How a bitmap's pixels lie in memory: three bytes blue, green, red (every picture and working
// image), or four with a fourth byte that means nothing (the format a window system reads
// frames in, so that a frame drawn there is shown without a pass of its own).
enum class PixelFormat : std::uint8_t { kBgr24, kBgrx32 };

// Keeps alive memory that bitmaps look into without owning it, such as a window's shared image.
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
};

// An image: pixels in one of the formats above; row 0 at the top; each row reachable directly.
// A new bitmap is 0 by 0 and 24-bit. A bitmap may look into memory it does not own (View):
// drawing on it draws there, and a copy of it is a bitmap of its own.
class Bitmap {
 public:
  // The bytes per pixel of the 24-bit format.
  static constexpr int kBytesPerPixel = 3;

  Bitmap() = default;
  Bitmap(int width, int height, Color fill = 0);
  Bitmap(int width, int height, PixelFormat format, Color fill = 0);
  // The pixels at `pixels`, rows `stride` bytes apart, in memory that `keeper` keeps alive.
  static Bitmap View(int width, int height, std::size_t stride, PixelFormat format,
                     std::uint8_t* pixels, std::shared_ptr<PixelMemory> keeper);

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  ~Bitmap() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  std::size_t Stride() const { return stride_; }
  PixelFormat Format() const { return format_; }
  int BytesPerPixel() const { return format_ == PixelFormat::kBgrx32 ? 4 : 3; }
  // The memory a view looks into (null for a bitmap with pixels of its own).
  const PixelMemory* Memory() const { return keeper_.get(); }

  std::uint8_t* Row(int y) { return data_ + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* Row(int y) const { return data_ + static_cast<std::size_t>(y) * stride_; }
  // All rows, from the first pixel to the last (a view's row gaps included).
  std::span<const std::uint8_t> Bytes() const;

  // Keeps the old pixels at the top-left corner and fills any added area with `fill`. A view
  // changed in size becomes a bitmap of its own.
  void Resize(int width, int height, Color fill);
  // The colour of one pixel as $00BBGGRR (for tests and tools; inner loops use Row()).
  Color PixelAt(int x, int y) const;
  void SetPixel(int x, int y, Color c);

  // The same size and the same colour in every pixel, whatever the formats.
  friend bool operator==(const Bitmap& a, const Bitmap& b);

 private:
  void Allocate(int width, int height, PixelFormat format);

  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  PixelFormat format_ = PixelFormat::kBgr24;
  std::uint8_t* data_ = nullptr;
  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> pixels_;
  std::shared_ptr<PixelMemory> keeper_;
};

// Where the pixels that the next row of a row-by-row operation will read and write lie, as
// byte distances from the pixels of this row, in the source and in the target. Converting a
// row with them asks the memory for the next row's pixels while this row is done: a frame's
// rows are read in parts (a wipe, a band of a region), where the processor's own prefetching
// starts afresh on every row and a row would otherwise wait for memory again and again. Zero
// distances ask for nothing. An address asked for this way is never read or written, so it
// may lie outside the bitmaps.
struct NextRow {
  std::ptrdiff_t from = 0;
  std::ptrdiff_t to = 0;
};

// Asks the memory for the cache line `distance` bytes from `p`. The line is never read here, so
// the address may lie outside any object (it is worked out as a number, not as a pointer).
inline void PrefetchAt(const void* p, std::ptrdiff_t distance) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) +
                                                   static_cast<std::uintptr_t>(distance)));
}

// Whether the processor has the vector instructions that some primitives use where it has them
// (always false off x86).
bool HasSsse3();
bool HasAvx2();

// One row of `count` pixels from 24-bit to 32-bit (the fourth byte 255) and back.
void BgrToBgrx(const std::uint8_t* from, std::uint8_t* to, int count, NextRow next = {});
void BgrxToBgr(const std::uint8_t* from, std::uint8_t* to, int count);

}  // namespace lanternslide::surface
