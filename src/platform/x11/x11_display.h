#pragma once

// The X11 display: the connection, its visual, atoms and monitors, and the registry of its
// windows (platform/x11/x11_window.h). Included only by the backend's own sources: it brings in
// Xlib, which nothing outside platform/x11 may see.

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace lanternslide::platform::x11 {

class X11Window;

// One connection to the X server and everything that belongs to it: the visual the frames are
// converted to, the atoms, the monitors, the cursor display count and the live windows.
class X11Display final : public Display {
 public:
  // Opens the display that DISPLAY names; throws std::runtime_error when it cannot.
  X11Display();
  ~X11Display() override;
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  surface::Rect ScreenBounds() const override;
  int PixelsPerInch() const override;
  int ShowCursor(bool show) override;
  surface::Point CursorPosition() const override;
  std::unique_ptr<NativeWindow> CreateNativeWindow(const surface::Rect& bounds,
                                                   std::string_view title) override;

  // Hosted mode: the program draws in `window`, a window of another program (a screen-saver
  // host such as XScreenSaver), instead of windows of its own. The screen is that window's
  // size, and the first window the application makes is that window, which is never moved,
  // mapped, grabbed or given a cursor here. Returns false when `window` names no window, or
  // one that only takes input.
  bool HostIn(::Window window);
  bool Hosted() const { return host_ != None; }
  // A window of another program wrapped for drawing, or null when `window` names none.
  std::unique_ptr<X11Window> AdoptForeignWindow(::Window window);

  ::Display* Xlib() const { return display_; }
  int ScreenNumber() const { return screen_; }
  ::Window Root() const { return root_; }
  Visual* VisualOf() const { return visual_; }
  int Depth() const { return depth_; }
  bool HasShm() const { return shm_; }
  bool WindowManagerRuns() const;
  ::Cursor CurrentCursor() const { return cursorCount_ < 0 ? invisible_ : None; }

  // The primary monitor and the whole desktop (every monitor), in root coordinates.
  surface::Rect PrimaryMonitor() const;
  surface::Rect Desktop() const;

  // Brings every window's wanted state to the server (see X11Window::Apply), then flushes.
  void ApplyAll();
  // Whether some window still waits for its keyboard and pointer grab.
  bool GrabPending() const;
  // The window an event belongs to, or null.
  X11Window* Find(::Window window) const;
  // Hands one event to its window; returns the native event it makes, if any.
  std::optional<NativeEvent> Translate(const XEvent& event);

  // A message box or another program's dialog must be seen and used: the grabs are let go and
  // the top-most windows step down until Resume.
  void Suspend();
  void Resume();

  // Protocol errors are collected instead of ending the program; ErrorsSince tells whether one
  // came after the mark (after an XSync).
  unsigned long ErrorMark() const;
  bool ErrorsSince(unsigned long mark);

  Atom atomWmProtocols = None;
  Atom atomWmDelete = None;
  Atom atomNetWmState = None;
  Atom atomNetWmStateFullscreen = None;
  Atom atomNetWmStateAbove = None;
  Atom atomNetWmStateSkipTaskbar = None;
  Atom atomNetWmName = None;
  Atom atomNetWmPid = None;
  Atom atomNetFullscreenMonitors = None;
  Atom atomNetSupportingWmCheck = None;
  Atom atomMotifHints = None;
  Atom atomUtf8 = None;

  // Extension events (XInput2) go here instead of to a window, when set.
  std::function<void(XEvent&)> onGenericEvent;

 private:
  friend class X11Window;
  struct Monitor {
    surface::Rect bounds;
    int heightMm = 0;
    bool primary = false;
  };
  // The monitors as last asked; asked again after the server reports a change.
  const std::vector<Monitor>& Monitors() const;
  std::vector<Monitor> AskMonitors() const;
  void Register(X11Window* window);
  void Unregister(X11Window* window);

  ::Display* display_ = nullptr;
  int screen_ = 0;
  ::Window root_ = None;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  bool shm_ = false;
  bool randr_ = false;
  int randrEventBase_ = 0;
  mutable std::optional<std::vector<Monitor>> monitors_;
  int cursorCount_ = 0;
  ::Cursor invisible_ = None;
  int suspended_ = 0;
  std::vector<X11Window*> windows_;
  ::Window host_ = None;
  surface::Rect hostBounds_;
  bool hostTaken_ = false;
};

}  // namespace lanternslide::platform::x11
