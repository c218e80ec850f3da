/*
 * Reads screen metrics afresh on each call and reaches the open windows through one shared list of
 * raw pointers. The caller of CreateNativeWindow owns the window it gets. Suspend and Resume nest
 * through a counter, so only the outermost pair changes the windows.
 */
#include "platform/win32/win32_display.h"

#include <cmath>
#include <utility>

#include "platform/win32/win32_window.h"

namespace lanternslide::platform::win32 {

using surface::Point;
using surface::Rect;

Win32Display::Win32Display(Win32EventSource& events) : events_(events) {}

Rect Win32Display::ScreenBounds() const {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Rect Win32Display::VirtualScreen() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  // Negative origins are normal: left -1920 with width 3840 gives right 1920.
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
          top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

int Win32Display::PixelsPerInch() const {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int millimetres = GetDeviceCaps(screen, VERTSIZE);
  const int pixels = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  if (millimetres <= 0 || pixels <= 0) return 96;
  // 1080 pixels over 286 mm give 95.9, rounded to 96.
  return static_cast<int>(std::lround(pixels * 25.4 / millimetres));
}

// Without the leading :: this would call itself.
int Win32Display::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

Point Win32Display::CursorPosition() const {
  POINT at{};
  if (!GetCursorPos(&at)) return {};
  return {at.x, at.y};
}

void Win32Display::Suspend() {
  if (suspended_++ == 0) {
    for (Win32Window* window : windows_) window->StepDown(true);
  }
}

void Win32Display::Resume() {
  // An unmatched Resume is ignored; a count below zero would make the next Suspend skip its
  // step-down.
  if (suspended_ > 0 && --suspended_ == 0) {
    for (Win32Window* window : windows_) window->StepDown(false);
  }
}

// The member is emptied before the call, so a nested EndSession finds nothing to run.
void Win32Display::EndSession() {
  // Every top-level window hears of the end: the first one runs the cleanup.
  if (const std::function<void()> cleanup = std::exchange(sessionEnd_, nullptr)) cleanup();
}

std::unique_ptr<NativeWindow> Win32Display::CreateNativeWindow(const Rect& bounds,
                                                               std::string_view title) {
  return std::make_unique<Win32Window>(*this, bounds, title);
}

Win32Window* Win32Display::Find(NativeWindowId id) const {
  for (Win32Window* window : windows_) {
    if (window->Id() == id) return window;
  }
  return nullptr;
}

}  // namespace lanternslide::platform::win32
