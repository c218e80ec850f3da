#pragma once

#include "app/startup.h"

namespace lanternslide::app {

// Mode entry points for a build that has no preview, setup dialog or show window yet: each mode
// ends at once, quietly, as start-up's catch-all would.
class QuietModes final : public ModeEntryPoints {
 public:
  void InitializeApplication() override {}
  void RunPreview(std::string_view) override {}
  void RunSetup() override {}
  void RunShow(RunMode) override {}
};

}  // namespace lanternslide::app
