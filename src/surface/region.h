#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "surface/geometry.h"

namespace lanternslide::surface {

// A run of pixels left <= x < right within one row.
struct Span {
  int left = 0;
  int right = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// A set of pixels, stored y-x banded:
//
//   band 0  top0 ..bottom0   [l r) [l r) [l r)
//   band 1  top1 ..bottom1   [l r)
//   ...
//
// Bands are sorted top to bottom and never overlap (bottom(i) <= top(i+1)); every band holds at
// least one span; the spans of a band are sorted, non-empty and neither overlap nor touch
// (right(k) < left(k+1)); two bands that touch vertically differ in their spans (otherwise they
// would be one band). Because this form is canonical, two regions hold the same pixels exactly
// when they compare equal. Every row of a band has the same spans, so drawing through a region
// walks the band's spans for each row, never testing single pixels.
class Region {
 public:
  struct Band {
    int top = 0;
    int bottom = 0;
    std::uint32_t first = 0;  // index of the band's first span
    std::uint32_t count = 0;  // number of spans
    friend bool operator==(const Band&, const Band&) = default;
  };

  // The empty region.
  Region() = default;

  // The pixels of `r`; reversed edges are swapped, a rectangle without width or height is empty.
  static Region FromRect(const Rect& r);
  // The rectangle `r` with its corners rounded by quarter ellipses `ellipseWidth` wide and
  // `ellipseHeight` high; a dimension larger than the rectangle's own is cut to it, and zero or
  // negative dimensions leave the corners square.
  static Region FromRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight);
  // The closed polygon through `points`, filled with the non-zero winding rule. A pixel belongs
  // to it when its centre lies inside.
  static Region FromPolygon(std::span<const Point> points);

  bool IsEmpty() const { return bands_.empty(); }
  // The smallest rectangle holding every pixel; (0, 0, 0, 0) when empty.
  Rect Bounds() const;
  bool Contains(int x, int y) const;
  std::span<const Band> Bands() const { return bands_; }
  std::span<const Span> SpansOf(const Band& band) const {
    return std::span<const Span>(spans_).subspan(band.first, band.count);
  }
  // Whether the banded form above holds; set operations and builders assert it in debug builds.
  bool IsValid() const;

  friend Region Union(const Region& a, const Region& b);
  friend Region Intersection(const Region& a, const Region& b);
  friend Region SymmetricDifference(const Region& a, const Region& b);
  friend bool operator==(const Region&, const Region&) = default;

 private:
  friend class RegionBuilder;
  friend class RegionBandWriter;
  enum class Op { kUnion, kIntersection, kSymmetricDifference };
  static Region Combine(const Region& a, const Region& b, Op op);
  // Appends one band, merging it into the previous band when they touch and have equal spans.
  void AppendBand(int top, int bottom, std::span<const Span> spans);
  // Appends the bands of `below`, which lies wholly at or below this region's last band.
  void AppendBelow(const Region& below);

  std::vector<Band> bands_;
  std::vector<Span> spans_;
};

// Set operations; each returns a new region.
Region Union(const Region& a, const Region& b);
Region Intersection(const Region& a, const Region& b);
Region SymmetricDifference(const Region& a, const Region& b);

// The pixels that both unions of rectangles hold: Intersection of the union of `a` and the union
// of `b` (reversed edges swapped, empty rectangles ignored), built without making either union.
// Between two consecutive row edges every row has the same spans, and those depend only on which
// kinds of rows cover it in each union (rectangles with the same rows form a group, groups with
// the same columns one kind), so each combination of kinds is worked out once however many
// bands repeat it: a lattice of thousands of bars costs a handful of span intersections.
Region IntersectRectUnions(std::vector<Rect> a, std::vector<Rect> b);

// Collects rectangles, rounded rectangles and polygons and builds their union in one pass: the
// rectangles are sorted by their top edge and swept from top to bottom, keeping the active ones
// ordered by their left edge, so thousands of rectangles per frame cost one sort and one sweep
// instead of a chain of pairwise unions.
class RegionBuilder {
 public:
  // Reversed edges are swapped; a rectangle without width or height adds nothing.
  void AddRect(const Rect& r);
  void AddRoundRect(const Rect& r, int ellipseWidth, int ellipseHeight);
  void AddPolygon(std::span<const Point> points);
  // Builds the union of everything added and leaves the builder empty.
  Region Build();
  // The union of everything added, cut to the rows top <= y < bottom; the builder keeps what
  // it holds.
  Region BuildRows(int top, int bottom) const;
  // The same union written over `out`, whose memory is reused.
  void BuildRows(int top, int bottom, Region& out) const;

 private:
  // The union of `rects` (none empty, reordered) by one sweep from top to bottom.
  static Region Sweep(std::vector<Rect>& rects);
  // The same union written over `out`, whose memory is reused.
  static void SweepInto(std::vector<Rect>& rects, Region& out);

  std::vector<Rect> rects_;
};

// Builds a region from its bands given in order, for producers that know the spans of each row
// directly (a grid of equal shapes, a periodic lattice) and would only slow down going through
// rectangles and a sweep.
class RegionBandWriter {
 public:
  // Appends the rows top <= y < bottom holding `spans`, which must be sorted, non-empty and
  // neither overlap nor touch; `top` must not lie above the previous band's bottom. Rows without
  // spans add nothing; a band touching the previous one with the same spans extends it.
  void Append(int top, int bottom, std::span<const Span> spans);
  // The region appended so far; leaves the writer empty.
  Region Finish();

 private:
  Region region_;
};

}  // namespace lanternslide::surface
