#include "platform/win32/win32_window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/win32/win32_dib.h"
#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {

using surface::Bitmap;
using surface::Point;
using surface::Rect;

namespace {

constexpr wchar_t kWindowClass[] = L"LanternslideWindow";
// The program's icon in its resources (app/win32/lanternslide.rc).
constexpr int kIconResource = 1;

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) throw std::runtime_error("Cannot register the window class");
}

RECT ToRect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

Win32Window::Win32Window(Win32Display& display, const Rect& bounds, std::string_view title)
    : display_(display), bounds_(bounds) {
  static NativeWindowId lastId = 0;
  id_ = ++lastId;
  RegisterWindowClass(&Win32Window::Procedure);
  // A movie plays in a child window: the window's own drawing leaves it alone.
  window_ = CreateWindowExW(0, kWindowClass, Widen(title).c_str(), WS_POPUP | WS_CLIPCHILDREN,
                            bounds.left, bounds.top, bounds.Width(), bounds.Height(), nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw std::runtime_error("Cannot create a window");
  display_.windows_.push_back(this);
}

Win32Window::~Win32Window() {
  std::erase(display_.windows_, this);
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  ReleaseStore();
}

void Win32Window::SetBounds(const Rect& bounds) {
  bounds_ = bounds;
  Place();
}

void Win32Window::SetVisible(bool visible) {
  visible_ = visible;
  ShowWindow(window_, visible ? (fullScreen_ ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
  if (visible) TakeInput();
}

void Win32Window::SetTopMost(bool topMost) {
  topMost_ = topMost;
  if (display_.suspended_ > 0) return;  // steps up again when the message box has closed
  SetWindowPos(window_, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Window::StepDown(bool down) {
  if (!topMost_) return;
  SetWindowPos(window_, down ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Window::SetFullScreen(bool fullScreen) {
  fullScreen_ = fullScreen;
  Place();
  TakeInput();
}

void Win32Window::Place() {
  Rect placed = bounds_;
  clientOffset_ = {};
  if (fullScreen_) {
    placed = Win32Display::VirtualScreen();
    clientOffset_ = {bounds_.left - placed.left, bounds_.top - placed.top};
  }
  SetWindowPos(window_, nullptr, placed.left, placed.top, placed.Width(), placed.Height(),
               SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, FALSE);
}

void Win32Window::TakeInput() {
  // A full-screen window in front gets the keyboard; the pointer's events come to it anyway,
  // since it covers every monitor.
  if (!fullScreen_ || !visible_) return;
  SetForegroundWindow(window_);
  SetFocus(window_);
}

void Win32Window::EnsureStore() {
  const int width = bounds_.Width();
  const int height = bounds_.Height();
  if (store_ != nullptr && storeWidth_ == width && storeHeight_ == height) return;
  ReleaseStore();
  if (width <= 0 || height <= 0) return;
  const BITMAPINFO info = TopDownDib(width, height, 24);  // rows from the top
  void* bits = nullptr;
  storeDc_ = CreateCompatibleDC(nullptr);
  store_ = CreateDIBSection(storeDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (storeDc_ == nullptr || store_ == nullptr) {
    ReleaseStore();
    throw std::runtime_error("Cannot allocate the window's picture");
  }
  storeOld_ = SelectObject(storeDc_, store_);
  storeBits_ = static_cast<std::uint8_t*>(bits);
  storeWidth_ = width;
  storeHeight_ = height;
  storeStride_ = Dib24Stride(width);  // a new DIB section is black
}

void Win32Window::ReleaseStore() {
  if (storeDc_ != nullptr && storeOld_ != nullptr) SelectObject(storeDc_, storeOld_);
  if (store_ != nullptr) DeleteObject(store_);
  if (storeDc_ != nullptr) DeleteDC(storeDc_);
  storeDc_ = nullptr;
  store_ = nullptr;
  storeOld_ = nullptr;
  storeBits_ = nullptr;
  storeWidth_ = storeHeight_ = 0;
  storeStride_ = 0;
}

void Win32Window::Present(const Bitmap& image, Point origin, const Rect& area) {
  EnsureStore();
  if (store_ == nullptr) return;
  const Rect r = surface::Intersect(surface::Intersect(area, {0, 0, storeWidth_, storeHeight_}),
                                    image.Bounds().Offset(origin.x, origin.y));
  if (r.IsEmpty()) return;
  GdiFlush();  // GDI may still read the kept picture from an earlier blit
  const std::size_t bytes = static_cast<std::size_t>(r.Width()) * Bitmap::kBytesPerPixel;
  for (int y = r.top; y < r.bottom; ++y) {
    std::memcpy(storeBits_ + static_cast<std::size_t>(y) * storeStride_ +
                    static_cast<std::size_t>(r.left) * Bitmap::kBytesPerPixel,
                image.Row(y - origin.y) +
                    static_cast<std::size_t>(r.left - origin.x) * Bitmap::kBytesPerPixel,
                bytes);
  }
  HDC screen = GetDC(window_);
  if (screen == nullptr) return;
  BitBlt(screen, r.left + clientOffset_.x, r.top + clientOffset_.y, r.Width(), r.Height(), storeDc_,
         r.left, r.top, SRCCOPY);
  ReleaseDC(window_, screen);
}

void Win32Window::ReadBack(const Rect& area, Bitmap& target, Point at) const {
  const int dx = at.x - area.left;
  const int dy = at.y - area.top;
  const Rect r =
      surface::Intersect(surface::Intersect(area, ClientArea()), target.Bounds().Offset(-dx, -dy));
  if (r.IsEmpty()) return;
  GdiFlush();
  constexpr int kBpp = Bitmap::kBytesPerPixel;
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* to = target.Row(y + dy) + static_cast<std::size_t>(r.left + dx) * kBpp;
    for (int x = r.left; x < r.right; ++x, to += kBpp) {
      if (storeBits_ == nullptr || x >= storeWidth_ || y >= storeHeight_) {
        to[0] = to[1] = to[2] = 0;
        continue;
      }
      const std::uint8_t* from = storeBits_ + static_cast<std::size_t>(y) * storeStride_ +
                                 static_cast<std::size_t>(x) * kBpp;
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

// ---- Messages

LRESULT CALLBACK Win32Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A C++ exception must never cross the system's frames: it would end the process.
  try {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->window_ == window) return self->OnMessage(message, wParam, lParam);
  } catch (...) {
    // Out of memory while queueing an event: the event is lost, the program goes on.
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Win32Window::PushMouse(NativeEvent::Kind kind, LPARAM lParam, MouseButton button) {
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  display_.Events().Push(
      NativeEvent::Mouse(kind, id_, {x - clientOffset_.x, y - clientOffset_.y}, button));
}

LRESULT Win32Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  using Kind = NativeEvent::Kind;
  Win32EventSource& events = display_.Events();
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted in WM_PAINT, without flicker
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      events.Push(NativeEvent::Key(Kind::kKeyDown, id_, static_cast<std::uint32_t>(wParam)));
      break;  // the system still sees Alt+F4 and asks the window to close
    case WM_KEYUP:
    case WM_SYSKEYUP:
      events.Push(NativeEvent::Key(Kind::kKeyUp, id_, static_cast<std::uint32_t>(wParam)));
      break;
    case WM_MOUSEMOVE:
      PushMouse(Kind::kMouseMove, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      PushMouse(Kind::kMouseDown, lParam, MouseButton::kLeft);
      return 0;
    case WM_RBUTTONDOWN:
      PushMouse(Kind::kMouseDown, lParam, MouseButton::kRight);
      return 0;
    case WM_MBUTTONDOWN:
      PushMouse(Kind::kMouseDown, lParam, MouseButton::kMiddle);
      return 0;
    case WM_LBUTTONUP:
      PushMouse(Kind::kMouseUp, lParam, MouseButton::kLeft);
      return 0;
    case WM_RBUTTONUP:
      PushMouse(Kind::kMouseUp, lParam, MouseButton::kRight);
      return 0;
    case WM_MBUTTONUP:
      PushMouse(Kind::kMouseUp, lParam, MouseButton::kMiddle);
      return 0;
    case WM_CLOSE:
      events.Push(NativeEvent::Of(Kind::kCloseRequest, id_));
      return 0;
    case WM_ENDSESSION:
      // The session is ending (not when a shutdown was called off): the process may be ended
      // as soon as this returns, so what must not be left behind goes now.
      if (wParam) display_.EndSession();
      return 0;
    case WM_SYSCOMMAND:
      // While a show covers the screen, the system is not to start a screen saver or turn the
      // monitor off on top of it.
      if (fullScreen_ && visible_) {
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Window::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  if (dc == nullptr) return;
  // The kept picture where it reaches, black around it (the monitors the client area does not
  // cover, in full-screen mode).
  const Rect client = ClientArea().Offset(clientOffset_.x, clientOffset_.y);
  const Rect asked{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                   paint.rcPaint.bottom};
  const Rect shown = surface::Intersect(asked, client);
  bool painted = false;
  if (store_ != nullptr && !shown.IsEmpty()) {
    GdiFlush();
    BitBlt(dc, shown.left, shown.top, shown.Width(), shown.Height(), storeDc_,
           shown.left - clientOffset_.x, shown.top - clientOffset_.y, SRCCOPY);
    ExcludeClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
    painted = true;
  }
  const RECT rest = ToRect(asked);
  FillRect(dc, &rest, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(window_, &paint);
  // Before anything was presented, the application paints.
  if (!painted && !shown.IsEmpty()) {
    NativeEvent expose = NativeEvent::Of(NativeEvent::Kind::kExpose, id_);
    expose.area = shown.Offset(-clientOffset_.x, -clientOffset_.y);
    display_.Events().Push(expose);
  }
}

}  // namespace lanternslide::platform::win32
