#pragma once

#include <memory>
#include <string_view>

#include "platform/events.h"
#include "surface/bitmap.h"
#include "surface/geometry.h"

namespace lanternslide::platform {

// A top-level window of the window system. The application composes the client area into a
// bitmap of its own and hands the changed parts over here.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // Main thread. The id that events for this window carry (never 0).
  virtual NativeWindowId Id() const = 0;
  // Main thread. Moves and sizes the window; `bounds` is in screen pixels, client area only.
  virtual void SetBounds(const surface::Rect& bounds) = 0;
  // Main thread. Shows or hides the window.
  virtual void SetVisible(bool visible) = 0;
  // Main thread. Keeps the window above all windows that are not top-most.
  virtual void SetTopMost(bool topMost) = 0;
  // Main thread. Copies `area` of `image` to the screen; `image` is the whole client area at
  // (0, 0) and `area` lies inside it. Returns when the pixels have been handed to the screen.
  virtual void Present(const surface::Bitmap& image, const surface::Rect& area) = 0;
};

// The screen and the making of windows.
class Display {
 public:
  virtual ~Display() = default;

  // Main thread. The primary screen, origin (0, 0).
  virtual surface::Rect ScreenBounds() const = 0;
  // Main thread. Makes a hidden, borderless window with the given client bounds.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(const surface::Rect& bounds,
                                                           std::string_view title) = 0;
};

}  // namespace lanternslide::platform
