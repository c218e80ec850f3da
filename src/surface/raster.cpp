#include "surface/raster.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "surface/row_parts.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// ForEachSpan with the area's rows cut into parts that the processors do at the same time
// (see ForRowParts): rowSpan must only write the row it is given.
template <class RowSpan>
void ForEachSpanInParts(const Rect& area, const Region* clip, RowSpan&& rowSpan) {
  if (area.IsEmpty()) return;
  ForRowParts(area.top, area.bottom, area.Width(), [&](int from, int to) {
    ForEachSpan({area.left, from, area.right, to}, clip, rowSpan);
  });
}

// The destination range of one axis of a stretch copy and, for each destination coordinate in
// it, the source coordinate it samples.
struct AxisMap {
  int lo = 0;
  int hi = 0;               // destination coordinates lo <= t < hi
  std::vector<int> source;  // source coordinate of destination lo + k
  bool identity = false;    // source = t + shift for every t (an unscaled, unmirrored copy)
  int shift = 0;
};

// The indices i (counted from the origin) of one axis of a stretch copy that land inside the
// target and sample inside the source: iFrom <= i < iTo.
struct AxisIndices {
  std::int64_t n = 0;
  std::int64_t iFrom = 0;
  std::int64_t iTo = 0;
};

// The centre of destination pixel i, (i + 1/2) * sourceExtent / n, in 16.16 fixed point.
std::int64_t SampleOf(std::int64_t i, std::int64_t n, int sourceStart, int sourceExtent) {
  const std::int64_t pos = (((2 * i + 1) * sourceExtent) << 16) / (2 * n);
  return sourceStart + (pos >> 16);
}

AxisIndices AxisRange(int origin, int extent, int sourceStart, int sourceExtent, int sourceSize,
                      int targetSize) {
  AxisIndices r;
  r.n = extent < 0 ? -static_cast<std::int64_t>(extent) : extent;
  // Only the indices that land inside the target are mapped, so a destination far larger than
  // the target costs no more than the target's own size.
  if (extent > 0) {
    r.iFrom = std::max<std::int64_t>(0, -static_cast<std::int64_t>(origin));
    r.iTo = std::min<std::int64_t>(r.n, static_cast<std::int64_t>(targetSize) - origin);
  } else {
    r.iFrom = std::max<std::int64_t>(0, static_cast<std::int64_t>(origin) - targetSize);
    r.iTo = std::min<std::int64_t>(r.n, origin);
  }
  // The mapping is monotonic, so the indices whose sample lies inside the source form one run.
  auto outside = [&](std::int64_t i) {
    const std::int64_t s = SampleOf(i, r.n, sourceStart, sourceExtent);
    return s < 0 || s >= sourceSize;
  };
  while (r.iFrom < r.iTo && outside(r.iFrom)) ++r.iFrom;
  while (r.iTo > r.iFrom && outside(r.iTo - 1)) --r.iTo;
  return r;
}

// The destination coordinates lo <= t < hi that the indices of `r` cover.
std::pair<int, int> AxisSpan(const AxisIndices& r, int origin, int extent) {
  if (r.iFrom >= r.iTo) return {0, 0};
  const int lo = static_cast<int>(extent > 0 ? origin + r.iFrom : origin - r.iTo);
  return {lo, lo + static_cast<int>(r.iTo - r.iFrom)};
}

AxisMap MapAxis(int origin, int extent, int sourceStart, int sourceExtent, int sourceSize,
                int targetSize) {
  AxisMap m;
  const AxisIndices r =
      AxisRange(origin, extent, sourceStart, sourceExtent, sourceSize, targetSize);
  if (r.iFrom >= r.iTo) return m;
  const auto count = static_cast<std::size_t>(r.iTo - r.iFrom);
  m.source.resize(count);
  // Filled from the lowest destination coordinate up.
  for (std::int64_t i = r.iFrom; i < r.iTo; ++i) {
    const auto k = static_cast<std::size_t>(extent > 0 ? i - r.iFrom : r.iTo - 1 - i);
    m.source[k] = static_cast<int>(SampleOf(i, r.n, sourceStart, sourceExtent));
  }
  std::tie(m.lo, m.hi) = AxisSpan(r, origin, extent);
  m.identity = extent > 0 && r.n == sourceExtent;
  m.shift = m.source.front() - m.lo;
  return m;
}

// Whether an operation over `area` writes whole rows of the target: one stream, which the
// processor's own prefetching follows, so that such rows ask for nothing ahead (see NextRow).
bool WholeRows(const Rect& area, const Region* clip, const Bitmap& target) {
  return clip == nullptr && area.left == 0 && area.right == target.Width();
}

// Copies n bytes. The spans of a dense region are a handful of pixels each, where a call into
// the library's memcpy costs more than the copy itself; short lengths are done with two
// overlapping moves of a fixed size instead.
inline void CopyBytes(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  if (n >= 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// Calls change(l, r, inside) for every maximal run l <= x < r that lies in exactly one of two
// sorted, disjoint span lists; `inside` tells whether it lies in `to`.
template <class Change>
void ForEachDifference(std::span<const Span> from, std::span<const Span> to, Change&& change) {
  std::size_t i = 0;
  std::size_t j = 0;
  bool inFrom = false;
  bool inTo = false;
  int previous = 0;  // the last edge passed; the state holds from it to the next edge
  Span run{};        // the run found so far but not yet reported
  bool runInside = false;
  bool pending = false;
  for (;;) {
    const int xa = i < from.size() ? (inFrom ? from[i].right : from[i].left) : INT_MAX;
    const int xb = j < to.size() ? (inTo ? to[j].right : to[j].left) : INT_MAX;
    const int x = std::min(xa, xb);
    if (x == INT_MAX) break;
    if (inFrom != inTo && previous < x) {
      if (pending && run.right == previous && runInside == inTo) {
        run.right = x;
      } else {
        if (pending) change(run.left, run.right, runInside);
        run = {previous, x};
        runInside = inTo;
        pending = true;
      }
    }
    if (xa == x) {
      if (inFrom) ++i;
      inFrom = !inFrom;
    }
    if (xb == x) {
      if (inTo) ++j;
      inTo = !inTo;
    }
    previous = x;
  }
  if (pending) change(run.left, run.right, runInside);
}

// Byte-wise select: d = m ? a : b, on whole rows that the compiler runs as vectors.
void SelectBytes(std::uint8_t* __restrict d, const std::uint8_t* __restrict a,
                 const std::uint8_t* __restrict b, const std::uint8_t* __restrict m,
                 std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    d[i] = static_cast<std::uint8_t>((a[i] & m[i]) | (b[i] & ~m[i]));
}

// Sampling a row through a column map four pixels at a time with byte shuffles (SSSE3): the
// map is the same for every row of a copy, so for each group of four destination pixels the
// source bytes they take, which lie within 32 bytes when the copy magnifies or squeezes by up
// to about three, are planned once as a start and two shuffle masks. A row is then two loads,
// two shuffles and one store per four pixels instead of four separate moves.
struct GroupPlan {
  std::uint32_t start = 0;     // byte offset in the source row of the 32-byte (or 16-byte) window
  std::uint8_t low[16] = {};   // output byte -> byte of window[0, 16), 0x80 for none
  std::uint8_t high[16] = {};  // output byte -> byte of window[16, 32), 0x80 for none
  bool shuffled = false;       // false: the group is sampled one pixel at a time
  bool narrow = false;         // a 16-byte window holds everything (`high` is then unused)
};

// Plans the groups of `offsets` (byte offsets per destination pixel) whose window stays inside
// a source row of `rowBytes` bytes, for destination pixels of `outBpp` bytes (3, or 4 with the
// fourth left for the caller to fill).
std::vector<GroupPlan> PlanGroups(std::span<const std::uint32_t> offsets, std::size_t rowBytes,
                                  int outBpp) {
  std::vector<GroupPlan> plans;
  plans.reserve(offsets.size() / 4);
  for (std::size_t g = 0; g < offsets.size() / 4; ++g) {
    const std::span<const std::uint32_t> four = offsets.subspan(4 * g, 4);
    const std::uint32_t first = *std::min_element(four.begin(), four.end());
    const std::uint32_t last = *std::max_element(four.begin(), four.end()) + kBpp;
    GroupPlan& plan = plans.emplace_back();
    // The window is read whole, so it must lie inside the source row.
    plan.narrow = last - first <= 16 && first + 16 <= rowBytes;
    if (!plan.narrow && (last - first > 32 || first + 32 > rowBytes)) continue;
    plan.start = first;
    plan.shuffled = true;
    for (int j = 0; j < 16; ++j) {
      plan.low[j] = plan.high[j] = 0x80;
      if (j >= 4 * outBpp || j % outBpp == 3) continue;
      const std::uint32_t at = four[static_cast<std::size_t>(j / outBpp)] +
                               static_cast<std::uint32_t>(j % outBpp) - first;
      if (at < 16) {
        plan.low[j] = static_cast<std::uint8_t>(at);
      } else {
        plan.high[j] = static_cast<std::uint8_t>(at - 16);
      }
    }
  }
  return plans;
}

// The four pixels of a group that is not shuffled, one four-byte move each (a 32-bit pixel then
// gets its fourth byte).
inline void OneByOne(std::uint8_t* d, const std::uint8_t* srow, const std::uint32_t* offsets,
                     int outBpp) {
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint8_t* p = d + i * static_cast<std::size_t>(outBpp);
    std::memcpy(p, srow + offsets[i], 4);
    if (outBpp == 4) p[3] = 0xFF;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Asks for the lines of the next row that the groups of a row will need: the target's line
// every four groups (64 bytes of 32-bit pixels), and the source's at the end of each group's
// window. Asking at every group measured faster than first checking whether the window has
// entered a new line: that branch follows the scale, and is mispredicted at most scales.
class RowAhead {
 public:
  explicit RowAhead(NextRow next) : next_(next) {}
  void Group(std::size_t g, const std::uint8_t* d, const std::uint8_t* s) {
    if (g % 4 == 0) PrefetchAt(d, next_.to);
    // A group reads at most 32 bytes from `s`.
    PrefetchAt(s, next_.from + 31);
  }
  // A group sampled one pixel at a time (a strong squeeze, whose pixels lie far apart): the
  // source's lines at its first and third pixels, which measured faster than asking at every
  // pixel (at 1080p, where more of the source stays in the caches) and than at the first alone.
  void Pixels(std::size_t g, const std::uint8_t* d, const std::uint8_t* srow,
              const std::uint32_t* offsets) {
    if (g % 4 == 0) PrefetchAt(d, next_.to);
    PrefetchAt(srow + offsets[0], next_.from);
    PrefetchAt(srow + offsets[2], next_.from);
  }

 private:
  NextRow next_;
};

// Writes the shuffled groups of a row from destination pixel 0 on, while at least two pixels
// follow the group (a 24-bit store runs four bytes into them, and they are written after it);
// returns the number of pixels done. Groups planned one pixel at a time are done that way here.
// Destination pixels have `outBpp` bytes; the fourth byte of a 32-bit pixel is set to 0xFF.
// With kAhead, the next row is asked for (see RowAhead); without, the loops stay as tight as
// a copy of whole rows, which needs no asking, wants them.
template <bool kAhead>
__attribute__((target("ssse3"))) std::size_t ShuffleRowWith(
    std::uint8_t* d, const std::uint8_t* srow, std::span<const GroupPlan> plans,
    const std::uint32_t* offsets, std::size_t count, bool allNarrow, int outBpp, NextRow next) {
  const std::size_t step = 4 * static_cast<std::size_t>(outBpp);
  const __m128i fill =
      outBpp == 4 ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : _mm_setzero_si128();
  std::size_t g = 0;
  RowAhead ahead(next);
  // A magnified copy (and a mild squeeze) needs only one 16-byte window per group: one load and
  // one shuffle.
  if (allNarrow) {
    for (; 4 * g + 6 <= count && g < plans.size(); ++g, d += step) {
      const GroupPlan& plan = plans[g];
      if (!plan.shuffled) {
        if constexpr (kAhead) ahead.Pixels(g, d, srow, offsets + 4 * g);
        OneByOne(d, srow, offsets + 4 * g, outBpp);
        continue;
      }
      if constexpr (kAhead) ahead.Group(g, d, srow + plan.start);
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(d),
          _mm_or_si128(
              _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srow + plan.start)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.low))),
              fill));
    }
    return 4 * g;
  }
  for (; 4 * g + 6 <= count && g < plans.size(); ++g, d += step) {
    const GroupPlan& plan = plans[g];
    if (!plan.shuffled) {
      if constexpr (kAhead) ahead.Pixels(g, d, srow, offsets + 4 * g);
      OneByOne(d, srow, offsets + 4 * g, outBpp);
      continue;
    }
    if constexpr (kAhead) ahead.Group(g, d, srow + plan.start);
    const std::uint8_t* w = srow + plan.start;
    const __m128i low =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.low)));
    const __m128i high =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_or_si128(low, high), fill));
  }
  return 4 * g;
}

// Whole 32-bit rows of narrow groups, two groups (eight pixels) to a 32-byte vector: each half
// is one group's window and mask, as in ShuffleRowWith. Returns the pixels done; the caller goes
// on from there. Stops before a group that is not shuffled.
__attribute__((target("avx2"))) std::size_t ShuffleNarrowPairs(std::uint8_t* d,
                                                               const std::uint8_t* srow,
                                                               std::span<const GroupPlan> plans,
                                                               std::size_t count, NextRow next) {
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const bool ahead = next.from != 0 || next.to != 0;
  std::size_t g = 0;
  // A pair stores exactly its eight 32-bit pixels, so it may end at the row's last pixel.
  for (; 4 * g + 8 <= count && g + 1 < plans.size(); g += 2, d += 32) {
    const GroupPlan& a = plans[g];
    const GroupPlan& b = plans[g + 1];
    if (!a.shuffled || !b.shuffled) break;
    if (ahead) {
      // Narrow windows of two groups lie less than a line apart, so asking for each pair's
      // first window asks for every line the row reads; the target's line holds two pairs.
      PrefetchAt(srow + a.start, next.from);
      if (g % 4 == 0) PrefetchAt(d, next.to);
    }
    const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(srow + b.start),
                                               reinterpret_cast<const __m128i*>(srow + a.start));
    const __m256i mask = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b.low),
                                             reinterpret_cast<const __m128i*>(a.low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(_mm256_shuffle_epi8(window, mask), fill));
  }
  return 4 * g;
}

std::size_t ShuffleRow(std::uint8_t* d, const std::uint8_t* srow, std::span<const GroupPlan> plans,
                       const std::uint32_t* offsets, std::size_t count, bool allNarrow, int outBpp,
                       NextRow next) {
  if (allNarrow && outBpp == 4 && HasAvx2()) {
    const std::size_t done = ShuffleNarrowPairs(d, srow, plans, count, next);
    const std::size_t groups = done / 4;
    // The pairs stop at the first group sampled one pixel at a time: a strong squeeze has
    // nothing but those, and its rows ask for the next row as any other.
    auto rest = next.from != 0 || next.to != 0 ? ShuffleRowWith<true> : ShuffleRowWith<false>;
    return done + rest(d + done * 4, srow, plans.subspan(groups), offsets + done, count - done,
                       allNarrow, outBpp, next);
  }
  if (next.from != 0 || next.to != 0) {
    return ShuffleRowWith<true>(d, srow, plans, offsets, count, allNarrow, outBpp, next);
  }
  return ShuffleRowWith<false>(d, srow, plans, offsets, count, allNarrow, outBpp, next);
}
#else
std::size_t ShuffleRow(std::uint8_t*, const std::uint8_t*, std::span<const GroupPlan>,
                       const std::uint32_t*, std::size_t, bool, int, NextRow) {
  return 0;
}
#endif

// Storing 24-bit pixels into a 32-bit row (the window's image) while composing, instead of
// composing a 24-bit row first and converting it in a second pass.
#if defined(__x86_64__) || defined(__i386__)
// The four 32-bit stores of the sixteen 24-bit pixels held in a, b, c (48 bytes).
__attribute__((target("ssse3"))) inline void StoreBgrx16(std::uint8_t* d, __m128i a, __m128i b,
                                                         __m128i c) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto* out = reinterpret_cast<__m128i*>(d);
  _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(a, spread), opaque));
  _mm_storeu_si128(out + 1,
                   _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), opaque));
  _mm_storeu_si128(out + 2,
                   _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), opaque));
  _mm_storeu_si128(out + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), opaque));
}

// Pixels 0 .. count - 1 of a 32-bit row from `inside` where the 24-bit byte mask is set and
// from `outside` elsewhere, sixteen at a time; returns the number done. The next row of both
// sources (`next.from` on) and of the target is asked for meanwhile.
__attribute__((target("ssse3"))) int SelectSpreadSsse3(std::uint8_t* d, const std::uint8_t* inside,
                                                       const std::uint8_t* outside,
                                                       const std::uint8_t* mask, int count,
                                                       NextRow next) {
  const auto select = [&](std::size_t at) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at));
    return _mm_or_si128(
        _mm_and_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(inside + at))),
        _mm_andnot_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(outside + at))));
  };
  int x = 0;
  for (std::size_t at = 0; x + 16 <= count; x += 16, at += 48, d += 64) {
    PrefetchAt(inside + at, next.from);
    PrefetchAt(outside + at, next.from);
    PrefetchAt(d, next.to);
    StoreBgrx16(d, select(at), select(at + 16), select(at + 32));
  }
  return x;
}

// Pixels x .. end - 1 of a 32-bit row `d` of `width` pixels from the 24-bit row `from`, in
// whole vectors, the last of which may go on past `end` over pixels that a later run writes
// again. No vector reads or writes past the row's end: the row's last pixels are done one by one.
__attribute__((target("ssse3"))) inline void SpreadRun(std::uint8_t* d, const std::uint8_t* from,
                                                       int x, int end, int width, NextRow next) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 16 <= end; x += 16) {
    const std::uint8_t* f = from + static_cast<std::size_t>(x) * kBpp;
    std::uint8_t* t = d + static_cast<std::size_t>(x) * 4;
    PrefetchAt(f, next.from);
    PrefetchAt(t, next.to);
    StoreBgrx16(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(f)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 16)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 32)));
  }
  // Four pixels at a time: a 16-byte read from the first of them, which stays in the row while
  // two more pixels follow.
  for (; x < end && x + 6 <= width; x += 4) {
    const std::uint8_t* f = from + static_cast<std::size_t>(x) * kBpp;
    std::uint8_t* t = d + static_cast<std::size_t>(x) * 4;
    PrefetchAt(f, next.from);
    PrefetchAt(t, next.to);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t),
                     _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
  }
  for (; x < end; ++x) {
    std::memcpy(d + static_cast<std::size_t>(x) * 4, from + static_cast<std::size_t>(x) * kBpp,
                kBpp);
    d[static_cast<std::size_t>(x) * 4 + 3] = 0xFF;
  }
}

// A whole 32-bit row of `width` pixels from `inside` within the spans (sorted, inside the row,
// neither overlapping nor touching) and from `outside` elsewhere. The runs are written from left
// to right, each in whole vectors that may go on past its end, so that a short run costs one or
// two vector stores instead of a loop over its pixels; the run that follows writes its own
// pixels again.
__attribute__((target("ssse3"))) void SpreadSpansSsse3(std::uint8_t* d, const std::uint8_t* inside,
                                                       const std::uint8_t* outside,
                                                       std::span<const Span> spans, int width,
                                                       NextRow next) {
  int at = 0;
  for (const Span& s : spans) {
    SpreadRun(d, outside, at, s.left, width, next);
    SpreadRun(d, inside, s.left, s.right, width, next);
    at = s.right;
  }
  SpreadRun(d, outside, at, width, width, next);
}

// Eight 32-bit destination pixels at a time from a source row already widened to 32 bits: each
// eight are one permutation of the eight widened pixels from their base (see StretchPlan).
// Returns the pixels done.
__attribute__((target("avx2"))) std::size_t SpreadWideRow(std::uint8_t* d,
                                                          const std::uint32_t* wide,
                                                          std::span<const std::uint32_t> bases,
                                                          const std::uint32_t* indices,
                                                          NextRow next) {
  for (std::size_t g = 0; g < bases.size(); ++g, d += 32, indices += 8) {
    if (next.to != 0 && g % 2 == 0) PrefetchAt(d, next.to);
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + bases[g]));
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permutevar8x32_epi32(pixels, order));
  }
  return 8 * bases.size();
}
#else
int SelectSpreadSsse3(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                      int, NextRow) {
  return 0;
}
std::size_t SpreadWideRow(std::uint8_t*, const std::uint32_t*, std::span<const std::uint32_t>,
                          const std::uint32_t*, NextRow) {
  return 0;
}
void SpreadSpansSsse3(std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                      std::span<const Span>, int, NextRow) {}
#endif

// A 32-bit row of `count` pixels from two 24-bit rows through a 24-bit byte mask.
void SelectSpread(std::uint8_t* d, const std::uint8_t* inside, const std::uint8_t* outside,
                  const std::uint8_t* mask, int count, NextRow next) {
  const int done = HasSsse3() ? SelectSpreadSsse3(d, inside, outside, mask, count, next) : 0;
  for (int x = done; x < count; ++x) {
    const std::size_t i = static_cast<std::size_t>(x) * kBpp;
    std::uint8_t* p = d + static_cast<std::size_t>(x) * 4;
    for (int k = 0; k < kBpp; ++k) {
      p[k] = static_cast<std::uint8_t>((inside[i + k] & mask[i + k]) |
                                       (outside[i + k] & ~mask[i + k]));
    }
    p[3] = 0xFF;
  }
}

}  // namespace

std::uint8_t* SpanWriter::Open(int y, int x0, int x1, bool load) {
  if (direct_) return target_.Row(y) + static_cast<std::size_t>(x0) * kBpp;
  y_ = y;
  x0_ = x0;
  x1_ = x1;
  // One byte more than the span: a four-byte move may write it.
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * kBpp + 1;
  if (scratch_.size() < bytes) scratch_.resize(bytes);
  if (load) BgrxToBgr(target_.Row(y) + 4 * static_cast<std::size_t>(x0), scratch_.data(), x1 - x0);
  return scratch_.data();
}

const std::uint8_t* SpanReader::Read(int y, int x0, int x1) {
  if (direct_) return source_.Row(y) + static_cast<std::size_t>(x0) * kBpp;
  // One pixel more than the span, so that a four-byte read of its last pixel stays inside.
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0 + 1) * kBpp;
  if (scratch_.size() < bytes) scratch_.resize(bytes);
  BgrxToBgr(source_.Row(y) + 4 * static_cast<std::size_t>(x0), scratch_.data(), x1 - x0);
  return scratch_.data();
}

NextRow RowsBelow(const Bitmap& target, const Bitmap& source, int sourceRows) {
  return {static_cast<std::ptrdiff_t>(source.Stride()) * sourceRows,
          static_cast<std::ptrdiff_t>(target.Stride())};
}

void CopyRowPart(Bitmap& target, int ty, int tx, const Bitmap& source, int sy, int x0, int x1,
                 NextRow next) {
  if (x0 >= x1) return;
  const int tb = target.BytesPerPixel();
  const int sb = source.BytesPerPixel();
  std::uint8_t* d = target.Row(ty) + static_cast<std::size_t>(tx) * tb;
  const std::uint8_t* from = source.Row(sy) + static_cast<std::size_t>(x0) * sb;
  if (tb == sb) {
    std::memcpy(d, from, static_cast<std::size_t>(x1 - x0) * tb);
  } else if (tb == 4) {
    BgrToBgrx(from, d, x1 - x0, next);
  } else {
    BgrxToBgr(from, d, x1 - x0);
  }
}

void FillRect(Bitmap& target, const Rect& r, Color color, const Region* clip) {
  const Rect area = Intersect(r.Normalized(), target.Bounds());
  const std::uint8_t pixel[4] = {BlueOf(color), GreenOf(color), RedOf(color), 0xFF};
  const int bpp = target.BytesPerPixel();
  ForEachSpanInParts(area, clip, [&](int y, int x0, int x1) {
    std::uint8_t* p = target.Row(y) + static_cast<std::size_t>(x0) * bpp;
    for (int x = x0; x < x1; ++x, p += bpp) std::memcpy(p, pixel, static_cast<std::size_t>(bpp));
  });
}

void DrawBitmap(Bitmap& target, const Bitmap& source, Point at, const Region* clip) {
  if (clip == nullptr && at == Point{} && target.Width() == source.Width() &&
      target.Height() == source.Height() && target.Format() == source.Format() &&
      target.Stride() == source.Stride()) {
    // The common full-frame case is a block copy.
    if (!source.IsEmpty()) {
      ForRowParts(0, source.Height(), source.Width(), [&](int from, int to) {
        std::memcpy(target.Row(from), source.Row(from),
                    source.Stride() * static_cast<std::size_t>(to - from));
      });
    }
    return;
  }
  const Rect placed{at.x, at.y, at.x + source.Width(), at.y + source.Height()};
  const Rect area = Intersect(placed, target.Bounds());
  const NextRow next = WholeRows(area, clip, target) ? NextRow{} : RowsBelow(target, source);
  ForEachSpanInParts(area, clip, [&](int y, int x0, int x1) {
    CopyRowPart(target, y, x0, source, y - at.y, x0 - at.x, x1 - at.x, next);
  });
}

namespace {

// A stretch copy worked out once for all its rows: the source of every destination row and
// column, and the shuffle plans of whole rows.
struct StretchPlan {
  AxisMap xs;
  AxisMap ys;
  std::vector<std::uint32_t> offsets;  // byte offset in the source row, per destination column
  std::vector<GroupPlan> plans;
  bool allNarrow = true;
  Rect area;  // the destination pixels written
  bool wholeRows = false;
  bool repeatsRows = false;  // neighbouring rows sample the same source row (a magnification)
  // A 24-bit source onto a 32-bit target where every eight destination pixels from xs.lo on
  // sample within eight neighbouring source pixels (a magnification, or a mirror at the same
  // size): a row widens its source columns spreadFrom .. spreadTo - 1 to 32 bits once, and
  // each eight destination pixels are then one permutation of the eight widened pixels from
  // their base: fewer instructions per pixel than shuffling 24-bit windows, where a magnified
  // row, which reads little of the source, waits on them rather than on memory.
  std::vector<std::uint32_t> spreadBases;    // per eight destination pixels, from spreadFrom
  std::vector<std::uint32_t> spreadIndices;  // eight per eight destination pixels, 0 .. 7
  int spreadFrom = 0;
  int spreadTo = 0;
};

// Plans the spread of `p` (see StretchPlan); false, with nothing planned, where eight
// destination pixels sample farther apart than eight source pixels.
bool PlanSpread(StretchPlan& p) {
  const std::vector<int>& columns = p.xs.source;
  const std::size_t eights = columns.size() / 8;
  if (eights == 0) return false;
  const auto [lowest, highest] = std::minmax_element(columns.begin(), columns.end());
  p.spreadFrom = *lowest;
  p.spreadTo = *highest + 1;
  p.spreadBases.reserve(eights);
  p.spreadIndices.reserve(8 * eights);
  for (std::size_t g = 0; g < eights; ++g) {
    const auto eight = std::span(columns).subspan(8 * g, 8);
    const auto [first, last] = std::minmax_element(eight.begin(), eight.end());
    if (*last - *first > 7) {
      p.spreadBases.clear();
      p.spreadIndices.clear();
      return false;
    }
    p.spreadBases.push_back(static_cast<std::uint32_t>(*first - p.spreadFrom));
    for (const int column : eight)
      p.spreadIndices.push_back(static_cast<std::uint32_t>(column - *first));
  }
  return true;
}

// Plans the copy; false when it writes nothing.
bool PlanStretch(StretchPlan& p, const Bitmap& target, const Rect& dest, const Bitmap& source,
                 const Rect& sourceRect, const Region* clip) {
  const Rect s = sourceRect.Normalized();
  const int dw = dest.right - dest.left;
  const int dh = dest.bottom - dest.top;
  if (s.IsEmpty() || dw == 0 || dh == 0 || target.IsEmpty() || source.IsEmpty()) return false;

  p.xs = MapAxis(dest.left, dw, s.left, s.Width(), source.Width(), target.Width());
  p.ys = MapAxis(dest.top, dh, s.top, s.Height(), source.Height(), target.Height());
  if (p.xs.lo >= p.xs.hi || p.ys.lo >= p.ys.hi) return false;

  const int sbpp = source.BytesPerPixel();
  // Whole rows (no clip) of a scaled copy go through the spread or the shuffle plans.
  const bool spread = !p.xs.identity && clip == nullptr && sbpp == kBpp &&
                      target.BytesPerPixel() == 4 && HasAvx2() && PlanSpread(p);
  if (!p.xs.identity && !spread) {
    p.offsets.assign(p.xs.source.begin(), p.xs.source.end());
    for (std::uint32_t& offset : p.offsets) offset *= static_cast<std::uint32_t>(sbpp);
    if (clip == nullptr && HasSsse3()) {
      p.plans = PlanGroups(p.offsets, source.Stride(), target.BytesPerPixel());
    }
  }
  p.allNarrow = std::all_of(p.plans.begin(), p.plans.end(),
                            [](const GroupPlan& plan) { return !plan.shuffled || plan.narrow; });
  p.area = {p.xs.lo, p.ys.lo, p.xs.hi, p.ys.hi};
  p.wholeRows = WholeRows(p.area, clip, target);
  p.repeatsRows = std::adjacent_find(p.ys.source.begin(), p.ys.source.end()) != p.ys.source.end();
  return true;
}

// Pixels x0 <= x < x1 of row y of the planned copy. `lastRow` is the last row of the copy that
// this piece of rows wrote whole (-1 for none), for repeating magnified rows, and is updated.
void StretchRow(const StretchPlan& p, Bitmap& target, const Bitmap& source, const Region* clip,
                int y, int x0, int x1, int& lastRow) {
  const AxisMap& xs = p.xs;
  const AxisMap& ys = p.ys;
  const int sbpp = source.BytesPerPixel();
  const int tbpp = target.BytesPerPixel();
  const int sy = ys.source[static_cast<std::size_t>(y - ys.lo)];
  if (clip == nullptr && lastRow >= 0 &&
      ys.source[static_cast<std::size_t>(lastRow - ys.lo)] == sy) {
    // A magnified source row repeats: copy the row already stretched instead of sampling again.
    std::memcpy(target.Row(y) + static_cast<std::size_t>(x0) * tbpp,
                target.Row(lastRow) + static_cast<std::size_t>(x0) * tbpp,
                static_cast<std::size_t>(x1 - x0) * tbpp);
    return;
  }
  const std::uint8_t* srow = source.Row(sy);
  // The source row that the next destination row samples, for the rows asked for ahead.
  const int nextSourceRows =
      y + 1 < ys.hi ? ys.source[static_cast<std::size_t>(y + 1 - ys.lo)] - sy : 1;
  const NextRow next = p.wholeRows ? NextRow{} : RowsBelow(target, source, nextSourceRows);
  if (xs.identity) {
    CopyRowPart(target, y, x0, source, sy, x0 + xs.shift, x1 + xs.shift, next);
  } else {
    const std::uint32_t* off = p.offsets.data() + (x0 - xs.lo);
    // Four-byte moves are cheaper than three-byte ones: each pixel but the span's last writes
    // one byte too many, which the next pixel overwrites. A four-byte read stays inside the
    // source unless it starts at the very last pixel of the bitmap.
    const bool lastSourceRow = sbpp == kBpp && sy == source.Height() - 1;
    if (tbpp == 4 && !p.spreadBases.empty()) {
      // Whole rows (x0 is xs.lo): the source columns widened and spread.
      thread_local std::vector<std::uint32_t> wide;
      const int n = p.spreadTo - p.spreadFrom;
      // An eight-pixel load from the last base reads up to seven pixels past the widened ones.
      if (wide.size() < static_cast<std::size_t>(n) + 8)
        wide.resize(static_cast<std::size_t>(n) + 8);
      // The source row is widened whole before the target row is written. Widening it a little
      // at a time ahead of the eights that read it, so that reads and writes overlap, measured
      // slower.
      BgrToBgrx(srow + static_cast<std::size_t>(p.spreadFrom) * kBpp,
                reinterpret_cast<std::uint8_t*>(wide.data()), n, NextRow{next.from, 0});
      std::uint8_t* t = target.Row(y) + static_cast<std::size_t>(x0) * 4;
      const std::size_t eights =
          std::min(p.spreadBases.size(), static_cast<std::size_t>(x1 - x0) / 8);
      const std::size_t done = SpreadWideRow(t, wide.data(), std::span(p.spreadBases).first(eights),
                                             p.spreadIndices.data(), next);
      for (std::size_t i = done; i < static_cast<std::size_t>(x1 - x0); ++i) {
        const int column = xs.source[static_cast<std::size_t>(x0 - xs.lo) + i];
        std::memcpy(t + 4 * i, &wide[static_cast<std::size_t>(column - p.spreadFrom)], 4);
      }
      if (clip == nullptr) lastRow = y;
      return;
    }
    if (tbpp == 4) {
      // A 32-bit target's pixels are written directly: whole rows by the shuffles, the rest
      // with one four-byte move and the fourth byte set.
      std::uint8_t* t = target.Row(y) + static_cast<std::size_t>(x0) * 4;
      int x = x0;
      if (!p.plans.empty() && !lastSourceRow) {
        const std::size_t done = ShuffleRow(
            t, srow, p.plans, off, static_cast<std::size_t>(x1 - x0), p.allNarrow, 4, next);
        x += static_cast<int>(done);
        t += done * 4;
        off += done;
      }
      const std::size_t moved = lastSourceRow ? kBpp : 4;
      for (; x < x1; ++x, t += 4) {
        std::memcpy(t, srow + *off++, moved);
        t[3] = 0xFF;
      }
      if (clip == nullptr) lastRow = y;
      return;
    }
    std::uint8_t* d = target.Row(y) + static_cast<std::size_t>(x0) * kBpp;
    int x = x0;
    if (!p.plans.empty() && !lastSourceRow) {
      // Whole rows only: x0 is xs.lo, where the plans begin.
      const std::size_t done = ShuffleRow(d, srow, p.plans, off, static_cast<std::size_t>(x1 - x0),
                                          p.allNarrow, kBpp, next);
      x += static_cast<int>(done);
      d += done * kBpp;
      off += done;
    }
    if (!lastSourceRow) {
      for (; x + 1 < x1; ++x, d += kBpp) std::memcpy(d, srow + *off++, 4);
    }
    for (; x < x1; ++x, d += kBpp) std::memcpy(d, srow + *off++, kBpp);
  }
  if (clip == nullptr) lastRow = y;
}

}  // namespace

void StretchCopy(Bitmap& target, const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                 const Region* clip) {
  StretchPlan p;
  if (!PlanStretch(p, target, dest, source, sourceRect, clip)) return;
  const Rect& area = p.area;
  ForRowParts(area.top, area.bottom, area.Width(), [&](int from, int to) {
    int lastRow = -1;
    ForEachSpan({area.left, from, area.right, to}, clip, [&](int y, int x0, int x1) {
      StretchRow(p, target, source, clip, y, x0, x1, lastRow);
    });
  });
}

void StretchCopies(Bitmap& target, const Bitmap& source, std::span<const StretchRects> copies) {
  std::vector<StretchPlan> plans;
  plans.reserve(copies.size());
  for (const StretchRects& c : copies) {
    StretchPlan p;
    if (PlanStretch(p, target, c.dest, source, c.source, nullptr)) plans.push_back(std::move(p));
  }
  // A magnified row is repeated from the copy's row above it, which a later copy over the same
  // pixels would already have changed: such a copy and those over it are made one after the
  // other.
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!plans[i].repeatsRows) continue;
    for (std::size_t j = i + 1; j < plans.size(); ++j) {
      if (!Intersect(plans[i].area, plans[j].area).IsEmpty()) {
        for (const StretchRects& c : copies) StretchCopy(target, c.dest, source, c.source);
        return;
      }
    }
  }
  if (plans.empty()) return;
  int top = plans.front().area.top;
  int bottom = plans.front().area.bottom;
  std::int64_t rowPixels = 0;
  for (const StretchPlan& p : plans) {
    top = std::min(top, p.area.top);
    bottom = std::max(bottom, p.area.bottom);
    rowPixels += p.area.Width();
  }
  ForRowParts(top, bottom, rowPixels, [&](int from, int to) {
    std::vector<int> lastRows(plans.size(), -1);
    for (int y = from; y < to; ++y) {
      for (std::size_t k = 0; k < plans.size(); ++k) {
        const Rect& area = plans[k].area;
        if (y < area.top || y >= area.bottom) continue;
        StretchRow(plans[k], target, source, nullptr, y, area.left, area.right, lastRows[k]);
      }
    }
  });
}

Rect StretchCopyArea(const Bitmap& target, const Rect& dest, const Bitmap& source,
                     const Rect& sourceRect) {
  const Rect s = sourceRect.Normalized();
  const int dw = dest.right - dest.left;
  const int dh = dest.bottom - dest.top;
  if (s.IsEmpty() || dw == 0 || dh == 0 || target.IsEmpty() || source.IsEmpty()) return {};
  const AxisIndices xr =
      AxisRange(dest.left, dw, s.left, s.Width(), source.Width(), target.Width());
  const AxisIndices yr =
      AxisRange(dest.top, dh, s.top, s.Height(), source.Height(), target.Height());
  const auto [x0, x1] = AxisSpan(xr, dest.left, dw);
  const auto [y0, y1] = AxisSpan(yr, dest.top, dh);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1, y1};
}

namespace {

// Rows rowsFrom <= y < rowsTo of ComposeThroughRegion, whose region holds no pixels outside
// those rows that matter: bands above and below them are skipped. The three bitmaps are
// 24-bit but for the target.
void ComposeRows(Bitmap& target, const Bitmap& outside, const Bitmap& inside, const Region& region,
                 int rowsFrom, int rowsTo) {
  const int width = target.Width();
  // A 24-bit target's rows are composed by copying bytes; a 32-bit target's pixels are spread
  // from their source as they are stored.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kBpp;
  const bool direct = target.Format() == PixelFormat::kBgr24;
  // A hint only: the next row of each source is asked for at the inside's stride, which the
  // outside shares as a bitmap of the same size and form.
  const NextRow next = RowsBelow(target, inside);
  auto outsideRows = [&](int from, int to) {
    if (from >= to) return;
    if (direct && target.Stride() == rowBytes && outside.Stride() == rowBytes) {
      std::memcpy(target.Row(from), outside.Row(from),
                  rowBytes * static_cast<std::size_t>(to - from));
      return;
    }
    for (int row = from; row < to; ++row) CopyRowPart(target, row, 0, outside, row, 0, width);
  };
  // A band with many short spans (more than one for every sixteen pixels: the lattices, fringes
  // and scatters) is done with a byte mask of the band's row, built once, so that every row is
  // three streams of vectors; a band with fewer spans is done span by span, reading from each
  // picture only its own runs.
  std::vector<std::uint8_t> mask;
  std::vector<Span> masked;  // the spans the mask holds
  std::vector<Span> cut;
  int y = rowsFrom;
  for (const Region::Band& band : region.Bands()) {
    if (band.bottom <= rowsFrom) continue;
    if (band.top >= rowsTo) break;
    const int top = std::max(band.top, rowsFrom);
    const int bottom = std::min(band.bottom, rowsTo);
    outsideRows(y, top);
    cut.clear();
    for (const Span& s : region.SpansOf(band)) {
      const int l = std::max(s.left, 0);
      const int r = std::min(s.right, width);
      if (l < r) cut.push_back({l, r});
    }
    if (cut.size() * 16 > static_cast<std::size_t>(width)) {
      // Neighbouring bands of a lattice or a fringe differ in a few spans, so the mask is
      // brought from the spans it holds to the band's by rewriting only where they differ.
      if (mask.empty()) mask.assign(rowBytes, 0);
      ForEachDifference(masked, cut, [&](int l, int r, bool set) {
        std::memset(mask.data() + static_cast<std::size_t>(l) * kBpp, set ? 0xFF : 0,
                    static_cast<std::size_t>(r - l) * kBpp);
      });
      masked.assign(cut.begin(), cut.end());
      for (int row = top; row < bottom; ++row) {
        if (!direct) {
          SelectSpread(target.Row(row), inside.Row(row), outside.Row(row), mask.data(), width,
                       next);
          continue;
        }
        SelectBytes(target.Row(row), inside.Row(row), outside.Row(row), mask.data(), rowBytes);
      }
    } else if (!direct && HasSsse3()) {
      // Each run goes from its source straight into the 32-bit row.
      for (int row = top; row < bottom; ++row) {
        SpreadSpansSsse3(target.Row(row), inside.Row(row), outside.Row(row), cut, width, next);
      }
    } else if (!direct) {
      for (int row = top; row < bottom; ++row) {
        std::uint8_t* d = target.Row(row);
        const std::uint8_t* in = inside.Row(row);
        const std::uint8_t* out = outside.Row(row);
        int at = 0;  // pixels of the row written so far
        auto spread = [&](const std::uint8_t* from, int l, int r) {
          BgrToBgrx(from + static_cast<std::size_t>(l) * kBpp, d + static_cast<std::size_t>(l) * 4,
                    r - l, next);
        };
        for (const Span& s : cut) {
          spread(out, at, s.left);
          spread(in, s.left, s.right);
          at = s.right;
        }
        spread(out, at, width);
      }
    } else {
      for (int row = top; row < bottom; ++row) {
        std::uint8_t* d = target.Row(row);
        const std::uint8_t* in = inside.Row(row);
        const std::uint8_t* out = outside.Row(row);
        std::size_t at = 0;  // bytes of the row written so far
        for (const Span& s : cut) {
          const auto l = static_cast<std::size_t>(s.left) * kBpp;
          const auto r = static_cast<std::size_t>(s.right) * kBpp;
          CopyBytes(d + at, out + at, l - at);
          CopyBytes(d + l, in + l, r - l);
          at = r;
        }
        CopyBytes(d + at, out + at, rowBytes - at);
      }
    }
    y = bottom;
  }
  outsideRows(y, rowsTo);
}

// Whether ComposeRows can compose the three bitmaps; otherwise they are drawn one over the
// other.
bool Composable(const Bitmap& outside, const Bitmap& inside) {
  return outside.Format() == PixelFormat::kBgr24 && inside.Format() == PixelFormat::kBgr24;
}

}  // namespace

void ComposeThroughRegion(Bitmap& target, const Bitmap& outside, const Bitmap& inside,
                          const Region& region) {
  if (target.Width() <= 0 || target.Height() <= 0) return;
  if (!Composable(outside, inside)) {
    DrawBitmap(target, outside, {0, 0});
    DrawBitmap(target, inside, {0, 0}, &region);
    return;
  }
  // The rows are cut into parts that the processors do at the same time, each part with a mask
  // of its own.
  ForRowParts(0, target.Height(), target.Width(),
              [&](int from, int to) { ComposeRows(target, outside, inside, region, from, to); });
}

void ComposeThroughShapes(Bitmap& target, const Bitmap& outside, const Bitmap& inside,
                          const RegionBuilder& shapes) {
  if (target.Width() <= 0 || target.Height() <= 0) return;
  if (!Composable(outside, inside)) {
    ComposeThroughRegion(target, outside, inside, RegionBuilder(shapes).Build());
    return;
  }
  // Each part of the rows sweeps the union over its own rows and composes them at once: while
  // one processor sweeps, which works in its caches, another composes, which waits for memory.
  ForRowParts(0, target.Height(), target.Width(), [&](int from, int to) {
    // Each thread keeps its part's region for the next frame's, whose memory it reuses.
    thread_local Region part;
    shapes.BuildRows(from, to, part);
    ComposeRows(target, outside, inside, part, from, to);
  });
}

}  // namespace lanternslide::surface
