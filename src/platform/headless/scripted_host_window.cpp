/*
 * Replays queued happenings one per Wait; the call is counted before the empty check, so a
 * throwing Wait counts too.
 */
#include "platform/headless/scripted_host_window.h"

#include <stdexcept>

namespace lanternslide::platform::headless {

HostWindow::Change ScriptedHostWindow::Wait() {
  ++waits_;
  if (script_.empty()) throw std::logic_error("the host window's script is used up");
  const Happening next = script_.front();
  script_.pop_front();
  state_ = next.stateAfter;
  return next.change;
}

}  // namespace lanternslide::platform::headless
