#pragma once

#include "app/startup.h"
#include "platform/system_services.h"

namespace lanternslide::app {

// The run modes on Linux, over the X11 backend. The show opens the display named by DISPLAY
// (no display: the mode ends quietly, as every failure at start-up does).
class LinuxModes final : public ModeEntryPoints {
 public:
  explicit LinuxModes(platform::SystemServices& system) : system_(system) {}

  void RunPreview(std::string_view secondArgument) override;
  void RunSetup() override;
  void RunShow() override;
  void RunHostedShow(std::uint32_t hostWindow) override;

 private:
  platform::SystemServices& system_;
};

}  // namespace lanternslide::app
