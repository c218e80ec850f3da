/*
 * Shifts client coordinates by the canvas origin into bitmap coordinates and keeps drawing inside
 * one clip rectangle, itself held in bitmap coordinates. Fills are cut to the clip here, while
 * image copies pass it on to the raster functions as a region. A child canvas draws on the same
 * bitmap and can only narrow the clip it was given.
 */
#include "ui/canvas.h"

#include <optional>

#include "surface/raster.h"
#include "surface/region.h"

namespace lanternslide::ui {

using surface::Bitmap;
using surface::Rect;

namespace {

// The raster operations cut at the target's edges themselves; a clip rectangle smaller than
// the target goes to them as a region.
class ClipRegion {
 public:
  ClipRegion(const Bitmap& target, const Rect& clip) {
    if (clip != target.Bounds()) region_ = surface::Region::FromRect(clip);
  }
  const surface::Region* get() const { return region_ ? &*region_ : nullptr; }

 private:
  std::optional<surface::Region> region_;
};

}  // namespace

Canvas::Canvas(Bitmap& target) : target_(&target), clip_(target.Bounds()) {}

Canvas::Canvas(Bitmap& target, surface::Point origin, const Rect& clip)
    : target_(&target), origin_(origin), clip_(surface::Intersect(clip, target.Bounds())) {}

Canvas Canvas::Child(const Rect& bounds) const {
  const Rect inTarget = bounds.Normalized().Offset(origin_.x, origin_.y);
  // The origin stays at the unclipped corner, so a partly hidden child keeps its coordinates. With
  // origin (10, 20), clip {0, 0, 30, 30} and bounds {5, 5, 25, 25}, the child's origin is (15, 25)
  // and its clip {15, 25, 30, 30}.
  return Canvas(*target_, {inTarget.left, inTarget.top}, surface::Intersect(inTarget, clip_));
}

void Canvas::FillRect(const Rect& r, surface::Color color) {
  const Rect d = surface::Intersect(r.Normalized().Offset(origin_.x, origin_.y), clip_);
  if (d.IsEmpty()) return;
  surface::FillRect(*target_, d, color);
}

void Canvas::Draw(int x, int y, const Bitmap& image) {
  if (clip_.IsEmpty()) return;
  const ClipRegion clip(*target_, clip_);
  surface::DrawBitmap(*target_, image, {x + origin_.x, y + origin_.y}, clip.get());
}

void Canvas::StretchDraw(const Rect& dest, const Bitmap& image) {
  CopyRect(dest, image, image.Bounds());
}

void Canvas::CopyRect(const Rect& dest, const Bitmap& image, const Rect& source) {
  if (clip_.IsEmpty()) return;
  const ClipRegion clip(*target_, clip_);
  // Unlike in FillRect, `dest` is not normalized, because a negative extent is what asks for
  // mirroring.
  surface::StretchCopy(*target_, dest.Offset(origin_.x, origin_.y), image, source, clip.get());
}

}  // namespace lanternslide::ui
