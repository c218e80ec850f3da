/*
 * Runs the Win32 event source, display and window against the live window system. Messages posted
 * to a real window must come out of the event source as NativeEvents, and presented pixels must
 * read back unchanged. Each test builds its own Backend; those that post messages first drain what
 * creating the window left waiting, so that the counts they check are exact.
 */
#include "platform/win32/win32_window.h"

#include <windows.h>

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/steady_clock.h"

namespace lanternslide::platform::win32 {
namespace {

using Kind = NativeEvent::Kind;
using surface::Bitmap;
using surface::Point;
using surface::Rect;
using surface::RgbColor;

// Declaration order matters: events is built on clock and display on events, and destruction runs
// the other way. Tests declare their windows after the Backend, so a window goes before the
// display that made it.
struct Backend {
  SteadyClock clock;
  Win32EventSource events{clock};
  Win32Display display{events};

  // Drops the result of Wait, so a timeout and a bare wake both give an empty list. With the
  // default of 0 it serves to drain what is already waiting.
  std::vector<NativeEvent> Take(std::uint32_t timeoutMs = 0) {
    std::vector<NativeEvent> out;
    events.Wait(timeoutMs, out);
    return out;
  }
};

// The cast is unchecked: pass only windows made by Win32Display.
Win32Window& AsWin32(NativeWindow& window) { return static_cast<Win32Window&>(window); }

// A picture whose every pixel differs from its neighbours, so that a row or a column out of
// place shows.
Bitmap Pattern(int width, int height) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The casts wrap at 256: x = 37 gives 259, stored as 3. Neighbours in a row still differ by
      // 7 in red, and neighbours in a column by 5 in green.
      b.SetPixel(x, y,
                 RgbColor(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                          static_cast<std::uint8_t>(x + y)));
    }
  }
  return b;
}

TEST(Win32EventSourceTest, AWakeEndsTheWaitAndIsTakenOnce) {
  Backend b;
  b.events.Wake();
  std::vector<NativeEvent> out;
  EXPECT_TRUE(b.events.Wait(std::nullopt, out));  // would block for good without the wake
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(b.events.Wait(0, out));
  // A wake from another thread ends a wait that is under way.
  std::thread waker([&] { b.events.Wake(); });
  // The other thread may wake before or after this wait begins. Both orders pass, because a wake
  // is kept until a wait takes it.
  EXPECT_TRUE(b.events.Wait(std::nullopt, out));
  waker.join();
}

TEST(Win32EventSourceTest, WindowMessagesBecomeEventsOfTheirWindow) {
  Backend b;
  auto window = b.display.CreateNativeWindow({100, 50, 300, 200}, "test");
  HWND handle = AsWin32(*window).Handle();
  b.Take();
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    NativeEvent expected;
  };
  const NativeWindowId id = window->Id();
  const Case cases[] = {
      {WM_KEYDOWN, 'A', 0, NativeEvent::Key(Kind::kKeyDown, id, 'A')},
      {WM_KEYUP, VK_ESCAPE, 0, NativeEvent::Key(Kind::kKeyUp, id, VK_ESCAPE)},
      {WM_MOUSEMOVE, 0, MAKELPARAM(12, 34), NativeEvent::Mouse(Kind::kMouseMove, id, {12, 34})},
      {WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6),
       NativeEvent::Mouse(Kind::kMouseDown, id, {5, 6}, MouseButton::kRight)},
      {WM_MBUTTONUP, 0, MAKELPARAM(7, 8),
       NativeEvent::Mouse(Kind::kMouseUp, id, {7, 8}, MouseButton::kMiddle)},
      {WM_CLOSE, 0, 0, NativeEvent::Of(Kind::kCloseRequest, id)},
  };
  // One message at a time, so that a message yielding no event or two fails under its own number.
  for (const Case& c : cases) {
    PostMessageW(handle, c.message, c.wParam, c.lParam);
    const std::vector<NativeEvent> out = b.Take(1000);
    ASSERT_EQ(out.size(), 1u) << c.message;
    EXPECT_EQ(out[0], c.expected) << c.message;
  }
  EXPECT_TRUE(IsWindow(handle)) << "a close request leaves the closing to the application";
  // WM_QUIT belongs to the thread and not to a window, hence the window id 0 in the expected
  // event.
  PostQuitMessage(0);
  const std::vector<NativeEvent> out = b.Take(1000);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], NativeEvent::Of(Kind::kQuit, 0));
}

TEST(Win32WindowTest, PresentedPixelsReachTheScreenAndReadBack) {
  // 41 pixels: rows of 123 bytes, which GDI lays out on 124.
  Backend b;
  // The rectangle holds edges, not a size: 61 - 20 = 41 wide and 60 - 30 = 30 high, the size of
  // the picture.
  auto window = b.display.CreateNativeWindow({20, 30, 61, 60}, "test");
  window->SetVisible(true);
  b.Take(50);
  const Bitmap picture = Pattern(41, 30);
  window->Present(picture, {0, 0}, picture.Bounds());

  // No pixel of the picture has this colour, so one that ReadBack leaves out makes the comparison
  // fail.
  Bitmap back(41, 30, RgbColor(1, 2, 3));
  window->ReadBack(picture.Bounds(), back, {0, 0});
  EXPECT_EQ(back, picture);

  HDC dc = GetDC(AsWin32(*window).Handle());
  for (const Point p : {Point{0, 0}, Point{40, 0}, Point{17, 11}, Point{40, 29}}) {
    const COLORREF shown = GetPixel(dc, p.x, p.y);
    // Compared without conversion, which relies on Color having the channel layout of COLORREF.
    EXPECT_EQ(shown, static_cast<COLORREF>(picture.PixelAt(p.x, p.y))) << p.x << "," << p.y;
  }
  ReleaseDC(AsWin32(*window).Handle(), dc);
}

TEST(Win32WindowTest, APartPresentedFromAnImageElsewhereLandsInPlace) {
  Backend b;
  auto window = b.display.CreateNativeWindow({0, 0, 50, 40}, "test");
  const Bitmap part = Pattern(10, 8);
  // The image's (0, 0) lies at client point (30, 20); only the area asked for is copied.
  window->Present(part, {30, 20}, {32, 21, 40, 28});
  Bitmap back(50, 40, RgbColor(9, 9, 9));
  window->ReadBack({0, 0, 50, 40}, back, {0, 0});
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 50; ++x) {
      // Right and bottom edges are exclusive. Client pixel (32, 21) must show the part's pixel (2,
      // 1), and what was never presented must read as 0, not as the 9, 9, 9 fill.
      const bool inside = x >= 32 && x < 40 && y >= 21 && y < 28;
      const surface::Color expected = inside ? part.PixelAt(x - 30, y - 20) : 0;
      ASSERT_EQ(back.PixelAt(x, y), expected) << x << "," << y;
    }
  }
  // Reading back is cut at the target's edges and at the client area's.
  Bitmap small(4, 4, RgbColor(9, 9, 9));
  // Client point (36, 24) goes to target (1, 1), so just 3 by 3 pixels fit. Target (3, 3) is
  // client (38, 26), the part's pixel (8, 6), and target (0, 0) keeps its fill.
  window->ReadBack({36, 24, 60, 60}, small, {1, 1});
  EXPECT_EQ(small.PixelAt(0, 0), RgbColor(9, 9, 9));
  EXPECT_EQ(small.PixelAt(1, 1), part.PixelAt(6, 4));
  EXPECT_EQ(small.PixelAt(3, 3), part.PixelAt(8, 6));
}

TEST(Win32WindowTest, FullScreenCoversTheVirtualScreenWithTheClientOnThePrimaryMonitor) {
  Backend b;
  const Rect screen = b.display.ScreenBounds();
  auto window = b.display.CreateNativeWindow(screen, "test");
  window->SetFullScreen(true);
  RECT placed{};
  GetWindowRect(AsWin32(*window).Handle(), &placed);
  const Rect desktop = Win32Display::VirtualScreen();
  EXPECT_EQ((Rect{placed.left, placed.top, placed.right, placed.bottom}), desktop);
  // A pointer at the window's point comes as the client point of the primary monitor.
  b.Take();
  // The window starts at the virtual screen's corner while the primary monitor starts at (0, 0).
  // With desktop.left at -1920 the message carries x = 1930, which must arrive as 10.
  PostMessageW(AsWin32(*window).Handle(), WM_MOUSEMOVE, 0,
               MAKELPARAM(10 - desktop.left, 20 - desktop.top));
  const std::vector<NativeEvent> out = b.Take(1000);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].position, (Point{10, 20}));
}

}  // namespace
}  // namespace lanternslide::platform::win32
