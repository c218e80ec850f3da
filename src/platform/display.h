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
  // Main thread. Carries out at once what was asked of the window's place, state and
  // visibility so far, and returns when the window system has taken it, rather than when the
  // loop next waits for events. For a window that must be on the screen before slow work
  // begins; the window may also get ready for its first frame here. A window system that
  // carries out each request as it is made does nothing here.
  virtual void ApplyChanges() {}
  // Main thread. Keeps the window above all windows that are not top-most.
  virtual void SetTopMost(bool topMost) = 0;
  // Main thread. Full-screen mode: the window covers every monitor, black wherever its client
  // area does not reach, with the client area's (0, 0) at the primary screen's top-left corner
  // (so a client area of ScreenBounds' size fills the primary screen exactly); while it is
  // visible it holds the keyboard and the pointer, so that all input reaches it. Leaving the
  // mode gives them back.
  virtual void SetFullScreen(bool fullScreen) = 0;
  // Main thread. Copies the client pixels of `area` to the screen. `image` holds client pixels
  // with its own (0, 0) at client point `origin`; `area` (client coordinates) lies inside the
  // client area and inside the image so placed. The image need not be the whole client area: a
  // control that alone decides a part of it presents straight from its own picture. Returns
  // when the pixels have been handed to the screen; the image may change at once afterwards.
  virtual void Present(const surface::Bitmap& image, surface::Point origin,
                       const surface::Rect& area) = 0;
  // Main thread. Copies what the screen shows of `area` (client coordinates), as this window
  // last presented it, into `target` with the area's top-left corner at `at`, cut at the
  // target's edges. Pixels never presented read as black.
  virtual void ReadBack(const surface::Rect& area, surface::Bitmap& target,
                        surface::Point at) const = 0;
  // Main thread. The window's own image of `area` (client coordinates) as a bitmap in the form
  // the screen takes pixels in, or an empty bitmap when the window keeps none that way. A frame
  // drawn there is presented with Present(surface, area's top-left corner, ...) without a pass
  // over its pixels. What the surface holds is what the window presents there: after drawing
  // on it, present it, or ReadBack gives what was drawn rather than what the screen shows. It
  // stays safe to use after the window has changed size; Present then copies it as any image.
  virtual surface::Bitmap PixelSurface(const surface::Rect& area) {
    (void)area;
    return {};
  }
};

// The screen and the making of windows.
class Display {
 public:
  virtual ~Display() = default;

  // Main thread. The primary screen, origin (0, 0). A monitor that was plugged in or
  // rearranged counts from the next call after the system has told the program.
  virtual surface::Rect ScreenBounds() const = 0;
  // Main thread. Pixels per inch of the primary screen, from its physical size; 96 when the
  // system cannot tell.
  virtual int PixelsPerInch() const = 0;
  // Main thread. The cursor display count, one counter for the whole program: `show` raises it
  // by one, otherwise it is lowered by one. The pointer is visible over the program's windows
  // while the count is 0 or more (it starts at 0). Returns the new count.
  virtual int ShowCursor(bool show) = 0;
  // Main thread. Where the pointer is, in screen pixels of the primary screen's coordinates.
  virtual surface::Point CursorPosition() const = 0;
  // Main thread. Makes a hidden, borderless window with the given client bounds.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(const surface::Rect& bounds,
                                                           std::string_view title) = 0;
};

}  // namespace lanternslide::platform
