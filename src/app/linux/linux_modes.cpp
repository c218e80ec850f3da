/*
 * Each mode creates the X11 object it runs on as a local, lends it to the shared show, preview or
 * setup code and blocks until that code returns, so the object is released only after its last
 * use.
 */
#include "app/linux/linux_modes.h"

#include "app/preview.h"
#include "app/show_mode.h"
#include "platform/x11/fltk_dialog.h"
#include "platform/x11/x11_host_window.h"
#include "platform/x11/x11_platform.h"
#include "setup/setup_dialog.h"

namespace lanternslide::app {

void LinuxModes::RunShow() {
  platform::x11::X11Platform platform;
  app::RunShow(platform, ShowPlace::kFullScreen, system_.ProgramPath());
}

void LinuxModes::RunHostedShow(std::uint32_t hostWindow) {
  platform::x11::X11Platform platform(hostWindow);
  app::RunShow(platform, ShowPlace::kHostWindow, system_.ProgramPath());
}

void LinuxModes::RunPreview(std::string_view secondArgument) {
  const std::optional<std::int32_t> handle = ParseWindowHandle(secondArgument);
  // Text that is not a number ends the mode before a host window is opened.
  if (!handle) return;
  // The cast keeps the 32 bits: a handle parsed as -1 becomes window id 4294967295.
  const std::unique_ptr<platform::HostWindow> host =
      platform::x11::OpenHostWindow(static_cast<std::uint32_t>(*handle));
  app::RunPreview(*host, system_.ProgramPath());
}

void LinuxModes::RunSetup() {
  platform::x11::X11DialogPlatform platform;
  setup::TfrmSetup dialog(
      {platform.Dialogs(), platform.ScreenSaver(), platform.MessageBox(), system_.ProgramPath()});
  dialog.ShowModal();
}

}  // namespace lanternslide::app
