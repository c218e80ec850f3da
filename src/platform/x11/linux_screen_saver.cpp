#include "platform/x11/linux_screen_saver.h"

#include <signal.h>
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
  // The player ignores SIGPIPE; the browser and the scripts of xdg-open expect the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "xdg-open", nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return false;
  // Some desktops' xdg-open runs the browser itself and ends with it: the child is reaped on a
  // thread of its own, so the program never waits for it.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

}  // namespace lanternslide::platform::x11
