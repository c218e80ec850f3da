// The Lanternslide player: one executable that is both the program and its show.

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/linux/linux_modes.h"
#include "app/startup.h"
#include "platform/x11/linux_system_services.h"

int main(int argc, char** argv) {
  // A write to a pipe whose reader has gone (the error stream of a host that ended, a helper
  // that crashed) fails with EPIPE: the player goes on, and ends in order, with status 0.
  // Programs it starts get the default back.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  lanternslide::platform::x11::LinuxSystemServices system;
  lanternslide::app::LinuxModes modes(system);
  // A screen-saver host such as XScreenSaver may name the window the show is to run in.
  const char* hostWindow = std::getenv("XSCREENSAVER_WINDOW");
  return lanternslide::app::RunStartup(arguments, system, modes,
                                       hostWindow != nullptr ? hostWindow : "");
}
