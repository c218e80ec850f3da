#include "platform/x11/linux_screen_saver.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "platform/openable_address.h"

extern char** environ;

namespace lanternslide::platform::x11 {

bool LinuxScreenSaver::OpenAddress(std::string_view address) {
  if (!IsOpenableAddress(address)) return false;
  std::string program = "xdg-open";
  std::string argument(address);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Some desktops' xdg-open runs the browser itself and ends with it: the child is reaped on a
  // thread of its own, so the program never waits for it.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

}  // namespace lanternslide::platform::x11
