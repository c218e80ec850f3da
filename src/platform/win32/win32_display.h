#pragma once

// The Win32 display. Included only by the backend's own sources: it brings in <windows.h>,
// which nothing outside platform/win32 may see.

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/win32/win32_events.h"

namespace lanternslide::platform::win32 {

class Win32Window;

// The screen as the system's metrics give it (the primary monitor at (0, 0), every monitor in
// the virtual screen), the cursor display count, and the making of the show's windows, whose
// events go to `events`.
class Win32Display final : public Display {
 public:
  explicit Win32Display(Win32EventSource& events);
  ~Win32Display() override = default;
  Win32Display(const Win32Display&) = delete;
  Win32Display& operator=(const Win32Display&) = delete;

  surface::Rect ScreenBounds() const override;
  int PixelsPerInch() const override;
  int ShowCursor(bool show) override;
  surface::Point CursorPosition() const override;
  std::unique_ptr<NativeWindow> CreateNativeWindow(const surface::Rect& bounds,
                                                   std::string_view title) override;

  // Every monitor together, in screen coordinates (the primary monitor's top-left is (0, 0)).
  static surface::Rect VirtualScreen();

  Win32EventSource& Events() const { return events_; }
  // The display's window of that id, or null.
  Win32Window* Find(NativeWindowId id) const;

  // A message box must be seen and used above a full-screen show: the program's top-most
  // windows step down until Resume.
  void Suspend();
  void Resume();

  // What runs when the user's session ends (signing out, shutting down) while a window of the
  // display is open: the system may end the process as soon as the window has answered, past
  // every destructor. Only work that is safe at such a moment belongs there (deleting files).
  void SetSessionEndCleanup(std::function<void()> cleanup) { sessionEnd_ = std::move(cleanup); }
  // The session ends: runs the cleanup, once. From a window's WM_ENDSESSION.
  void EndSession();

 private:
  friend class Win32Window;
  Win32EventSource& events_;
  std::vector<Win32Window*> windows_;
  int suspended_ = 0;
  std::function<void()> sessionEnd_;
};

}  // namespace lanternslide::platform::win32
