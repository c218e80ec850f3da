#pragma once

#include "surface/bitmap.h"
#include "surface/geometry.h"
#include "surface/region.h"
#include "transitions/random.h"

namespace lanternslide::transitions {

// The effect primitives with which the frame routine builds its elaborate styles. The region
// builders return a new region for a picture of w by h pixels; the Add... forms add the same
// rectangles to a builder instead, so that several primitives can be united in one sweep. The
// random ones draw from `random` in a fixed order (documented at each), because their draws
// interleave with every other user of the program's one generator.

// Interlaced bars 5 pixels thick on a period of 10: the row pass (rowMode 1..5, 0 = nothing)
// grows bars along x by hLength, the column pass (columnMode) along y by vLength. A length up to
// the extent fills the even bands (completed once less than `snap` pixels are missing); a longer
// one fills the even bands whole and grows the odd bands by length - extent.
void AddBars(surface::RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
             int columnMode, int snap);
surface::Region BarsRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode,
                           int snap);
// The pixels that two such lattices of the same lengths both hold, built directly rather than as
// the intersection of the two regions: Intersection(BarsRegion(A), BarsRegion(B)).
surface::Region BarsIntersectionRegion(int hLength, int vLength, int w, int h, int rowModeA,
                                       int columnModeA, int rowModeB, int columnModeB, int snap);

// Bars in overlapping bands (one every 5 pixels, 5 + extent mod 5 thick) whose ends are moved at
// random by up to a seventh of the extent while the bars are short. Modes: 0 = the pass is
// skipped, 1 from the far edge, 2 from the near edge, 3 from the middle outward, 4 (or any
// other value) from both edges inward. Per band it draws two numbers (four in modes 3 and 4),
// row pass first, bands from the top (left) edge.
void AddJagged(surface::RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
               int columnMode, RandomGenerator& random);
surface::Region JaggedRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode,
                             RandomGenerator& random);

// Solid bars in bands overlapping by half, each with a random fringe of square blocks ahead of
// its end. Modes: 0 = skipped, 1 = from the far edge, anything else from the near edge. Per band
// it draws one number for each fringe position, the farthest first.
void AddFringe(surface::RegionBuilder& out, int hLength, int vLength, int w, int h, int rowMode,
               int columnMode, RandomGenerator& random);
surface::Region FringeRegion(int hLength, int vLength, int w, int h, int rowMode, int columnMode,
                             RandomGenerator& random);

// Squares 2d on a side centred on a grid of spacing d = min(w, h) / 50 + percent / 10 (at least
// 1); one number is drawn per grid point (columns outer, rows inner) and the point is taken when
// it is below `percent`.
void AddScatter(surface::RegionBuilder& out, int w, int h, int percent, RandomGenerator& random);
surface::Region ScatterRegion(int w, int h, int percent, RandomGenerator& random);

// The union of a grid of ten by ten right triangles, each with corners (x0, y0), (x0 + side, y0)
// and (x0, y0 + e) for x0 = w * j / 10 and y0 = h * i / 10 (0 <= i, j < 10), filled as polygons
// are: a pixel belongs when its centre lies inside. Built row by row rather than triangle by
// triangle, since the triangles of one grid row share all their rows.
surface::Region TriangleGridRegion(int w, int h, int side, int e);

// The filled triangle through the three corners.
surface::Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3);

// Copies `sourceRect` (cut to the source) of `source` stretched over `strip` of `target`. A flip
// mirrors that axis: the copy then runs from one pixel beyond the strip's far edge back to one
// pixel before its near edge, covering the strip and one more column (row) on each side, with
// the first source column (row) at the far end. Returns the rectangle it may have changed.
surface::Rect MirrorStretch(surface::Bitmap& target, const surface::Rect& strip,
                            const surface::Bitmap& source, bool flipVertical, bool flipHorizontal,
                            const surface::Rect& sourceRect);

// The stretch copy that MirrorStretch makes, without making it: `dest` (origin and extents,
// negative when mirrored) and `source` (cut to the picture; empty when nothing is drawn), and the
// rectangle it returns.
struct MirrorStretchCopy {
  surface::Rect dest;
  surface::Rect source;
  surface::Rect changed;
};
MirrorStretchCopy PlanMirrorStretch(const surface::Rect& strip, const surface::Bitmap& source,
                                    bool flipVertical, bool flipHorizontal,
                                    const surface::Rect& sourceRect);

// Every byte of target becomes target * (100 - percent) / 100 + source * percent / 100, each
// quotient truncated on its own. Works over the area both images share; percent is 0..100.
void BlendInto(surface::Bitmap& target, const surface::Bitmap& source, int percent);
// The same mix with the old bytes read from `old` instead of the target: the frame that
// BlendInto leaves on a target holding `old`, written in one pass. All three have one size.
void BlendFrom(surface::Bitmap& target, const surface::Bitmap& old, const surface::Bitmap& source,
               int percent);

// Inverse rotation: every target pixel (x, y) takes the source pixel at
// round(dx cos a - dy sin a) + pivotX, round(dx sin a + dy cos a) + pivotY, with dx, dy its
// offset from the pivot and halves rounded to the even neighbour; pixels whose lookup falls
// outside the images keep their value.
void RotateInto(surface::Bitmap& target, const surface::Bitmap& source, int pivotX, int pivotY,
                double angle);
// The same rotation over a target that takes `old` wherever the lookup falls outside: the frame
// that RotateInto leaves on a target holding `old`, each pixel written once. All three have one
// size.
void RotateFrom(surface::Bitmap& target, const surface::Bitmap& old, const surface::Bitmap& source,
                int pivotX, int pivotY, double angle);

}  // namespace lanternslide::transitions
