#pragma once

#include <functional>

#include "platform/platform.h"
#include "show/show_window.h"

namespace lanternslide::app {

// The screen-saver run mode on any platform: the application with the show window as its main
// window, the window shown and then activated (the loader runs as the first message), and the
// message loop until the program ends. Returns the exit code of the loop.
// `attach`, when given, is called with the application before the loop runs, so that the
// platform's players can hand their notices to it.
int RunShowWindow(platform::Services services, const show::ShowEnvironment& environment,
                  const std::function<void(ui::Application&)>& attach = {});

}  // namespace lanternslide::app
