#include "surface/region.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "surface/row_parts.h"

namespace lanternslide::surface {

namespace {

// Unions whose rectangles are active over at least this many rows in all (see
// RegionBuilder::Build) are swept in kSweepPieces pieces at once.
constexpr std::int64_t kParallelSweepWork = std::int64_t{1} << 19;
constexpr int kSweepPieces = 8;

// The columns whose pixel centres x + 0.5 lie in [left, right).
Span CentresWithin(double left, double right) {
  return {static_cast<int>(std::ceil(left - 0.5)), static_cast<int>(std::ceil(right - 0.5))};
}

// Combines two sorted, disjoint span lists by walking their edges once from left to right;
// `inside` decides from the two memberships whether a stretch belongs to the result.
template <class Inside>
void CombineSpans(std::span<const Span> a, std::span<const Span> b, Inside inside,
                  std::vector<Span>& out) {
  std::size_t i = 0;
  std::size_t j = 0;
  bool inA = false;
  bool inB = false;
  bool wasIn = false;
  int start = 0;
  for (;;) {
    const int xa = i < a.size() ? (inA ? a[i].right : a[i].left) : INT_MAX;
    const int xb = j < b.size() ? (inB ? b[j].right : b[j].left) : INT_MAX;
    const int x = std::min(xa, xb);
    if (x == INT_MAX) break;
    if (xa == x) {
      if (inA) ++i;
      inA = !inA;
    }
    if (xb == x) {
      if (inB) ++j;
      inB = !inB;
    }
    const bool in = inside(inA, inB);
    if (in && !wasIn) start = x;
    if (!in && wasIn) out.push_back({start, x});
    wasIn = in;
  }
}

}  // namespace

Region Region::FromRect(const Rect& r) {
  Region out;
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return out;
  const Span span{n.left, n.right};
  out.AppendBand(n.top, n.bottom, std::span<const Span>(&span, 1));
  return out;
}

Region Region::FromRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) {
  RegionBuilder builder;
  builder.AddRoundRect(r, ellipseWidth, ellipseHeight);
  return builder.Build();
}

Region Region::FromPolygon(std::span<const Point> points) {
  RegionBuilder builder;
  builder.AddPolygon(points);
  return builder.Build();
}

Rect Region::Bounds() const {
  if (bands_.empty()) return {};
  Rect b{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
  for (const Band& band : bands_) {
    b.left = std::min(b.left, spans_[band.first].left);
    b.right = std::max(b.right, spans_[band.first + band.count - 1].right);
  }
  return b;
}

bool Region::Contains(int x, int y) const {
  auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int value, const Band& b) { return value < b.bottom; });
  if (band == bands_.end() || y < band->top) return false;
  const std::span<const Span> spans = SpansOf(*band);
  auto span = std::upper_bound(spans.begin(), spans.end(), x,
                               [](int value, const Span& s) { return value < s.right; });
  return span != spans.end() && x >= span->left;
}

bool Region::IsValid() const {
  std::size_t expectedFirst = 0;
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    const Band& band = bands_[i];
    if (band.top >= band.bottom || band.count == 0 || band.first != expectedFirst) return false;
    expectedFirst += band.count;
    if (expectedFirst > spans_.size()) return false;
    const std::span<const Span> spans = SpansOf(band);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      if (spans[k].left >= spans[k].right) return false;
      if (k > 0 && spans[k - 1].right >= spans[k].left) return false;
    }
    if (i > 0) {
      const Band& above = bands_[i - 1];
      if (above.bottom > band.top) return false;
      if (above.bottom == band.top && std::ranges::equal(SpansOf(above), spans)) return false;
    }
  }
  return expectedFirst == spans_.size();
}

void Region::AppendBand(int top, int bottom, std::span<const Span> spans) {
  if (spans.empty() || top >= bottom) return;
  if (!bands_.empty()) {
    Band& last = bands_.back();
    if (last.bottom == top && std::ranges::equal(SpansOf(last), spans)) {
      last.bottom = bottom;
      return;
    }
  }
  bands_.push_back({top, bottom, static_cast<std::uint32_t>(spans_.size()),
                    static_cast<std::uint32_t>(spans.size())});
  spans_.insert(spans_.end(), spans.begin(), spans.end());
}

void Region::AppendBelow(const Region& below) {
  if (below.bands_.empty()) return;
  // The first band may continue this region's last one; the others follow as they are.
  const Band& first = below.bands_.front();
  AppendBand(first.top, first.bottom, below.SpansOf(first));
  if (below.bands_.size() == 1) return;
  const std::uint32_t from = below.bands_[1].first;
  const auto shift = static_cast<std::uint32_t>(spans_.size()) - from;
  spans_.insert(spans_.end(), below.spans_.begin() + from, below.spans_.end());
  for (std::size_t b = 1; b < below.bands_.size(); ++b) {
    Band band = below.bands_[b];
    band.first += shift;
    bands_.push_back(band);
  }
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
  std::vector<int> ys;
  ys.reserve(2 * (a.bands_.size() + b.bands_.size()));
  for (const Region* r : {&a, &b}) {
    for (const Band& band : r->bands_) {
      ys.push_back(band.top);
      ys.push_back(band.bottom);
    }
  }
  std::ranges::sort(ys);
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  Region out;
  std::vector<Span> spans;
  std::size_t ia = 0;
  std::size_t ib = 0;
  // The spans of `r` over the rows from y on, advancing the band index past bands above y.
  auto spansAt = [](const Region& r, std::size_t& index, int y) -> std::span<const Span> {
    while (index < r.bands_.size() && r.bands_[index].bottom <= y) ++index;
    if (index < r.bands_.size() && r.bands_[index].top <= y) return r.SpansOf(r.bands_[index]);
    return {};
  };
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::span<const Span> sa = spansAt(a, ia, ys[k]);
    const std::span<const Span> sb = spansAt(b, ib, ys[k]);
    spans.clear();
    switch (op) {
      case Op::kUnion:
        CombineSpans(
            sa, sb, [](bool x, bool y) { return x || y; }, spans);
        break;
      case Op::kIntersection:
        CombineSpans(
            sa, sb, [](bool x, bool y) { return x && y; }, spans);
        break;
      case Op::kSymmetricDifference:
        CombineSpans(
            sa, sb, [](bool x, bool y) { return x != y; }, spans);
        break;
    }
    out.AppendBand(ys[k], ys[k + 1], spans);
  }
  assert(out.IsValid());
  return out;
}

Region Union(const Region& a, const Region& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Region::Combine(a, b, Region::Op::kUnion);
}

Region Intersection(const Region& a, const Region& b) {
  if (a.IsEmpty() || b.IsEmpty()) return {};
  return Region::Combine(a, b, Region::Op::kIntersection);
}

Region SymmetricDifference(const Region& a, const Region& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Region::Combine(a, b, Region::Op::kSymmetricDifference);
}

void RegionBuilder::AddRect(const Rect& r) {
  const Rect n = r.Normalized();
  if (!n.IsEmpty()) rects_.push_back(n);
}

void RegionBuilder::AddRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) {
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return;
  const double ew = std::min<double>(ellipseWidth, static_cast<double>(n.Width()));
  const double eh = std::min<double>(ellipseHeight, static_cast<double>(n.Height()));
  if (ew <= 0 || eh <= 0) {
    AddRect(n);
    return;
  }
  const double a = ew / 2;
  const double b = eh / 2;
  // Rows whose centres lie between the two corner zones are the full width; one rectangle
  // covers them all.
  const int middleTop = std::clamp(static_cast<int>(std::ceil(n.top + b - 0.5)), n.top, n.bottom);
  const int middleBottom =
      std::clamp(static_cast<int>(std::floor(n.bottom - b - 0.5)) + 1, middleTop, n.bottom);
  auto cornerRow = [&](int y, double dy) {
    const double q = dy / b;
    const double dx = a * std::sqrt(std::max(0.0, 1.0 - q * q));
    const Span s = CentresWithin(n.left + a - dx, n.right - a + dx);
    AddRect({s.left, y, s.right, y + 1});
  };
  for (int y = n.top; y < middleTop; ++y) cornerRow(y, n.top + b - (y + 0.5));
  AddRect({n.left, middleTop, n.right, middleBottom});
  for (int y = middleBottom; y < n.bottom; ++y) cornerRow(y, (y + 0.5) - (n.bottom - b));
}

void RegionBuilder::AddPolygon(std::span<const Point> points) {
  if (points.size() < 3) return;
  int minY = INT_MAX;
  int maxY = INT_MIN;
  for (const Point& p : points) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // The edges that are not horizontal, each from its start point p toward q, with the rows
  // y0 <= yc < y1 whose centre line crosses it.
  struct Edge {
    double y0;
    double y1;
    Point p;
    Point q;
    int direction;
  };
  std::vector<Edge> edges;
  edges.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const Point& q = points[(i + 1) % points.size()];
    if (p.y == q.y) continue;
    const bool down = q.y > p.y;
    edges.push_back({static_cast<double>(down ? p.y : q.y), static_cast<double>(down ? q.y : p.y),
                     p, q, down ? 1 : -1});
  }
  struct Crossing {
    double x;
    int direction;
  };
  std::vector<Crossing> crossings;
  for (int y = minY; y < maxY; ++y) {
    // Vertices lie on whole coordinates and the scan line on a pixel centre, so no vertex is
    // ever met exactly and every edge is crossed at most once.
    const double yc = y + 0.5;
    crossings.clear();
    for (const Edge& e : edges) {
      if (yc < e.y0 || yc >= e.y1) continue;
      const double x = e.p.x + (yc - e.p.y) * static_cast<double>(e.q.x - e.p.x) /
                                   static_cast<double>(e.q.y - e.p.y);
      // Kept in order of x as they come; a polygon row has a handful of crossings.
      auto at = crossings.end();
      while (at != crossings.begin() && (at - 1)->x > x) --at;
      crossings.insert(at, {x, e.direction});
    }
    int winding = 0;
    double start = 0;
    for (const Crossing& c : crossings) {
      const int before = winding;
      winding += c.direction;
      if (before == 0 && winding != 0) start = c.x;
      if (before != 0 && winding == 0) {
        const Span s = CentresWithin(start, c.x);
        AddRect({s.left, y, s.right, y + 1});
      }
    }
  }
}

namespace {

// The working memory of the sweeps on one thread, kept from one sweep to the next: a frame
// sweeps its unions anew, and memory taken from the system and given back every time costs
// more in page faults than the sweep itself.
struct SweepScratch {
  std::vector<int> ys;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint8_t> marks;
  std::vector<Rect> sorted;
  std::vector<Rect> active;
  std::vector<Rect> merged;
  std::vector<Rect> cut;  // the rectangles of BuildRows, cut to its rows
  std::vector<Span> spans;
};

SweepScratch& Scratch() {
  thread_local SweepScratch scratch;
  return scratch;
}

// Sorts the rectangles by top edge, and those with equal tops by left edge, and lists the
// distinct y values where a rectangle starts or ends. The builders produce rectangles whose
// edges lie within a few picture heights of each other (bands, rows of polygons, scattered
// squares), so the usual case is a counting sort over that range followed by a check that each
// group of equal tops is already in left order, which the bar and grid loops produce; anything
// else falls back to a comparison sort.
void SortForSweep(std::vector<Rect>& rects, std::vector<int>& ys) {
  int minY = INT_MAX;
  int maxY = INT_MIN;
  for (const Rect& r : rects) {
    minY = std::min(minY, r.top);
    maxY = std::max(maxY, r.bottom);
  }
  auto byLeft = [](const Rect& a, const Rect& b) { return a.left < b.left; };
  const std::int64_t range = static_cast<std::int64_t>(maxY) - minY + 1;
  ys.clear();
  if (range > 4 * static_cast<std::int64_t>(rects.size()) + 4096) {
    std::ranges::sort(rects, [](const Rect& a, const Rect& b) {
      return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    ys.reserve(2 * rects.size());
    for (const Rect& r : rects) {
      ys.push_back(r.top);
      ys.push_back(r.bottom);
    }
    std::ranges::sort(ys);
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return;
  }
  const auto slots = static_cast<std::size_t>(range);
  // counts[k] is first the number of rectangles with top minY + k, then where they begin; marks
  // the y values where anything starts or ends.
  SweepScratch& scratch = Scratch();
  std::vector<std::uint32_t>& counts = scratch.counts;
  std::vector<std::uint8_t>& marks = scratch.marks;
  counts.assign(slots + 1, 0);
  marks.assign(slots, 0);
  for (const Rect& r : rects) {
    const auto t = static_cast<std::size_t>(r.top - minY);
    ++counts[t + 1];
    marks[t] = 1;
    marks[static_cast<std::size_t>(r.bottom - minY)] = 1;
  }
  for (std::size_t k = 1; k <= slots; ++k) counts[k] += counts[k - 1];
  std::vector<Rect>& sorted = scratch.sorted;
  sorted.resize(rects.size());
  for (const Rect& r : rects) sorted[counts[static_cast<std::size_t>(r.top - minY)]++] = r;
  // counts[k] now holds the end of group k, which is the beginning of group k + 1.
  std::size_t begin = 0;
  for (std::size_t k = 0; k < slots; ++k) {
    const std::size_t end = counts[k];
    if (end - begin > 1) {
      const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(begin);
      const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(end);
      if (!std::is_sorted(first, last, byLeft)) std::sort(first, last, byLeft);
    }
    begin = end;
  }
  rects.swap(sorted);
  for (std::size_t k = 0; k < slots; ++k) {
    if (marks[k] != 0) ys.push_back(minY + static_cast<int>(k));
  }
}

}  // namespace

Region RegionBuilder::Sweep(std::vector<Rect>& rects) {
  Region out;
  SweepInto(rects, out);
  return out;
}

void RegionBuilder::SweepInto(std::vector<Rect>& rects, Region& out) {
  out.bands_.clear();
  out.spans_.clear();
  if (rects.empty()) return;

  SweepScratch& scratch = Scratch();
  std::vector<int>& ys = scratch.ys;
  SortForSweep(rects, ys);

  auto byLeft = [](const Rect& a, const Rect& b) { return a.left < b.left; };
  std::vector<Rect>& active = scratch.active;
  std::vector<Rect>& merged = scratch.merged;
  std::vector<Span>& spans = scratch.spans;
  active.clear();
  std::size_t next = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const int y = ys[k];
    const auto expired = [y](const Rect& r) { return r.bottom <= y; };
    const std::size_t from = next;
    while (next < rects.size() && rects[next].top == y) ++next;
    if (next > from) {
      // The newcomers arrive sorted by left edge, so one merge, which also drops the rectangles
      // that ended, keeps the active list ordered.
      merged.clear();
      merged.reserve(active.size() + (next - from));
      auto a = active.begin();
      auto n = rects.begin() + static_cast<std::ptrdiff_t>(from);
      const auto nEnd = rects.begin() + static_cast<std::ptrdiff_t>(next);
      while (a != active.end() || n != nEnd) {
        if (a != active.end() && expired(*a)) {
          ++a;
        } else if (n == nEnd || (a != active.end() && !byLeft(*n, *a))) {
          merged.push_back(*a++);
        } else {
          merged.push_back(*n++);
        }
      }
      active.swap(merged);
    } else {
      std::erase_if(active, expired);
    }
    if (active.empty()) continue;
    spans.clear();
    Span current{active.front().left, active.front().right};
    for (const Rect& r : active) {
      if (r.left <= current.right) {
        current.right = std::max(current.right, r.right);
      } else {
        spans.push_back(current);
        current = {r.left, r.right};
      }
    }
    spans.push_back(current);
    out.AppendBand(y, ys[k + 1], spans);
  }
}

Region RegionBuilder::Build() {
  // A sweep costs about the rows each rectangle stays active over, summed: the union of many
  // tall rectangles (the bars, jagged edges and fringes of a large frame, hundreds of
  // rectangles each active over a whole frame of bands) is swept in horizontal pieces on the
  // processors at once (see ForRowParts), each piece over the rectangles that reach into it,
  // cut to it; the pieces are then joined in order. Shapes added row by row, and scatters of
  // small squares, are swept whole: their sweep is short and a cut would only add to it.
  int top = INT_MAX;
  int bottom = INT_MIN;
  std::int64_t work = 0;  // rectangle rows
  for (const Rect& r : rects_) {
    top = std::min(top, r.top);
    bottom = std::max(bottom, r.bottom);
    work += std::int64_t{r.bottom} - r.top;
  }
  if (work < kParallelSweepWork) {
    std::vector<Rect> rects = std::move(rects_);
    rects_.clear();
    Region out = Sweep(rects);
    assert(out.IsValid());
    return out;
  }
  const std::int64_t rows = std::int64_t{bottom} - top;
  const int pieces = static_cast<int>(std::min<std::int64_t>(rows, kSweepPieces));
  auto pieceTop = [&](int i) { return top + static_cast<int>(rows * i / pieces); };
  std::vector<Region> parts(static_cast<std::size_t>(pieces));
  // Each piece is one "row" of the cut, of its share of the rectangle rows (one costs about
  // what a pixel of drawing does).
  const std::int64_t pieceWork = work / pieces;
  ForRowParts(0, pieces, pieceWork, [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      parts[static_cast<std::size_t>(i)] = BuildRows(pieceTop(i), pieceTop(i + 1));
    }
  });
  rects_.clear();
  Region out = std::move(parts.front());
  std::size_t bands = 0;
  std::size_t spans = 0;
  for (const Region& part : parts) {
    bands += part.bands_.size();
    spans += part.spans_.size();
  }
  out.bands_.reserve(bands);
  out.spans_.reserve(spans);
  for (std::size_t i = 1; i < parts.size(); ++i) out.AppendBelow(parts[i]);
  assert(out.IsValid());
  return out;
}

Region RegionBuilder::BuildRows(int top, int bottom) const {
  Region out;
  BuildRows(top, bottom, out);
  return out;
}

void RegionBuilder::BuildRows(int top, int bottom, Region& out) const {
  std::vector<Rect>& cut = Scratch().cut;
  cut.clear();
  for (const Rect& r : rects_) {
    if (r.top < bottom && r.bottom > top) {
      cut.push_back({r.left, std::max(r.top, top), r.right, std::min(r.bottom, bottom)});
    }
  }
  SweepInto(cut, out);
  assert(out.IsValid());
}

void RegionBandWriter::Append(int top, int bottom, std::span<const Span> spans) {
  assert(region_.bands_.empty() || region_.bands_.back().bottom <= top);
  region_.AppendBand(top, bottom, spans);
}

Region RegionBandWriter::Finish() {
  Region out = std::move(region_);
  region_ = Region();
  assert(out.IsValid());
  return out;
}

}  // namespace lanternslide::surface
