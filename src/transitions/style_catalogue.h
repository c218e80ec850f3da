#pragma once

#include <functional>
#include <optional>

#include "surface/bitmap.h"
#include "surface/geometry.h"
#include "surface/region.h"
#include "transitions/random.h"

namespace lanternslide::transitions {

// The quantities of one frame, computed afresh for every frame from the picture size, the
// progress and the player's step.
struct FrameQuantities {
  int W = 0;
  int H = 0;
  int P = 0;
  int px = 0;  // horizontal distance covered at P; the longer side leads
  int py = 0;  // vertical distance covered at P
  int L = 0;   // snap distance of the interlaced bars
  int hx = 0;
  int hy = 0;
  int cx = 0;
  int cy = 0;
  friend bool operator==(const FrameQuantities&, const FrameQuantities&) = default;
};

FrameQuantities ComputeFrameQuantities(int width, int height, int progress, int step);

// What the end step of a frame does once the style's own work is done.
enum class EndDraw {
  kNothing,        // the style changed the frame itself (blend, swing)
  kFinalCopy,      // copy `source` of the new picture onto `changed` of the frame
  kThroughRegion,  // draw the new picture at (0, 0) through `region`, or through `shapes`
};

struct StyleWork {
  surface::Rect changed;  // the rectangle marked for repaint at the end of the frame
  surface::Rect source;   // the final copy's source
  EndDraw end = EndDraw::kNothing;
  std::optional<surface::Region> region;
  // Instead of `region`, the shapes whose union it is, not yet united: the end step unites them
  // part by part as it composes the frame's rows, or whole when it draws through the region.
  std::optional<surface::RegionBuilder> shapes = std::nullopt;
  // Whether the style has already put the old picture wherever the frame shows it (only asked
  // when the frame did not hold the old picture to begin with).
  bool oldComposed = false;
};

// Does the own work of style 1..127 for one frame: makes and marks the earlier copies of a copy
// style, builds the region of a region style, or changes the frame directly.
//
// With `pendingOld` null, `frame` holds the old picture when it is called. Otherwise `frame`
// holds anything, and `pendingOld` is the old picture that the frame must show wherever neither
// the style nor the end step draws the new one; the style then either composes it while it draws
// (and says so in `oldComposed`) or leaves it to the end step. Either way every pixel is written
// about once instead of the old picture first and the new one over it, and the frame comes out
// the same.
StyleWork RunStyle(int style, const FrameQuantities& q, surface::Bitmap& frame,
                   const surface::Bitmap& newImage, RandomGenerator& random,
                   const std::function<void(const surface::Rect&)>& invalidate,
                   const surface::Bitmap* pendingOld = nullptr);

}  // namespace lanternslide::transitions
