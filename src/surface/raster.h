#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "surface/bitmap.h"
#include "surface/geometry.h"
#include "surface/region.h"

namespace lanternslide::surface {

// Raster operations. Each one cuts its work at the target's edges and, when a clip region is
// given, draws only the target pixels inside that region; `clip` is borrowed for the call and
// may be null (no restriction). Targets and sources may be of either pixel format; the colours
// come out the same.

// Writes 24-bit pixels into spans of a bitmap's rows: straight into a 24-bit bitmap, through a
// scratch row into a 32-bit one. One span open at a time.
class SpanWriter {
 public:
  explicit SpanWriter(Bitmap& target)
      : target_(target), direct_(target.Format() == PixelFormat::kBgr24) {}
  // The 24-bit pixels x0 .. x1 - 1 of row y, as a pointer to pixel x0; with `load` they hold
  // what the row holds, otherwise anything. Writing a pixel beyond x1 - 1 is allowed for one
  // byte.
  std::uint8_t* Open(int y, int x0, int x1, bool load = false);
  // Stores the open span into its row.
  void Close() {
    if (!direct_) BgrToBgrx(scratch_.data(), target_.Row(y_) + 4 * std::size_t(x0_), x1_ - x0_);
  }

 private:
  Bitmap& target_;
  bool direct_;
  std::vector<std::uint8_t> scratch_;
  int y_ = 0;
  int x0_ = 0;
  int x1_ = 0;
};

// Reads spans of a bitmap's rows as 24-bit pixels: a 24-bit bitmap's row itself, a scratch
// copy of a 32-bit one's.
class SpanReader {
 public:
  explicit SpanReader(const Bitmap& source)
      : source_(source), direct_(source.Format() == PixelFormat::kBgr24) {}
  // The 24-bit pixels x0 .. x1 - 1 of row y, as a pointer to pixel x0, valid until the next
  // call.
  const std::uint8_t* Read(int y, int x0, int x1);

 private:
  const Bitmap& source_;
  bool direct_;
  std::vector<std::uint8_t> scratch_;
};

// Copies pixels x0 .. x1 - 1 of row `sy` of `source` to row `ty` of `target` from column `tx`,
// converting between the formats, and asks for the pixels `next` names meanwhile.
void CopyRowPart(Bitmap& target, int ty, int tx, const Bitmap& source, int sy, int x0, int x1,
                 NextRow next = {});

// The NextRow of a row-by-row operation that goes down the target one row at a time and the
// source `sourceRows` rows at a time.
NextRow RowsBelow(const Bitmap& target, const Bitmap& source, int sourceRows = 1);

// Fills the pixels of `r` (reversed edges swapped) with `color`.
void FillRect(Bitmap& target, const Rect& r, Color color, const Region* clip = nullptr);

// Draws `source` at its own size with its top-left corner at `at`.
void DrawBitmap(Bitmap& target, const Bitmap& source, Point at, const Region* clip = nullptr);

// Copies the pixels of `sourceRect` of `source` into `dest` of `target`, nearest pixel, never
// smoothed. `dest` is an origin (left, top) and extents (right - left, bottom - top): a
// negative extent mirrors along that axis, the copy then covering the pixels from origin - 1
// down to origin + extent, with the first source column (or row) next to the origin. The source
// rectangle has its reversed edges swapped; one without width or height copies nothing.
//
// Destination pixel i (counted from the origin, 0 .. |extent| - 1) samples the source at the
// centre of its own pixel, computed in 16.16 fixed point without accumulating a step:
// source = sourceRect.left + ((((2i + 1) * source extent) << 16) / (2 * |extent|) >> 16), so every
// machine gives the same pixels. Destination pixels whose sample falls outside the source
// bitmap are left unchanged.
void StretchCopy(Bitmap& target, const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                 const Region* clip = nullptr);

// One stretch copy of several: `source` of the source bitmap onto `dest`, as StretchCopy.
struct StretchRects {
  Rect dest;
  Rect source;
};
// The copies made in order, as many StretchCopy calls without a clip, but in one pass over the
// rows: each row takes its part of every copy before the next row is begun, so side-by-side
// copies (the halves or quarters of a picture squeezed apart) write each row of the target at
// once, and the processors share the rows once instead of once per copy.
void StretchCopies(Bitmap& target, const Bitmap& source, std::span<const StretchRects> copies);

// The rectangle of target pixels that StretchCopy(target, dest, source, sourceRect) writes
// without a clip region: the destination cut at the target's edges and to the pixels whose
// sample falls inside the source. Empty, (0, 0, 0, 0), when the copy writes nothing.
Rect StretchCopyArea(const Bitmap& target, const Rect& dest, const Bitmap& source,
                     const Rect& sourceRect);

// Writes every pixel of `target` once: from `inside` where `region` holds it, from `outside`
// everywhere else. The same frame as DrawBitmap(target, outside, {0, 0}) followed by
// DrawBitmap(target, inside, {0, 0}, &region), without writing the region's pixels twice. The
// three bitmaps must have the same size.
void ComposeThroughRegion(Bitmap& target, const Bitmap& outside, const Bitmap& inside,
                          const Region& region);

// The same frame as ComposeThroughRegion(target, outside, inside, union of `shapes`), with the
// union built part by part as the rows are composed, each part on the processor that composes
// it, instead of whole beforehand.
void ComposeThroughShapes(Bitmap& target, const Bitmap& outside, const Bitmap& inside,
                          const RegionBuilder& shapes);

}  // namespace lanternslide::surface
