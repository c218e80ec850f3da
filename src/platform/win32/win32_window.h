#pragma once

// A top-level window of the Win32 backend. Included only by the backend's own sources: it
// brings in <windows.h>, which nothing outside platform/win32 may see.

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "platform/display.h"
#include "platform/win32/win32_display.h"

namespace lanternslide::platform::win32 {

// A borderless pop-up window. What was presented is kept in a device-independent bitmap of the
// client area's size (24 bits, rows as GDI lays them out): presenting copies the changed rows
// there and blits that part to the screen, which is the only pass over the pixels; a repaint
// the system asks for is served from it without the application, and ReadBack reads it.
class Win32Window final : public NativeWindow {
 public:
  Win32Window(Win32Display& display, const surface::Rect& bounds, std::string_view title);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  NativeWindowId Id() const override { return id_; }
  void SetBounds(const surface::Rect& bounds) override;
  void SetVisible(bool visible) override;
  void SetTopMost(bool topMost) override;
  void SetFullScreen(bool fullScreen) override;
  void Present(const surface::Bitmap& image, surface::Point origin,
               const surface::Rect& area) override;
  void ReadBack(const surface::Rect& area, surface::Bitmap& target,
                surface::Point at) const override;

  HWND Handle() const { return window_; }
  // Where the application's client area (0, 0) lies in the native window's client area: away
  // from (0, 0) in full-screen mode, where the window covers every monitor.
  surface::Point ClientOffset() const { return clientOffset_; }
  // Steps down from the top (or back up, as the application asked) for a message box.
  void StepDown(bool down);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  // Moves the window where its mode puts it: over the virtual screen in full-screen mode,
  // otherwise on the client bounds.
  void Place();
  void TakeInput();
  // Makes the kept picture the client area's size, when it is not.
  void EnsureStore();
  void ReleaseStore();
  surface::Rect ClientArea() const { return {0, 0, bounds_.Width(), bounds_.Height()}; }
  void PushMouse(NativeEvent::Kind kind, LPARAM lParam, MouseButton button = MouseButton::kLeft);

  Win32Display& display_;
  HWND window_ = nullptr;
  NativeWindowId id_ = 0;
  surface::Rect bounds_;         // the client area the application asked for, screen coordinates
  surface::Point clientOffset_;  // the client area's (0, 0) in window coordinates
  bool visible_ = false;
  bool topMost_ = false;
  bool fullScreen_ = false;
  // The kept picture: a DIB section selected into a memory device context.
  HDC storeDc_ = nullptr;
  HBITMAP store_ = nullptr;
  HGDIOBJ storeOld_ = nullptr;
  std::uint8_t* storeBits_ = nullptr;
  int storeWidth_ = 0;
  int storeHeight_ = 0;
  std::size_t storeStride_ = 0;
};

}  // namespace lanternslide::platform::win32
