#include "platform/headless/memory_display.h"

#include <cstring>

namespace lanternslide::platform::headless {

namespace {

class MemoryWindow final : public NativeWindow {
 public:
  explicit MemoryWindow(std::shared_ptr<MemoryWindowRecord> record) : record_(std::move(record)) {
    record_->screen = surface::Bitmap(record_->bounds.Width(), record_->bounds.Height());
  }
  ~MemoryWindow() override { record_->destroyed = true; }
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;

  NativeWindowId Id() const override { return record_->id; }
  void SetBounds(const surface::Rect& bounds) override {
    record_->bounds = bounds;
    record_->screen.Resize(bounds.Width(), bounds.Height(), 0);
  }
  void SetVisible(bool visible) override { record_->visible = visible; }
  void SetTopMost(bool topMost) override { record_->topMost = topMost; }
  void SetFullScreen(bool fullScreen) override { record_->fullScreen = fullScreen; }

  void Present(const surface::Bitmap& image, surface::Point origin,
               const surface::Rect& area) override {
    record_->presented.push_back(area);
    surface::Bitmap& screen = record_->screen;
    const surface::Rect placed = image.Bounds().Offset(origin.x, origin.y);
    const surface::Rect r = surface::Intersect(surface::Intersect(area, placed), screen.Bounds());
    if (r.IsEmpty()) return;
    constexpr int kBpp = surface::Bitmap::kBytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(r.Width()) * kBpp;
    const std::uint8_t* from =
        image.Row(r.top - origin.y) + static_cast<std::size_t>(r.left - origin.x) * kBpp;
    std::uint8_t* to = screen.Row(r.top) + static_cast<std::size_t>(r.left) * kBpp;
    if (bytes == screen.Stride() && bytes == image.Stride()) {
      // Whole rows of both: the rows follow one another in both bitmaps, one block copy.
      std::memcpy(to, from, bytes * static_cast<std::size_t>(r.Height()));
      return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(to, from, bytes);
      to += screen.Stride();
      from += image.Stride();
    }
  }

  void ReadBack(const surface::Rect& area, surface::Bitmap& target,
                surface::Point at) const override {
    const surface::Bitmap& screen = record_->screen;
    const int dx = at.x - area.left;
    const int dy = at.y - area.top;
    const surface::Rect r = surface::Intersect(surface::Intersect(area, screen.Bounds()),
                                               target.Bounds().Offset(-dx, -dy));
    if (r.IsEmpty()) return;
    constexpr int kBpp = surface::Bitmap::kBytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(r.Width()) * kBpp;
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(target.Row(y + dy) + static_cast<std::size_t>(r.left + dx) * kBpp,
                  screen.Row(y) + static_cast<std::size_t>(r.left) * kBpp, bytes);
    }
  }

 private:
  std::shared_ptr<MemoryWindowRecord> record_;
};

}  // namespace

std::unique_ptr<NativeWindow> MemoryDisplay::CreateNativeWindow(const surface::Rect& bounds,
                                                                std::string_view title) {
  auto record = std::make_shared<MemoryWindowRecord>();
  record->id = nextId_++;
  record->title = std::string(title);
  record->bounds = bounds;
  windows_.push_back(record);
  return std::make_unique<MemoryWindow>(std::move(record));
}

std::shared_ptr<MemoryWindowRecord> MemoryDisplay::Find(NativeWindowId id) const {
  for (const auto& w : windows_) {
    if (w->id == id) return w;
  }
  return nullptr;
}

}  // namespace lanternslide::platform::headless
