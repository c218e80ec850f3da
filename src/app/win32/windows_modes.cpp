/*
 * Runs each start-up mode on Windows with backend objects that live on the stack for as long as
 * the mode lasts.
 */
#include "app/win32/windows_modes.h"

#include "app/preview.h"
#include "app/show_mode.h"
#include "platform/win32/win32_host_window.h"
#include "platform/win32/win32_platform.h"
#include "setup/setup_dialog.h"

namespace lanternslide::app {

void WindowsModes::RunShow() {
  platform::win32::Win32Platform platform;
  app::RunShow(platform, ShowPlace::kFullScreen, system_.ProgramPath());
}

void WindowsModes::RunHostedShow(std::uint32_t) {}

void WindowsModes::RunPreview(std::string_view secondArgument) {
  const std::optional<std::int32_t> handle = ParseWindowHandle(secondArgument);
  if (!handle) return;
  // The handle was parsed as a signed number; the cast keeps its bits, so -1 becomes 4294967295.
  const std::unique_ptr<platform::HostWindow> host =
      platform::win32::OpenHostWindow(static_cast<std::uint32_t>(*handle));
  app::RunPreview(*host, system_.ProgramPath());
}

void WindowsModes::RunSetup() {
  platform::win32::Win32DialogPlatform platform;
  // Declared after the platform, the dialog is destroyed first, while the services it was given
  // still exist.
  setup::TfrmSetup dialog(
      {platform.Dialogs(), platform.ScreenSaver(), platform.MessageBox(), system_.ProgramPath()});
  dialog.ShowModal();
}

}  // namespace lanternslide::app
