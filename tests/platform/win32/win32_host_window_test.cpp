/*
 * Checks a host window that follows and draws into a window known to it only by a numeric id. The
 * tests create real windows through TestWindow, show, hide or destroy them with plain Win32 calls,
 * and then ask the host for its state, bounds and changes. Drawing is checked by reading pixels
 * back from the window itself.
 */
#include "platform/win32/win32_host_window.h"

#include <windows.h>

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace lanternslide::platform::win32 {
namespace {

using Change = HostWindow::Change;
using State = HostWindow::State;
using surface::Bitmap;
using surface::RgbColor;

// A window of the test's own that stands for the display settings' preview pane. Its class
// paints no background, so nothing erases what the host draws between drawing and reading.
class TestWindow {
 public:
  explicit TestWindow(DWORD style, HWND parent = nullptr, int width = 200, int height = 150) {
    // A class name can be registered just once in a process, so the static keeps the one
    // registration for all the windows of these tests.
    static const ATOM windowClass = [] {
      WNDCLASSW description{};
      description.lpfnWndProc = DefWindowProcW;
      description.hInstance = GetModuleHandleW(nullptr);
      description.lpszClassName = L"LanternslideTestHost";
      return RegisterClassW(&description);
    }();
    EXPECT_NE(windowClass, 0);
    window_ = CreateWindowExW(0, L"LanternslideTestHost", L"host", style, 40, 40, width, height,
                              parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window_, nullptr);
    Pump();
  }
  ~TestWindow() {
    // The window may already be gone, through Destroy or along with its parent.
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Handle() const { return window_; }
  std::uint32_t Id() const {
    // Window handles have only 32 significant bits, even in a 64-bit process, so the narrowing
    // loses nothing.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window_));
  }
  // Keeps window_ as it was, so Id() still returns the old id afterwards.
  void Destroy() {
    DestroyWindow(window_);
    Pump();
  }

  // Handles what the window's thread has waiting (its painting among it).
  static void Pump() {
    // The null window in the call below takes messages for every window of the thread, and
    // PeekMessageW returns at once when none is left.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

 private:
  HWND window_ = nullptr;
};

constexpr DWORD kTopLevel = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

TEST(Win32HostWindowTest, FollowsTheWindowThroughItsStates) {
  TestWindow window(kTopLevel);
  const auto host = OpenHostWindow(window.Id());
  EXPECT_EQ(host->CurrentState(), State::kViewable);
  RECT client{};
  GetClientRect(window.Handle(), &client);
  EXPECT_EQ(host->ClientBounds(), (surface::Rect{0, 0, client.right, client.bottom}));
  EXPECT_FALSE(host->ClientBounds().IsEmpty());

  // Nothing has changed: a viewable host is to be drawn again after a poll round.
  EXPECT_EQ(host->Wait(), Change::kExposed);

  ShowWindow(window.Handle(), SW_HIDE);
  // Asking for the state does not use up the change: the Wait that follows still reports it.
  EXPECT_EQ(host->CurrentState(), State::kHidden);
  EXPECT_EQ(host->Wait(), Change::kState) << "a change before the wait ends it";

  ShowWindow(window.Handle(), SW_SHOW);
  // Here Wait comes before the state is asked for, the other order from the hiding above.
  EXPECT_EQ(host->Wait(), Change::kState);
  EXPECT_EQ(host->CurrentState(), State::kViewable);

  window.Destroy();
  EXPECT_EQ(host->Wait(), Change::kState);
  EXPECT_EQ(host->CurrentState(), State::kGone);
  EXPECT_TRUE(host->ClientBounds().IsEmpty());
  host->Draw(Bitmap(4, 4, RgbColor(255, 0, 0)));  // nothing to draw in, and nothing breaks
}

TEST(Win32HostWindowTest, AWindowInAHiddenWindowIsHidden) {
  TestWindow parent(kTopLevel);
  TestWindow pane(WS_CHILD | WS_VISIBLE, parent.Handle(), 80, 60);
  const auto host = OpenHostWindow(pane.Id());
  EXPECT_EQ(host->CurrentState(), State::kViewable);
  // The pane keeps its own WS_VISIBLE style. It is hidden only through its parent, so a look at
  // that style alone would miss it.
  ShowWindow(parent.Handle(), SW_HIDE);
  EXPECT_EQ(host->CurrentState(), State::kHidden);
  EXPECT_EQ(host->Wait(), Change::kState);
  parent.Destroy();
  EXPECT_EQ(host->CurrentState(), State::kGone) << "destroyed with its parent";
}

TEST(Win32HostWindowTest, AnIdThatNamesNoWindowIsGone) {
  TestWindow window(kTopLevel);
  const std::uint32_t id = window.Id();
  window.Destroy();
  // Zero, the id of a window that has just been destroyed, and a number that is expected to match
  // no window.
  for (const std::uint32_t none : {std::uint32_t{0}, id, std::uint32_t{0xFFFFFFF0}}) {
    SCOPED_TRACE(none);
    const auto host = OpenHostWindow(none);
    EXPECT_EQ(host->CurrentState(), State::kGone);
    EXPECT_TRUE(host->ClientBounds().IsEmpty());
    host->Draw(Bitmap(3, 3, RgbColor(0, 0, 255)));
  }
}

TEST(Win32HostWindowTest, DrawsThePictureIntoTheWindow) {
  TestWindow window(kTopLevel, nullptr, 220, 160);
  const auto host = OpenHostWindow(window.Id());
  // An odd width, so that the picture's rows are not whole multiples of four bytes.
  Bitmap picture(41, 30, RgbColor(200, 20, 10));
  // Columns 0 to 20 keep the first colour and columns 21 to 40 get the second, so a sideways shift
  // moves the edge between them.
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 21; x < picture.Width(); ++x) picture.SetPixel(x, y, RgbColor(10, 30, 220));
  }
  // A lone pixel off the centre shows a flip: upside down, row 7 of 30 would land on row 22.
  picture.SetPixel(5, 7, RgbColor(0, 255, 0));
  picture.SetPixel(40, 29, RgbColor(255, 255, 0));
  host->Draw(picture);

  const HDC dc = GetDC(window.Handle());
  ASSERT_NE(dc, nullptr);
  // (20, 29) and (21, 0) lie on either side of the colour edge, (4, 7) and (5, 8) next to the lone
  // pixel, and (40, 29) is the picture's last pixel.
  const struct {
    int x, y;
    COLORREF color;
  } samples[] = {{0, 0, RGB(200, 20, 10)},  {20, 29, RGB(200, 20, 10)}, {21, 0, RGB(10, 30, 220)},
                 {39, 15, RGB(10, 30, 220)}, {5, 7, RGB(0, 255, 0)},     {40, 29, RGB(255, 255, 0)},
                 {4, 7, RGB(200, 20, 10)},   {5, 8, RGB(200, 20, 10)}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(::testing::Message() << sample.x << "," << sample.y);
    // GetPixel gives CLR_INVALID for a point outside the clipping region, which equals none of the
    // sample colours.
    EXPECT_EQ(GetPixel(dc, sample.x, sample.y), sample.color);
  }
  ReleaseDC(window.Handle(), dc);
}

}  // namespace
}  // namespace lanternslide::platform::win32
