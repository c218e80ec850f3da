#pragma once

#include "platform/platform.h"
#include "show/show_window.h"

namespace lanternslide::app {

// The screen-saver run mode on any platform: the application with the show window as its main
// window, the window shown and then activated (the loader runs as the first message), and the
// message loop until the program ends. Returns the exit code of the loop.
int RunShowWindow(platform::Services services, const show::ShowEnvironment& environment);

}  // namespace lanternslide::app
