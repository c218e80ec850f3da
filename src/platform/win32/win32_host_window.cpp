#include "platform/win32/win32_host_window.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32/win32_dib.h"

namespace lanternslide::platform::win32 {

namespace {

// How long one round of the wait sleeps before it looks at the host again.
constexpr DWORD kPollMilliseconds = 150;

class Win32HostWindow final : public HostWindow {
 public:
  explicit Win32HostWindow(HWND host) : host_(host) {
    // The first drawing into a window's device context after a process starts can be lost
    // (seen under Wine) unless a context was taken and given back once before.
    if (IsWindow(host_)) {
      if (const HDC dc = GetDC(host_); dc != nullptr) ReleaseDC(host_, dc);
    }
    state_ = CurrentState();
  }

  State CurrentState() override {
    if (!IsWindow(host_)) return State::kGone;
    // IsWindowVisible answers for the window and every window it lies in.
    return IsWindowVisible(host_) ? State::kViewable : State::kHidden;
  }

  surface::Rect ClientBounds() override {
    RECT client{};
    if (!IsWindow(host_) || !GetClientRect(host_, &client)) return {};
    return {0, 0, client.right - client.left, client.bottom - client.top};
  }

  Change Wait() override {
    if (const State now = CurrentState(); now != state_) {
      state_ = now;
      return Change::kState;
    }
    for (;;) {
      SleepOneRound();
      const State now = CurrentState();
      if (now != state_) {
        state_ = now;
        return Change::kState;
      }
      if (now == State::kViewable) return Change::kExposed;
    }
  }

  void Draw(const surface::Bitmap& picture) override {
    if (picture.IsEmpty() || !IsWindow(host_)) return;
    const int width = picture.Width();
    const int height = picture.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * surface::Bitmap::kBytesPerPixel;
    const std::size_t stride = Dib24Stride(width);
    rows_.assign(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      std::memcpy(rows_.data() + stride * static_cast<std::size_t>(y), picture.Row(y), rowBytes);
    }
    const BITMAPINFO info = TopDownDib(width, height, 24);
    const HDC dc = GetDC(host_);
    if (dc == nullptr) return;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), rows_.data(), &info, DIB_RGB_COLORS);
    GdiFlush();
    ReleaseDC(host_, dc);
  }

 private:
  // Sleeps one poll round on this thread's message queue, handing on whatever arrives there
  // meanwhile (no window of ours exists, but the system may still post to the thread).
  static void SleepOneRound() {
    const ULONGLONG deadline = GetTickCount64() + kPollMilliseconds;
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    }
  }

  HWND host_;
  State state_ = State::kGone;  // as the last wait (or the opening) saw it
  std::vector<std::uint8_t> rows_;
};

}  // namespace

std::unique_ptr<HostWindow> OpenHostWindow(std::uint32_t handle) {
  // Window handles have 32 significant bits; a 64-bit program sign-extends them.
  const auto value = static_cast<INT_PTR>(static_cast<std::int32_t>(handle));
  return std::make_unique<Win32HostWindow>(reinterpret_cast<HWND>(value));
}

}  // namespace lanternslide::platform::win32
