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

  void Present(const surface::Bitmap& image, const surface::Rect& area) override {
    surface::Bitmap& screen = record_->screen;
    const surface::Rect r = surface::Intersect(
        surface::Intersect(area, image.Bounds()), screen.Bounds());
    record_->presented.push_back(area);
    if (r.IsEmpty()) return;
    const std::size_t bytes = static_cast<std::size_t>(r.Width()) * surface::Bitmap::kBytesPerPixel;
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(screen.Row(y) + r.left * surface::Bitmap::kBytesPerPixel,
                  image.Row(y) + r.left * surface::Bitmap::kBytesPerPixel, bytes);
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
