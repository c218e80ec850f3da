#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace lanternslide::platform::headless {

// What a test can see of one window: its state and every pixel handed to the screen. The record
// outlives the window, so a test can still look at it after the application has shut down.
struct MemoryWindowRecord {
  NativeWindowId id = 0;
  std::string title;
  surface::Rect bounds;
  bool visible = false;
  bool topMost = false;
  bool fullScreen = false;
  bool destroyed = false;
  surface::Bitmap screen;                // the client area as last presented
  std::vector<surface::Rect> presented;  // every presented area, in order
};

// Screens and windows in memory. Not thread-safe: windows belong to the main thread.
class MemoryDisplay final : public Display {
 public:
  explicit MemoryDisplay(surface::Rect screen = {0, 0, 1024, 768}) : screen_(screen) {}

  surface::Rect ScreenBounds() const override { return screen_; }
  int PixelsPerInch() const override { return pixelsPerInch_; }
  int ShowCursor(bool show) override { return cursorCount_ += show ? 1 : -1; }
  surface::Point CursorPosition() const override { return cursor_; }
  std::unique_ptr<NativeWindow> CreateNativeWindow(const surface::Rect& bounds,
                                                   std::string_view title) override;

  void SetScreenBounds(const surface::Rect& screen) { screen_ = screen; }
  void SetPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }
  void SetCursorPosition(surface::Point p) { cursor_ = p; }
  // Windows made from now on keep an image of their client area in the 32-bit form, as a
  // window system with shared images does: presenting goes through it to the screen, reading
  // back reads it, and it is offered as pixel surfaces.
  void SetPixelSurfaces(bool on) { pixelSurfaces_ = on; }
  int CursorCount() const { return cursorCount_; }
  // Every window made so far, in order of making.
  const std::vector<std::shared_ptr<MemoryWindowRecord>>& Windows() const { return windows_; }
  // The record of the window with `id`, or nullptr.
  std::shared_ptr<MemoryWindowRecord> Find(NativeWindowId id) const;

 private:
  surface::Rect screen_;
  int pixelsPerInch_ = 96;
  int cursorCount_ = 0;
  surface::Point cursor_;
  NativeWindowId nextId_ = 1;
  bool pixelSurfaces_ = false;
  std::vector<std::shared_ptr<MemoryWindowRecord>> windows_;
};

}  // namespace lanternslide::platform::headless
