#include "platform/win32/windows_screen_saver.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/openable_address.h"
#include "platform/win32/win32_input_watch.h"
#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {

void WindowsScreenSaver::SetScreenSaverRunning(bool running) {
  BOOL previous = FALSE;
  SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, &previous, 0);
}

std::unique_ptr<InputWatch> WindowsScreenSaver::WatchInput(
    std::function<void(const NativeEvent&)> onInput) {
  return WatchLowLevelInput(post_, std::move(onInput));
}

bool WindowsScreenSaver::OpenAddress(std::string_view address) {
  if (!IsOpenableAddress(address)) return false;
  const std::wstring wide = Widen(address);
  // The shell may hand the address to an extension that needs COM on this thread; it is
  // started here when nobody has, and stopped again afterwards.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
  // Values above 32 mean the handler was started; the rest are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace lanternslide::platform::win32
