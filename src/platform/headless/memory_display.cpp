/*
 * Keeps each window's pixels in plain bitmaps, so presenting and reading back are clipped memory
 * copies. A window writes to a record it shares with the display, which keeps the record in its
 * list after the window is gone. With pixel surfaces on, a second bitmap sits between caller and
 * screen: Present copies into it, then from it to the record, and ReadBack and PixelSurface work
 * on it. Without them, Present writes straight to the record's screen and ReadBack reads that.
 */
#include "platform/headless/memory_display.h"

#include <cstring>

#include "surface/raster.h"

namespace lanternslide::platform::headless {

namespace {

// A window's image of its client area in the 32-bit form, kept alive by its surfaces.
struct WindowImage final : surface::PixelMemory {
  WindowImage(int width, int height) : bitmap(width, height, surface::PixelFormat::kBgrx32) {}
  surface::Bitmap bitmap;
};

class MemoryWindow final : public NativeWindow {
 public:
  // The record must already hold its bounds, because both bitmaps take their size from them here.
  MemoryWindow(std::shared_ptr<MemoryWindowRecord> record, bool surfaces)
      : record_(std::move(record)), surfaces_(surfaces) {
    record_->screen = surface::Bitmap(record_->bounds.Width(), record_->bounds.Height());
    if (surfaces_) MakeImage();
  }
  ~MemoryWindow() override { record_->destroyed = true; }
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;

  NativeWindowId Id() const override { return record_->id; }
  // A move without a change of size keeps the image, so surfaces handed out earlier still draw
  // into what the window shows.
  void SetBounds(const surface::Rect& bounds) override {
    record_->bounds = bounds;
    record_->screen.Resize(bounds.Width(), bounds.Height(), 0);
    if (surfaces_ &&
        (bounds.Width() != image_->bitmap.Width() || bounds.Height() != image_->bitmap.Height())) {
      // New memory, as a window system makes a new image: surfaces of the old one stay usable.
      const std::shared_ptr<WindowImage> old = image_;
      // This replaces image_, so the local pointer above keeps the old pixels alive for the copy
      // that follows, which puts them at the new top left corner.
      MakeImage();
      surface::DrawBitmap(image_->bitmap, old->bitmap, {0, 0});
    }
  }
  void SetVisible(bool visible) override { record_->visible = visible; }
  void SetTopMost(bool topMost) override { record_->topMost = topMost; }
  void SetFullScreen(bool fullScreen) override { record_->fullScreen = fullScreen; }

  void Present(const surface::Bitmap& image, surface::Point origin,
               const surface::Rect& area) override {
    // The area is noted as asked for, before clipping, so even a present that changes no pixel
    // leaves an entry.
    record_->presented.push_back(area);
    surface::Bitmap& screen = record_->screen;
    // `origin` is where the image's top left pixel lies in the window: with origin.y = 5, window
    // row 8 comes from image row 3.
    const surface::Rect placed = image.Bounds().Offset(origin.x, origin.y);
    const surface::Rect r = surface::Intersect(surface::Intersect(area, placed), screen.Bounds());
    if (r.IsEmpty()) return;
    if (surfaces_) {
      // Through the window's image, unless the pixels were drawn there.
      surface::Bitmap& own = image_->bitmap;
      // True only if the first pixel to show has the same address in both bitmaps. A view made for
      // an area at (10, 20) and presented with that origin passes; with another origin, or after a
      // resize has replaced the image, its pixels must be copied first.
      const bool there =
          image.Memory() == image_.get() &&
          image.Row(r.top - origin.y) +
                  static_cast<std::size_t>(r.left - origin.x) * image.BytesPerPixel() ==
              own.Row(r.top) + static_cast<std::size_t>(r.left) * own.BytesPerPixel();
      for (int y = r.top; y < r.bottom; ++y) {
        if (!there) {
          surface::CopyRowPart(own, y, r.left, image, y - origin.y, r.left - origin.x,
                               r.right - origin.x);
        }
        surface::CopyRowPart(screen, y, r.left, own, y, r.left, r.right);
      }
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(r.Width()) * image.BytesPerPixel();
    // Equal byte counts mean the part spans full rows without padding in either bitmap; otherwise
    // one block copy would also move bytes outside the part.
    if (image.Format() == screen.Format() && bytes == screen.Stride() && bytes == image.Stride()) {
      // Whole rows of both: the rows follow one another in both bitmaps, one block copy.
      std::memcpy(screen.Row(r.top), image.Row(r.top - origin.y),
                  bytes * static_cast<std::size_t>(r.Height()));
      return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
      surface::CopyRowPart(screen, y, r.left, image, y - origin.y, r.left - origin.x,
                           r.right - origin.x);
    }
  }

  void ReadBack(const surface::Rect& area, surface::Bitmap& target,
                surface::Point at) const override {
    const surface::Bitmap& shown = surfaces_ ? image_->bitmap : record_->screen;
    // Window coordinates plus (dx, dy) give target coordinates. With area.left = 10 and at.x = 3,
    // dx is -7 and window column 10 lands in target column 3; the target's bounds are shifted the
    // other way to clip in window coordinates.
    const int dx = at.x - area.left;
    const int dy = at.y - area.top;
    const surface::Rect r = surface::Intersect(surface::Intersect(area, shown.Bounds()),
                                               target.Bounds().Offset(-dx, -dy));
    if (r.IsEmpty()) return;
    for (int y = r.top; y < r.bottom; ++y) {
      surface::CopyRowPart(target, y + dy, r.left + dx, shown, y, r.left, r.right);
    }
  }

  // Gives an empty bitmap unless the whole non-empty area lies inside the image. The view shares
  // the image's stride and holds a reference to it, so it may outlive the window.
  surface::Bitmap PixelSurface(const surface::Rect& area) override {
    if (!surfaces_) return {};
    surface::Bitmap& own = image_->bitmap;
    if (surface::Intersect(area, own.Bounds()) != area || area.IsEmpty()) return {};
    return surface::Bitmap::View(
        area.Width(), area.Height(), own.Stride(), surface::PixelFormat::kBgrx32,
        own.Row(area.top) + static_cast<std::size_t>(area.left) * 4, image_);
  }

 private:
  void MakeImage() {
    image_ = std::make_shared<WindowImage>(record_->bounds.Width(), record_->bounds.Height());
  }

  std::shared_ptr<MemoryWindowRecord> record_;
  bool surfaces_;
  std::shared_ptr<WindowImage> image_;  // with surfaces only
};

}  // namespace

// The surface setting is handed over at creation, so changing it later leaves this window as it
// is. Ids start at 1 and are not reused.
std::unique_ptr<NativeWindow> MemoryDisplay::CreateNativeWindow(const surface::Rect& bounds,
                                                                std::string_view title) {
  auto record = std::make_shared<MemoryWindowRecord>();
  record->id = nextId_++;
  record->title = std::string(title);
  record->bounds = bounds;
  windows_.push_back(record);
  return std::make_unique<MemoryWindow>(std::move(record), pixelSurfaces_);
}

// Also finds destroyed windows, since records are not taken out of the list.
std::shared_ptr<MemoryWindowRecord> MemoryDisplay::Find(NativeWindowId id) const {
  for (const auto& w : windows_) {
    if (w->id == id) return w;
  }
  return nullptr;
}

}  // namespace lanternslide::platform::headless
