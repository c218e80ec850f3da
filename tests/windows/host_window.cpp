// A stand-in for the display settings of Windows, which give a screen saver's preview one of
// their windows to draw in: a plain grey top-level window of the given client size and place.
// It prints the window's handle in decimal, then takes commands, one per line, on its standard
// input: "hide", "show", "destroy", "quit" (also at the end of the input). "pixel X Y" prints
// the colour at client point (X, Y) as "r,g,b", read from the window's device context.
// Usage: host_window.exe WIDTH HEIGHT X Y

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr UINT kCommand = WM_APP + 1;
enum Command : WPARAM { kHide, kShow, kDestroy, kPixel };

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kCommand:
      switch (wParam) {
        case kHide:
          ShowWindow(window, SW_HIDE);
          break;
        case kShow:
          ShowWindow(window, SW_SHOWNA);
          break;
        case kDestroy:
          DestroyWindow(window);
          break;
        case kPixel: {
          HDC dc = GetDC(window);
          const COLORREF c = GetPixel(dc, LOWORD(lParam), HIWORD(lParam));
          ReleaseDC(window, dc);
          std::printf("%u,%u,%u\n", GetRValue(c), GetGValue(c), GetBValue(c));
          std::fflush(stdout);
          break;
        }
      }
      return 0;
    case WM_CLOSE:
      return 0;  // only the test ends it
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: host_window.exe WIDTH HEIGHT X Y\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"TestHostWindow";
  RegisterClassW(&windowClass);
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, WS_POPUP, FALSE);
  HWND window =
      CreateWindowExW(0, windowClass.lpszClassName, L"Preview host", WS_POPUP, std::atoi(argv[3]),
                      std::atoi(argv[4]), frame.right - frame.left, frame.bottom - frame.top,
                      nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNA);
  UpdateWindow(window);
  std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
  std::fflush(stdout);

  const DWORD mainThread = GetCurrentThreadId();
  std::thread reader([window, mainThread] {
    std::string command;
    while (std::cin >> command) {
      if (command == "hide") PostMessageW(window, kCommand, kHide, 0);
      if (command == "show") PostMessageW(window, kCommand, kShow, 0);
      if (command == "destroy") PostMessageW(window, kCommand, kDestroy, 0);
      if (command == "quit") break;
      if (command == "pixel") {
        int x = 0, y = 0;
        std::cin >> x >> y;
        PostMessageW(window, kCommand, kPixel, MAKELPARAM(x, y));
      }
    }
    // The window may be gone by now: the loop is ended through the thread's queue.
    PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
  });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  reader.join();
  return 0;
}
