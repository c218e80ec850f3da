#pragma once

#include "surface/bitmap.h"
#include "surface/geometry.h"

namespace lanternslide::ui {

// Drawing on a bitmap through a control's eyes: coordinates are the control's client
// coordinates, and nothing lands outside the clip rectangle (which is never larger than the
// bitmap). Stretched copies sample the nearest pixel, never smoothed.
class Canvas {
 public:
  // The whole of `target`, origin at its top-left corner.
  explicit Canvas(surface::Bitmap& target);
  // `target` seen from `origin` (where client (0, 0) lies in the bitmap), drawing only inside
  // `clip` (bitmap coordinates).
  Canvas(surface::Bitmap& target, surface::Point origin, const surface::Rect& clip);

  // A canvas for a child area: `bounds` in this canvas's coordinates becomes the child's client
  // area, clipped to it and to this canvas's clip.
  Canvas Child(const surface::Rect& bounds) const;

  surface::Bitmap& Target() const { return *target_; }
  surface::Point Origin() const { return origin_; }
  // The clip rectangle in this canvas's own coordinates.
  surface::Rect ClipRect() const { return clip_.Offset(-origin_.x, -origin_.y); }

  void FillRect(const surface::Rect& r, surface::Color color);
  // `image` at its own size with its top-left corner at (x, y).
  void Draw(int x, int y, const surface::Bitmap& image);
  // `image` scaled into `dest` (nearest pixel; a negative extent mirrors).
  void StretchDraw(const surface::Rect& dest, const surface::Bitmap& image);
  // `source` of `image` scaled into `dest` (nearest pixel; a negative destination extent
  // mirrors; a source of zero width or height copies nothing).
  void CopyRect(const surface::Rect& dest, const surface::Bitmap& image,
                const surface::Rect& source);

 private:
  surface::Bitmap* target_;
  surface::Point origin_;
  surface::Rect clip_;  // bitmap coordinates
};

}  // namespace lanternslide::ui
