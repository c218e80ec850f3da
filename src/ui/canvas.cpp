#include "ui/canvas.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace lanternslide::ui {

using surface::Bitmap;
using surface::Rect;

Canvas::Canvas(Bitmap& target) : target_(&target), clip_(target.Bounds()) {}

Canvas::Canvas(Bitmap& target, surface::Point origin, const Rect& clip)
    : target_(&target), origin_(origin), clip_(surface::Intersect(clip, target.Bounds())) {}

Canvas Canvas::Child(const Rect& bounds) const {
  const Rect inTarget = bounds.Normalized().Offset(origin_.x, origin_.y);
  return Canvas(*target_, {inTarget.left, inTarget.top}, surface::Intersect(inTarget, clip_));
}

void Canvas::FillRect(const Rect& r, surface::Color color) {
  const Rect d = surface::Intersect(r.Normalized().Offset(origin_.x, origin_.y), clip_);
  if (d.IsEmpty()) return;
  std::uint8_t* first = target_->Row(d.top) + d.left * Bitmap::kBytesPerPixel;
  for (int x = 0; x < d.Width(); ++x) {
    first[3 * x + 0] = surface::BlueOf(color);
    first[3 * x + 1] = surface::GreenOf(color);
    first[3 * x + 2] = surface::RedOf(color);
  }
  const std::size_t bytes = static_cast<std::size_t>(d.Width()) * Bitmap::kBytesPerPixel;
  for (int y = d.top + 1; y < d.bottom; ++y) {
    std::memcpy(target_->Row(y) + d.left * Bitmap::kBytesPerPixel, first, bytes);
  }
}

void Canvas::Draw(int x, int y, const Bitmap& image) {
  CopyRect({x, y, x + image.Width(), y + image.Height()}, image, image.Bounds());
}

void Canvas::StretchDraw(const Rect& dest, const Bitmap& image) {
  CopyRect(dest, image, image.Bounds());
}

void Canvas::CopyRect(const Rect& dest, const Bitmap& image, const Rect& source) {
  const Rect s = source.Normalized();
  const Rect d = dest.Normalized();
  if (s.IsEmpty() || d.IsEmpty()) return;
  const Rect visible = surface::Intersect(d.Offset(origin_.x, origin_.y), clip_);
  if (visible.IsEmpty()) return;
  const int left = d.left + origin_.x;
  const int top = d.top + origin_.y;
  const bool mirrorX = dest.Width() < 0;
  const bool mirrorY = dest.Height() < 0;

  // Destination pixel k of a run of n pixels samples the source pixel whose span holds the
  // centre (k + 0.5) * extent / n, in 16.16 fixed point so every machine gives the same pixels.
  // A mirrored run counts k from its far end. Source pixels outside the image are skipped.
  const auto sample = [](int k, int n, bool mirror, int start, int extent) {
    const std::int64_t step = (static_cast<std::int64_t>(extent) << 16) / n;
    const int i = mirror ? n - 1 - k : k;
    return start + static_cast<int>((i * step + step / 2) >> 16);
  };
  const bool plain = s.Width() == d.Width() && s.Height() == d.Height() && !mirrorX && !mirrorY;
  std::vector<int> columns(static_cast<std::size_t>(visible.Width()));
  for (int x = visible.left; x < visible.right; ++x) {
    columns[static_cast<std::size_t>(x - visible.left)] =
        sample(x - left, d.Width(), mirrorX, s.left, s.Width());
  }
  for (int y = visible.top; y < visible.bottom; ++y) {
    const int sy = sample(y - top, d.Height(), mirrorY, s.top, s.Height());
    if (sy < 0 || sy >= image.Height()) continue;
    const std::uint8_t* srcRow = image.Row(sy);
    std::uint8_t* dstRow = target_->Row(y);
    if (plain && columns.front() >= 0 && columns.back() < image.Width()) {
      std::memcpy(dstRow + 3 * visible.left, srcRow + 3 * columns.front(),
                  static_cast<std::size_t>(visible.Width()) * Bitmap::kBytesPerPixel);
      continue;
    }
    for (int x = visible.left; x < visible.right; ++x) {
      const int sx = columns[static_cast<std::size_t>(x - visible.left)];
      if (sx < 0 || sx >= image.Width()) continue;
      std::memcpy(dstRow + 3 * x, srcRow + 3 * sx, 3);
    }
  }
}

}  // namespace lanternslide::ui
