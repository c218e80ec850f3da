/*
 * Stores images as rows of 24-bit or 32-bit pixels and converts rows between the two forms. A
 * bitmap either owns its pixels or looks into outside memory that a shared keeper holds; both
 * kinds are reached through one data pointer and a stride, so row code need not tell them apart.
 * Sizes are checked before memory is taken, and a zero width or height becomes 0 by 0. Row
 * conversion runs a vector routine first, which reports how many pixels it finished, and a plain
 * loop does the rest.
 */
#include "surface/bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace lanternslide::surface {

namespace {

// Bitmaps above this many pixels are refused: the largest screen and picture sizes the player
// handles stay far below it, and a size check must come before every allocation.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// The product is taken in 64 bits, since two large ints would overflow before the comparison. Zero
// passes, and so does the limit itself: 16384 by 16384 is accepted, 16384 by 16385 throws.
void CheckSize(int width, int height) {
  if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height > kMaxPixels) {
    throw std::length_error("Bitmap size is out of range");
  }
}

void FillRow(std::uint8_t* row, int count, int bpp, Color c) {
  for (int x = 0; x < count; ++x) {
    row[bpp * x + 0] = BlueOf(c);
    row[bpp * x + 1] = GreenOf(c);
    row[bpp * x + 2] = RedOf(c);
    if (bpp == 4) row[bpp * x + 3] = 0xFF;
  }
}

// Bytes of real pixels in a row, without any gap: 5 pixels take 15 or 20. A view's stride may be
// larger, so copies and comparisons use this length and step by the stride.
std::size_t RowBytes(int width, PixelFormat format) {
  return static_cast<std::size_t>(width) * (format == PixelFormat::kBgrx32 ? 4 : 3);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels (48 bytes) in three loads, four shuffles and four stores.
__attribute__((target("ssse3"))) inline void BgrToBgrx16(const std::uint8_t* from,
                                                         std::uint8_t* to) {
  // An index of -1 makes the shuffle write zero, which leaves each fourth byte free for the OR
  // with `opaque` to set to 255.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
  // Four pixels take 12 bytes, so the groups start at source bytes 0, 12, 24 and 36. The middle
  // two straddle two loads and are joined from both; the last is moved down by 4 to start at byte
  // 0 of its register.
  const __m128i p0 = a;
  const __m128i p1 = _mm_alignr_epi8(b, a, 12);
  const __m128i p2 = _mm_alignr_epi8(c, b, 8);
  const __m128i p3 = _mm_srli_si128(c, 4);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_or_si128(_mm_shuffle_epi8(p0, spread), opaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16),
                   _mm_or_si128(_mm_shuffle_epi8(p1, spread), opaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32),
                   _mm_or_si128(_mm_shuffle_epi8(p2, spread), opaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48),
                   _mm_or_si128(_mm_shuffle_epi8(p3, spread), opaque));
}

// The whole row when it has sixteen pixels or more (the last sixteen done again over the ones
// before them, which writes the same values); returns the number of pixels done.
__attribute__((target("ssse3"))) int BgrToBgrxSsse3(const std::uint8_t* from, std::uint8_t* to,
                                                    int count, NextRow next) {
  // Below sixteen pixels the step back at the end would start before the row, so the caller's
  // plain loop takes the whole row.
  if (count < 16) return 0;
  int x = 0;
  // Each step moves 48 source and 64 target bytes, no more than a usual 64-byte cache line, so one
  // request per step on each side is enough.
  if (next.from != 0 || next.to != 0) {
    for (; x + 16 <= count; x += 16) {
      const std::uint8_t* f = from + 3 * static_cast<std::size_t>(x);
      std::uint8_t* t = to + 4 * static_cast<std::size_t>(x);
      PrefetchAt(f, next.from);
      PrefetchAt(t, next.to);
      BgrToBgrx16(f, t);
    }
  } else {
    for (; x + 16 <= count; x += 16) {
      BgrToBgrx16(from + 3 * static_cast<std::size_t>(x), to + 4 * static_cast<std::size_t>(x));
    }
  }
  // With 20 pixels the loop does 0 to 15 and this call does 4 to 19. The source is read again
  // here, so it must not overlap the target.
  if (x < count) {
    BgrToBgrx16(from + 3 * static_cast<std::size_t>(count - 16),
                to + 4 * static_cast<std::size_t>(count - 16));
  }
  return count;
}

__attribute__((target("ssse3"))) int BgrxToBgrSsse3(const std::uint8_t* from, std::uint8_t* to,
                                                    int count) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  // Each store writes 16 bytes for the 12 it fills: it stops two pixels short of the row's end.
  for (; x + 6 <= count; x += 4, from += 16, to += 12) {
    const __m128i bgrx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bgrx, pack));
  }
  // At least two pixels are left whenever the loop ran, and the caller must write them: they cover
  // the four zero bytes that the last store spilled. For 10 pixels the stores end at byte 27 of 30
  // and 8 is returned.
  return x;
}
#else
// Reporting no pixels done leaves the full row to the callers' plain loops.
int BgrToBgrxSsse3(const std::uint8_t*, std::uint8_t*, int, NextRow) { return 0; }
int BgrxToBgrSsse3(const std::uint8_t*, std::uint8_t*, int) { return 0; }
#endif

}  // namespace

// The processor is asked once and the answer kept. The SSSE3 routines may run only after this says
// true, as their instructions fault on a processor without them.
bool HasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

void BgrToBgrx(const std::uint8_t* from, std::uint8_t* to, int count, NextRow next) {
  int x = HasSsse3() ? BgrToBgrxSsse3(from, to, count, next) : 0;
  from += 3 * static_cast<std::size_t>(x);
  to += 4 * static_cast<std::size_t>(x);
  for (; x < count; ++x, from += 3, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = 0xFF;
  }
}

void BgrxToBgr(const std::uint8_t* from, std::uint8_t* to, int count) {
  int x = HasSsse3() ? BgrxToBgrSsse3(from, to, count) : 0;
  from += 4 * static_cast<std::size_t>(x);
  to += 3 * static_cast<std::size_t>(x);
  for (; x < count; ++x, from += 4, to += 3) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}

Bitmap::Bitmap(int width, int height, Color fill)
    : Bitmap(width, height, PixelFormat::kBgr24, fill) {}

Bitmap::Bitmap(int width, int height, PixelFormat format, Color fill) {
  CheckSize(width, height);
  Allocate(width, height, format);
  // New memory is already zero, which is black in 24-bit form. The 32-bit form is filled even for
  // black, because its fourth byte is set to 255.
  if ((fill & 0xFFFFFF) != 0 || format == PixelFormat::kBgrx32) {
    for (int y = 0; y < height_; ++y) FillRow(Row(y), width_, BytesPerPixel(), fill);
  }
}

Bitmap Bitmap::View(int width, int height, std::size_t stride, PixelFormat format,
                    std::uint8_t* pixels, std::shared_ptr<PixelMemory> keeper) {
  CheckSize(width, height);
  Bitmap b;
  // An empty or null view is an ordinary empty bitmap, and the keeper passed in is not held.
  if (width == 0 || height == 0 || pixels == nullptr) return b;
  b.width_ = width;
  b.height_ = height;
  b.stride_ = stride;
  b.format_ = format;
  b.data_ = pixels;
  b.keeper_ = std::move(keeper);
  return b;
}

// Drops the old pixels and any keeper without checking the size, so callers run CheckSize first or
// take the size from an existing bitmap. A fresh vector is built rather than the old one resized,
// since reused memory would not be zero.
void Bitmap::Allocate(int width, int height, PixelFormat format) {
  if (width == 0 || height == 0) width = height = 0;
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = RowBytes(width, format);
  keeper_.reset();
  pixels_ = decltype(pixels_)(stride_ * static_cast<std::size_t>(height));
  data_ = pixels_.data();
}

// The copy keeps the format but packs its rows, leaving out a view's gaps.
Bitmap::Bitmap(const Bitmap& other) {
  Allocate(other.width_, other.height_, other.format_);
  const std::size_t bytes = RowBytes(width_, format_);
  for (int y = 0; y < height_; ++y) std::memcpy(Row(y), other.Row(y), bytes);
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  // The copy is complete before anything here changes, so a failed allocation leaves this bitmap
  // as it was.
  if (this != &other) *this = Bitmap(other);
  return *this;
}

// Moving the vector hands over its block without moving the bytes, so the copied `data_` stays
// valid. The source is left 0 by 0 so that it no longer points at pixels it gave away.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      format_(other.format_),
      data_(other.data_),
      pixels_(std::move(other.pixels_)),
      keeper_(std::move(other.keeper_)) {
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.data_ = nullptr;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  // Without this check, the resets below would empty the bitmap being assigned to itself.
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
  format_ = other.format_;
  data_ = other.data_;
  pixels_ = std::move(other.pixels_);
  keeper_ = std::move(other.keeper_);
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.data_ = nullptr;
  return *this;
}

std::span<const std::uint8_t> Bitmap::Bytes() const {
  if (IsEmpty()) return {};
  // The last row counts without its gap, which may lie outside the memory: 3 rows of 5 24-bit
  // pixels at stride 16 give 2 * 16 + 15 = 47 bytes. The empty case has returned already, so the
  // height is at least 1 here.
  return {data_, stride_ * static_cast<std::size_t>(height_ - 1) + RowBytes(width_, format_)};
}

void Bitmap::Resize(int width, int height, Color fill) {
  CheckSize(width, height);
  if (width == 0 || height == 0) width = height = 0;
  // A view asked for its present size also stops here and stays a view.
  if (width == width_ && height == height_) return;  // every pixel is kept
  Bitmap resized;
  // A view becomes a bitmap of its own, in the usual 24-bit form. New memory is zero: the fill
  // is written only where it is not black.
  resized.Allocate(width, height, keeper_ ? PixelFormat::kBgr24 : format_);
  const int bpp = resized.BytesPerPixel();
  const int keepW = std::min(width, width_);
  const int keepH = std::min(height, height_);
  const bool black = (fill & 0xFFFFFF) == 0 && resized.format_ == PixelFormat::kBgr24;
  for (int y = 0; y < resized.height_; ++y) {
    std::uint8_t* dst = resized.Row(y);
    int from = 0;
    if (y < keepH && keepW > 0) {
      if (format_ == resized.format_) {
        std::memcpy(dst, Row(y), static_cast<std::size_t>(keepW) * bpp);
      } else {
        // The formats differ only when a 32-bit view becomes a 24-bit bitmap, so this is the one
        // conversion needed.
        BgrxToBgr(Row(y), dst, keepW);
      }
      from = keepW;
    }
    // Widening from 4 to 6 fills columns 4 and 5 of the kept rows, and the rows below them from
    // column 0.
    if (!black) FillRow(dst + static_cast<std::size_t>(from) * bpp, width - from, bpp, fill);
  }
  *this = std::move(resized);
}

// The position is not checked: x and y must lie inside the bitmap.
Color Bitmap::PixelAt(int x, int y) const {
  const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * BytesPerPixel();
  return RgbColor(p[2], p[1], p[0]);
}

// The fourth byte of a 32-bit pixel is left as it was.
void Bitmap::SetPixel(int x, int y, Color c) {
  std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * BytesPerPixel();
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

bool operator==(const Bitmap& a, const Bitmap& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  // Bytes are compared directly only when both are 24-bit. Two 32-bit bitmaps go pixel by pixel,
  // as their fourth bytes may differ while the colours match.
  if (a.format_ == b.format_ && a.format_ == PixelFormat::kBgr24) {
    const std::size_t bytes = RowBytes(a.width_, a.format_);
    for (int y = 0; y < a.height_; ++y) {
      if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
    }
    return true;
  }
  for (int y = 0; y < a.height_; ++y) {
    for (int x = 0; x < a.width_; ++x) {
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
    }
  }
  return true;
}

}  // namespace lanternslide::surface
