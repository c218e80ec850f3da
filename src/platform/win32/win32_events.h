#pragma once

// The Win32 event source. Included only by the backend's own sources: it brings in
// <windows.h>, which nothing outside platform/win32 may see.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"

namespace lanternslide::platform::win32 {

// Waits in one MsgWaitForMultipleObjects on the thread's message queue, a wake-up event and the
// next deadline: the loop never spins. The window procedures of the backend's windows hand
// their events over with Push while the messages are dispatched here. A WM_QUIT in the queue
// (the system, or the session ending) arrives as a kQuit event.
class Win32EventSource final : public EventSource {
 public:
  explicit Win32EventSource(Clock& clock);
  ~Win32EventSource() override;
  Win32EventSource(const Win32EventSource&) = delete;
  Win32EventSource& operator=(const Win32EventSource&) = delete;

  bool Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) override;
  void Wake() override;

  // Main thread, from a window procedure: an event for the current or the next Wait.
  void Push(const NativeEvent& event) { pending_.push_back(event); }

 private:
  // Dispatches every message in the queue; returns whether one was WM_QUIT.
  bool DispatchAll();

  Clock& clock_;
  HANDLE wake_ = nullptr;
  std::vector<NativeEvent> pending_;
};

}  // namespace lanternslide::platform::win32
