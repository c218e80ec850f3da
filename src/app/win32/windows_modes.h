#pragma once

#include "app/startup.h"
#include "platform/system_services.h"

namespace lanternslide::app {

// The run modes on Windows, over the Win32 backend: the show full screen, the preview in the
// display settings' window, and the setup dialog.
class WindowsModes final : public ModeEntryPoints {
 public:
  explicit WindowsModes(platform::SystemServices& system) : system_(system) {}

  void RunPreview(std::string_view secondArgument) override;
  void RunSetup() override;
  void RunShow() override;
  // Screen-saver hosts that give the program a window to run the whole show in are a thing of
  // the X Window System: on Windows the request ends the program, as a failure at start-up
  // does.
  void RunHostedShow(std::uint32_t hostWindow) override;

 private:
  platform::SystemServices& system_;
};

}  // namespace lanternslide::app
