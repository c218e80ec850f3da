#include "transitions/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "surface/raster.h"
#include "surface/row_parts.h"

namespace lanternslide::transitions {

using surface::Bitmap;
using surface::HasAvx2;
using surface::Rect;
using surface::Region;
using surface::RegionBuilder;

namespace {

// The column pass of every bar primitive is its row pass with x and y exchanged. A pass is
// written once for rows, in terms of the extent along the bars (`along`) and across them
// (`across`), and adds its rectangles through this adapter, to a builder or, for the primitives
// that work on the rectangles themselves, to a list.
struct PassSink {
  RegionBuilder* out;
  bool columns;
  std::vector<Rect>* collected = nullptr;
  // Adds the rectangle spanning a0..a1 along the bars and c0..c1 across them.
  void Add(int a0, int c0, int a1, int c1) const {
    const Rect r = columns ? Rect{c0, a0, c1, a1} : Rect{a0, c0, a1, c1};
    if (out != nullptr) out->AddRect(r);
    if (collected != nullptr) collected->push_back(r);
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

#if defined(__x86_64__) || defined(__i386__)
// The cross-fade's bytes 32 at a time; returns how many it did (a multiple of 32).
__attribute__((target("avx2"))) std::size_t BlendBytesAvx2(std::uint8_t* d, const std::uint8_t* a,
                                                           const std::uint8_t* b, std::size_t n,
                                                           std::uint16_t keep, std::uint16_t take) {
  const __m256i k = _mm256_set1_epi16(static_cast<short>(keep));
  const __m256i t = _mm256_set1_epi16(static_cast<short>(take));
  const __m256i magic = _mm256_set1_epi16(static_cast<short>(41944));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i half[2];
    for (std::size_t h = 0; h < 2; ++h) {
      const __m256i va =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 16 * h)));
      const __m256i vb =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16 * h)));
      const __m256i qa = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(va, k), magic), 6);
      const __m256i qb = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(vb, t), magic), 6);
      half[h] = _mm256_add_epi16(qa, qb);
    }
    // The pack works within 128-bit lanes; the permutation puts the quarters back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(half[0], half[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), packed);
  }
  return i;
}
#else
std::size_t BlendBytesAvx2(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t,
                           std::uint16_t, std::uint16_t) {
  return 0;
}
#endif

// One row of the cross-fade: d = a * (100 - percent) / 100 + b * percent / 100 per byte, each
// quotient truncated on its own. A byte times a weight is at most 25500, and for such products
// (v * 41944) >> 22 is exactly v / 100, which is a 16-bit high multiply and a shift: whole
// vectors of bytes at once. `d` may be `a`.
void BlendRow(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
              int percent) {
  percent = std::clamp(percent, 0, 100);
  const auto keep = static_cast<std::uint16_t>(100 - percent);
  const auto take = static_cast<std::uint16_t>(percent);
  std::size_t i = HasAvx2() ? BlendBytesAvx2(d, a, b, n, keep, take) : 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_set1_epi16(static_cast<short>(keep));
  const __m128i t = _mm_set1_epi16(static_cast<short>(take));
  const __m128i magic = _mm_set1_epi16(static_cast<short>(41944));
  auto part = [&](__m128i v, __m128i weight) {
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, weight), magic), 6);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo =
        _mm_add_epi16(part(_mm_unpacklo_epi8(va, zero), k), part(_mm_unpacklo_epi8(vb, zero), t));
    const __m128i hi =
        _mm_add_epi16(part(_mm_unpackhi_epi8(va, zero), k), part(_mm_unpackhi_epi8(vb, zero), t));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t qa = (static_cast<std::uint32_t>(a[i] * keep) * 41944u) >> 22;
    const std::uint32_t qb = (static_cast<std::uint32_t>(b[i] * take) * 41944u) >> 22;
    d[i] = static_cast<std::uint8_t>(qa + qb);
  }
}

// Rounds to the nearest integer, halves to the even neighbour, in the default rounding mode:
// adding and removing 1.5 * 2^52 leaves no fraction bits, so the hardware rounds exactly once.
inline double RoundHalfEven(double v) {
  // Without -ffast-math the compiler must keep both steps.
  constexpr double kMagic = 6755399441055744.0;
  return (v + kMagic) - kMagic;
}

// The lookup of the rotation for one row, exactly as the definition computes it in double
// precision: every pixel in any path of the rotation gets its source through these two.
struct RowLookup {
  double s;
  double c;
  int pivotX;
  int pivotY;
  double dys;  // (y - pivotY) * s
  double dyc;  // (y - pivotY) * c
  int Sx(int x) const {
    const double dx = x - pivotX;
    return static_cast<int>(RoundHalfEven(dx * c - dys)) + pivotX;
  }
  int Sy(int x) const {
    const double dx = x - pivotX;
    return static_cast<int>(RoundHalfEven(dx * s + dyc)) + pivotY;
  }
};

// The columns lo <= x < hi of [0, width) where `holds` is true, for a predicate that is
// monotonic in x (true on a prefix or on a suffix of the row, or everywhere, or nowhere).
template <class Pred>
std::pair<int, int> MonotonicRun(int width, Pred holds) {
  const bool first = holds(0);
  const bool last = holds(width - 1);
  if (first == last) return first ? std::pair{0, width} : std::pair{0, 0};
  // Binary search for the boundary b: holds(b - 1) == first, holds(b) == last.
  int lo = 0;          // holds(lo) == first
  int hi = width - 1;  // holds(hi) == last
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (holds(mid) == first ? lo : hi) = mid;
  }
  return first ? std::pair{0, hi} : std::pair{hi, width};
}

constexpr std::uint32_t kHalf = 0x80000000u;
constexpr std::uint32_t kDoubt = 1u << 13;  // 2^-19 in 32.32 fixed point
constexpr int kExactEvery = 4096;           // pixels stepped at most from an exact start

constexpr std::int64_t kOneStep = std::int64_t{1} << 32;

// The stepped lookups of the rotation, eight pixels at a time on processors with AVX2: the
// lookups of eight neighbours in vector lanes (integer and fraction parts apart) and their
// source offsets, then eight plain four-byte moves. A group in which a lookup lies near a half,
// or which would read four bytes at the source's very last pixel, is left to the plain steps.
struct Stepper {
  const std::uint8_t* base;  // the source's first row; the rows follow at `stride`
  std::int32_t stride;
  int pivotX;
  int pivotY;
  std::int32_t lastOffset;  // offset of the source's last pixel
  std::int64_t stepX;       // 0 ..  2^32
  std::int64_t stepY;
  bool wide;  // the target's pixels have four bytes
  // Steps from x while x + 9 <= end (the pixel after a group takes the byte a 24-bit store
  // writes past its own); returns where it stopped, with fx, fy and d moved along.
  int GroupsAvx2(int x, int end, std::int64_t& fx, std::int64_t& fy, std::uint8_t*& d) const;
};

#if defined(__x86_64__) || defined(__i386__)
#define LS_AVX2 __attribute__((target("avx2")))

// Lanes k = 0..7 of f + k * step, split into whole and fraction parts.
LS_AVX2 inline void Lanes(std::int64_t f, std::int64_t step, __m256i& whole, __m256i& fraction) {
  alignas(32) std::int32_t hi[8];
  alignas(32) std::uint32_t lo[8];
  for (int k = 0; k < 8; ++k) {
    const std::int64_t v = f + k * step;
    hi[k] = static_cast<std::int32_t>(v >> 32);
    lo[k] = static_cast<std::uint32_t>(v);
  }
  whole = _mm256_load_si256(reinterpret_cast<const __m256i*>(hi));
  fraction = _mm256_load_si256(reinterpret_cast<const __m256i*>(lo));
}

// -1 in the lanes whose fraction lies within kDoubt of a half.
LS_AVX2 inline __m256i NearHalf(__m256i fraction) {
  const __m256i t = _mm256_add_epi32(
      _mm256_xor_si256(fraction, _mm256_set1_epi32(static_cast<std::int32_t>(kHalf))),
      _mm256_set1_epi32(static_cast<std::int32_t>(kDoubt)));
  return _mm256_cmpeq_epi32(
      _mm256_min_epu32(t, _mm256_set1_epi32(static_cast<std::int32_t>(2 * kDoubt))), t);
}

LS_AVX2 inline void Advance(__m256i& whole, __m256i& fraction, __m256i stepWhole,
                            __m256i stepFraction) {
  const __m256i sign = _mm256_set1_epi32(static_cast<std::int32_t>(kHalf));
  const __m256i next = _mm256_add_epi32(fraction, stepFraction);
  // A carry out of the fraction shows as next < fraction, unsigned: -1 in the lane.
  const __m256i carry =
      _mm256_cmpgt_epi32(_mm256_xor_si256(fraction, sign), _mm256_xor_si256(next, sign));
  whole = _mm256_sub_epi32(_mm256_add_epi32(whole, stepWhole), carry);
  fraction = next;
}

LS_AVX2 int Stepper::GroupsAvx2(int x, int end, std::int64_t& fxOut, std::int64_t& fyOut,
                                std::uint8_t*& dOut) const {
  if (x + 9 > end) return x;
  std::int64_t fx = fxOut;
  std::int64_t fy = fyOut;
  std::uint8_t* d = dOut;
  __m256i wx, qx, wy, qy;
  Lanes(fx, stepX, wx, qx);
  Lanes(fy, stepY, wy, qy);
  const std::int64_t groupX = 8 * stepX;
  const std::int64_t groupY = 8 * stepY;
  const __m256i stepWholeX = _mm256_set1_epi32(static_cast<std::int32_t>(groupX >> 32));
  const __m256i stepFracX =
      _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(groupX)));
  const __m256i stepWholeY = _mm256_set1_epi32(static_cast<std::int32_t>(groupY >> 32));
  const __m256i stepFracY =
      _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(groupY)));
  const __m256i pivotXv = _mm256_set1_epi32(pivotX);
  const __m256i pivotYv = _mm256_set1_epi32(pivotY);
  const __m256i stridev = _mm256_set1_epi32(stride);
  const __m256i lastv = _mm256_set1_epi32(lastOffset);
  // How far the source offset moves, about, from a pixel to the one kRowsAhead rows below it in
  // the target: the lookup moves by (-sin, cos) per row.
  constexpr std::int64_t kRowsAhead = 4;
  const std::int64_t ahead =
      ((kRowsAhead * stepX + kHalf) >> 32) * static_cast<std::int64_t>(stride) -
      3 * ((kRowsAhead * stepY + kHalf) >> 32);
  while (x + 9 <= end) {
    const __m256i sx = _mm256_add_epi32(_mm256_add_epi32(wx, _mm256_srli_epi32(qx, 31)), pivotXv);
    const __m256i sy = _mm256_add_epi32(_mm256_add_epi32(wy, _mm256_srli_epi32(qy, 31)), pivotYv);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(sy, stridev),
                                            _mm256_add_epi32(sx, _mm256_add_epi32(sx, sx)));
    const __m256i doubtful = _mm256_or_si256(_mm256_or_si256(NearHalf(qx), NearHalf(qy)),
                                             _mm256_cmpeq_epi32(offset, lastv));
    if (!_mm256_testz_si256(doubtful, doubtful)) break;
    alignas(32) std::int32_t offsets[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), offset);
    // The reads of a steep turn land on a new cache line each. A row's lines are mostly those
    // the rows just above it read too, still in the caches; the few new ones come from memory,
    // too late when asked for a few pixels ahead. So the lines of the pixels four rows below
    // are asked for now, a few rows' time before they are needed.
    for (int k = 0; k < 8; ++k) surface::PrefetchAt(base + offsets[k], ahead);
    if (wide) {
      // Eight plain moves: a gather of the eight is slower on some processors.
      for (int k = 0; k < 8; ++k) {
        std::uint32_t pixel;
        std::memcpy(&pixel, base + offsets[k], 4);
        pixel |= 0xFF000000u;
        std::memcpy(d + 4 * k, &pixel, 4);
      }
      d += 32;
    } else {
      for (int k = 0; k < 8; ++k) std::memcpy(d + 3 * k, base + offsets[k], 4);
      d += 24;
    }
    x += 8;
    fx += groupX;
    fy += groupY;
    Advance(wx, qx, stepWholeX, stepFracX);
    Advance(wy, qy, stepWholeY, stepFracY);
  }
  fxOut = fx;
  fyOut = fy;
  dOut = d;
  return x;
}
#undef LS_AVX2
#else
int Stepper::GroupsAvx2(int x, int, std::int64_t&, std::int64_t&, std::uint8_t*&) const {
  return x;
}
#endif

// The rotation of the definition. Every lookup coordinate is a rounded value that is monotonic
// in x (each double operation rounds monotonically), so the pixels of a row whose lookup lies
// inside the picture form one run; it is found by binary search with the exact formula, and the
// rest of the row is left alone (or taken from `background`).
//
// Inside the run the lookups are affine in x, and are stepped in 32.32 fixed point from an exact
// start at most kExactEvery pixels before. Over that distance the stepped value stays within
// 2^-20 of the exact one, while the double formula stays within 2^-30 of it; both therefore
// round alike unless the value lies within 2^-19 of a half, and those rare pixels (and the exact
// ties of special angles) are computed with the double formula itself. The result is the
// formula's, pixel for pixel, whether the steps are taken one by one or eight at a time.
void Rotate(Bitmap& target, const Bitmap* background, const Bitmap& source, int pivotX, int pivotY,
            double angle) {
  // The sine and cosine are taken in extended precision; the per-pixel products in double
  // precision differ from extended ones only within about 1e-12 of a half, where no pixel of a
  // real picture size falls.
  const auto s = static_cast<double>(std::sin(static_cast<long double>(angle)));
  const auto c = static_cast<double>(std::cos(static_cast<long double>(angle)));
  const int width = std::min(target.Width(), source.Width());
  const int height = std::min(target.Height(), source.Height());
  constexpr int kBpp = Bitmap::kBytesPerPixel;
  auto keepOrBackground = [&](int y, int from, int to) {
    if (background == nullptr || from >= to) return;
    surface::CopyRowPart(target, y, from, *background, y, from, to,
                         surface::RowsBelow(target, *background));
  };
  // The lookups read 24-bit pixels: a source of the other format is read through a copy.
  std::optional<Bitmap> narrowed;
  if (source.Format() != surface::PixelFormat::kBgr24) {
    narrowed.emplace(source.Width(), source.Height());
    surface::DrawBitmap(*narrowed, source, {0, 0});
  }
  const Bitmap& pixels = narrowed ? *narrowed : source;
  // The pixels are written straight into the target, of either form.
  const bool wide = target.Format() == surface::PixelFormat::kBgrx32;
  const std::size_t targetBpp = wide ? 4 : kBpp;
  for (int y = std::max(height, 0); y < target.Height(); ++y)
    keepOrBackground(y, 0, target.Width());
  if (width <= 0 || height <= 0) {
    for (int y = 0; y < std::min(height, target.Height()); ++y)
      keepOrBackground(y, 0, target.Width());
    return;
  }
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = pixels.Row(y);
  const std::uint8_t* lastPixel =
      pixels.Row(height - 1) + static_cast<std::size_t>(width - 1) * kBpp;
  auto lookupOf = [&](int y) {
    const double dy = y - pivotY;
    return RowLookup{s, c, pivotX, pivotY, dy * s, dy * c};
  };

  // The run of every row; the parts of the row outside it are done at once.
  struct Run {
    int lo;
    int hi;
    std::int64_t fx;  // the lookups at lo, exact to 2^-33, in 32.32 fixed point
    std::int64_t fy;
  };
  std::vector<Run> runs(static_cast<std::size_t>(height));
  constexpr long double kOne = 4294967296.0L;  // 2^32
  auto exactAt = [&](int x, int y, std::int64_t& fx, std::int64_t& fy) {
    const long double dx = x - pivotX;
    const long double dy = y - pivotY;
    fx = static_cast<std::int64_t>(std::llround((dx * c - dy * s) * kOne));
    fy = static_cast<std::int64_t>(std::llround((dx * s + dy * c) * kOne));
  };
  // Rows are independent: the processors share them (see ForRowParts).
  surface::ForRowParts(0, height, width, [&](int rowsFrom, int rowsTo) {
    for (int y = rowsFrom; y < rowsTo; ++y) {
      const RowLookup look = lookupOf(y);
      const std::pair<int, int> first = MonotonicRun(width, [&](int x) { return look.Sx(x) >= 0; });
      int lo = first.first;
      int hi = first.second;
      auto narrow = [&](std::pair<int, int> run) {
        lo = std::max(lo, run.first);
        hi = std::min(hi, run.second);
      };
      narrow(MonotonicRun(width, [&](int x) { return look.Sx(x) < width; }));
      narrow(MonotonicRun(width, [&](int x) { return look.Sy(x) >= 0; }));
      narrow(MonotonicRun(width, [&](int x) { return look.Sy(x) < height; }));
      if (lo >= hi) lo = hi = width;
      Run& run = runs[static_cast<std::size_t>(y)];
      run.lo = lo;
      run.hi = hi;
      if (lo < hi) exactAt(lo, y, run.fx, run.fy);
      keepOrBackground(y, 0, lo);
      keepOrBackground(y, hi, target.Width());
    }
  });

  // The fixed-point stepping needs every offset from the pivot well inside 2^17.
  constexpr std::int64_t kReach = std::int64_t{1} << 17;
  auto near = [&](int pivot, int extent) {
    return std::abs(static_cast<std::int64_t>(pivot)) < kReach &&
           std::abs(static_cast<std::int64_t>(extent) - pivot) < kReach;
  };
  const bool stepped = near(pivotX, width) && near(pivotY, height);
  const auto stepX = static_cast<std::int64_t>(std::llround(static_cast<long double>(c) * kOne));
  const auto stepY = static_cast<std::int64_t>(std::llround(static_cast<long double>(s) * kOne));
  const std::size_t sourceBytes = pixels.Stride() * static_cast<std::size_t>(height);
  const bool vectors = stepped && HasAvx2() && stepX >= 0 && stepX <= kOneStep && stepY >= 0 &&
                       stepY <= kOneStep && sourceBytes < (std::size_t{1} << 31);
  const Stepper stepper{.base = pixels.Row(0),
                        .stride = static_cast<std::int32_t>(pixels.Stride()),
                        .pivotX = pivotX,
                        .pivotY = pivotY,
                        .lastOffset = static_cast<std::int32_t>(lastPixel - pixels.Row(0)),
                        .stepX = stepX,
                        .stepY = stepY,
                        .wide = wide};
  surface::ForRowParts(0, height, width, [&](int rowsFrom, int rowsTo) {
    for (int y = rowsFrom; y < rowsTo; ++y) {
      const Run& run = runs[static_cast<std::size_t>(y)];
      if (run.lo >= run.hi) continue;
      const RowLookup look = lookupOf(y);
      const int hi = run.hi;
      std::uint8_t* d = target.Row(y) + static_cast<std::size_t>(run.lo) * targetBpp;
      // Each pixel is moved as four bytes: in a 24-bit target the fourth is overwritten by the
      // next pixel (the run's last takes three), in a 32-bit one it is set. A four-byte read
      // stays inside the source unless it starts at its very last pixel.
      auto put = [&](int x, int sx, int sy) {
        const std::uint8_t* p =
            rows[static_cast<std::size_t>(sy)] + static_cast<std::size_t>(sx) * kBpp;
        if ((wide || x + 1 < hi) && p != lastPixel) {
          std::memcpy(d, p, 4);
        } else {
          std::memcpy(d, p, kBpp);
        }
        if (wide) d[3] = 0xFF;
        d += targetBpp;
      };
      if (!stepped) {
        for (int x = run.lo; x < hi; ++x) put(x, look.Sx(x), look.Sy(x));
        continue;
      }
      for (int from = run.lo; from < hi; from += kExactEvery) {
        const int to = std::min(hi, from + kExactEvery);
        std::int64_t fx = run.fx;
        std::int64_t fy = run.fy;
        if (from != run.lo) exactAt(from, y, fx, fy);
        int x = from;
        while (x < to) {
          // Groups of eight where the processor allows, each stretch of plain steps after them
          // covering the group they stopped at.
          if (vectors) x = stepper.GroupsAvx2(x, std::min(to + 1, hi), fx, fy, d);
          const int stop = vectors ? std::min(to, x + 8) : to;
          for (; x < stop; ++x, fx += stepX, fy += stepY) {
            const auto ux = static_cast<std::uint32_t>(fx) ^ kHalf;
            const auto uy = static_cast<std::uint32_t>(fy) ^ kHalf;
            if (static_cast<std::uint32_t>(ux + kDoubt) <= 2 * kDoubt ||
                static_cast<std::uint32_t>(uy + kDoubt) <= 2 * kDoubt) {
              put(x, look.Sx(x), look.Sy(x));
              continue;
            }
            put(x, static_cast<int>((fx + kHalf) >> 32) + pivotX,
                static_cast<int>((fy + kHalf) >> 32) + pivotY);
          }
        }
      }
    }
  });
}

}  // namespace

void AddBars(RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
             int columnMode, int snap) {
  BarsPass({&out, false}, hLength, w, h, rowMode, snap);
  BarsPass({&out, true}, vLength, h, w, columnMode, snap);
}

Region BarsRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode, int snap) {
  RegionBuilder builder;
  AddBars(builder, hLength, vLength, w, h, rowMode, columnMode, snap);
  return builder.Build();
}

Region BarsIntersectionRegion(int hLength, int vLength, int w, int h, int rowModeA, int columnModeA,
                              int rowModeB, int columnModeB, int snap) {
  std::vector<Rect> a;
  std::vector<Rect> b;
  BarsPass({nullptr, false, &a}, hLength, w, h, rowModeA, snap);
  BarsPass({nullptr, true, &a}, vLength, h, w, columnModeA, snap);
  BarsPass({nullptr, false, &b}, hLength, w, h, rowModeB, snap);
  BarsPass({nullptr, true, &b}, vLength, h, w, columnModeB, snap);
  return surface::IntersectRectUnions(std::move(a), std::move(b));
}

void AddJagged(RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
               int columnMode, RandomGenerator& random) {
  JaggedPass({&out, false}, hLength, w, h, rowMode, random);
  JaggedPass({&out, true}, vLength, h, w, columnMode, random);
}

Region JaggedRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode,
                    RandomGenerator& random) {
  RegionBuilder builder;
  AddJagged(builder, hLength, vLength, w, h, rowMode, columnMode, random);
  return builder.Build();
}

void AddFringe(RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
               int columnMode, RandomGenerator& random) {
  FringePass({&out, false}, hLength, w, h, rowMode, random);
  FringePass({&out, true}, vLength, h, w, columnMode, random);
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

Region TriangleGridRegion(int w, int h, int side, int e) {
  // Each triangle's rows run from y0 down to y0 + e; row y0 + m holds the pixel centres from x0 up
  // to the long edge, which crosses the row's centre line at x0 + side - side (2m + 1) / 2e, so
  // the row's width is side - floor((side (2m + 1) + e) / 2e). The ten triangles of a grid row
  // have the same widths, and where rows of two grid rows overlap the wider one holds the other.
  surface::RegionBandWriter out;
  if (side <= 0 || e <= 0) return out.Finish();
  int tops[10];
  int xs[10];
  for (int i = 0; i < 10; ++i) {
    tops[i] = (h * i) / 10;
    xs[i] = (w * i) / 10;
  }
  const std::int64_t s = side;
  const std::int64_t twoE = 2 * static_cast<std::int64_t>(e);
  std::vector<surface::Span> spans;
  int bandTop = 0;
  int bandWidth = 0;
  auto flush = [&](int bottom) {
    if (bandWidth <= 0 || bandTop >= bottom) return;
    spans.clear();
    for (int x : xs) {
      if (!spans.empty() && x <= spans.back().right) {
        spans.back().right = std::max(spans.back().right, x + bandWidth);
      } else {
        spans.push_back({x, x + bandWidth});
      }
    }
    out.Append(bandTop, bottom, spans);
  };
  const int end = tops[9] + e;
  for (int y = tops[0]; y < end; ++y) {
    int width = 0;
    for (int top : tops) {
      const int m = y - top;
      if (m < 0 || m >= e) continue;
      const auto cut = static_cast<int>((s * (2 * m + 1) + e) / twoE);
      width = std::max(width, side - cut);
    }
    if (width != bandWidth) {
      flush(y);
      bandTop = y;
      bandWidth = width;
    }
  }
  flush(end);
  return out.Finish();
}

Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3) {
  const surface::Point corners[] = {{x1, y1}, {x2, y2}, {x3, y3}};
  return Region::FromPolygon(corners);
}

MirrorStretchCopy PlanMirrorStretch(const Rect& strip, const Bitmap& source, bool flipVertical,
                                    bool flipHorizontal, const Rect& sourceRect) {
  MirrorStretchCopy plan;
  plan.source = surface::Intersect(sourceRect.Normalized(), source.Bounds());
  plan.dest = strip;
  if (flipHorizontal) {
    plan.dest.left = strip.right + 1;
    plan.dest.right = strip.left - 1;
  }
  if (flipVertical) {
    plan.dest.top = strip.bottom + 1;
    plan.dest.bottom = strip.top - 1;
  }
  // A mirrored extent covers the pixels origin + extent .. origin - 1, which is the destination
  // with its edges swapped.
  if (!plan.source.IsEmpty()) plan.changed = plan.dest.Normalized();
  return plan;
}

Rect MirrorStretch(Bitmap& target, const Rect& strip, const Bitmap& source, bool flipVertical,
                   bool flipHorizontal, const Rect& sourceRect) {
  const MirrorStretchCopy plan =
      PlanMirrorStretch(strip, source, flipVertical, flipHorizontal, sourceRect);
  if (plan.source.IsEmpty()) return {};
  surface::StretchCopy(target, plan.dest, source, plan.source);
  return plan.changed;
}

void BlendInto(Bitmap& target, const Bitmap& source, int percent) {
  const int width = std::min(target.Width(), source.Width());
  const int height = std::min(target.Height(), source.Height());
  if (width <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(width) * Bitmap::kBytesPerPixel;
  surface::ForRowParts(0, height, width, [&](int from, int to) {
    surface::SpanWriter writer(target);
    surface::SpanReader reader(source);
    for (int y = from; y < to; ++y) {
      std::uint8_t* d = writer.Open(y, 0, width, true);
      BlendRow(d, d, reader.Read(y, 0, width), bytes, percent);
      writer.Close();
    }
  });
}

void BlendFrom(Bitmap& target, const Bitmap& old, const Bitmap& source, int percent) {
  const int width = target.Width();
  if (width <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(width) * Bitmap::kBytesPerPixel;
  surface::ForRowParts(0, target.Height(), width, [&](int from, int to) {
    surface::SpanWriter writer(target);
    surface::SpanReader oldReader(old);
    surface::SpanReader reader(source);
    for (int y = from; y < to; ++y) {
      std::uint8_t* d = writer.Open(y, 0, width);
      BlendRow(d, oldReader.Read(y, 0, width), reader.Read(y, 0, width), bytes, percent);
      writer.Close();
    }
  });
}

void RotateInto(Bitmap& target, const Bitmap& source, int pivotX, int pivotY, double angle) {
  Rotate(target, nullptr, source, pivotX, pivotY, angle);
}

void RotateFrom(Bitmap& target, const Bitmap& old, const Bitmap& source, int pivotX, int pivotY,
                double angle) {
  Rotate(target, &old, source, pivotX, pivotY, angle);
}

}  // namespace lanternslide::transitions
