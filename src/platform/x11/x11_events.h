#pragma once

// The X11 event source. Included only by the backend's own sources.

#include <atomic>
#include <functional>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/x11/x11_display.h"

namespace lanternslide::platform::x11 {

// Waits in one poll on the X connection, a wake-up descriptor (eventfd) and the next deadline:
// the loop never spins. Termination signals (SIGTERM, SIGINT, SIGHUP) arrive as a kQuit event.
class X11EventSource final : public EventSource {
 public:
  X11EventSource(X11Display& display, Clock& clock);
  ~X11EventSource() override;
  X11EventSource(const X11EventSource&) = delete;
  X11EventSource& operator=(const X11EventSource&) = delete;

  bool Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) override;
  void Wake() override;

  // The descriptor that becomes readable on Wake and on a termination signal, for a nested
  // loop (a message box) that must notice both.
  int WakeDescriptor() const { return wakeFd_; }

 private:
  void Drain(std::vector<NativeEvent>& out);

  X11Display& display_;
  Clock& clock_;
  int wakeFd_ = -1;
};

// Whether a termination signal has come and the loop has not yet taken it (a nested loop looks
// without taking it: the program's loop ends the program in order afterwards).
bool QuitRequested();

}  // namespace lanternslide::platform::x11
