#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/events.h"
#include "platform/headless/virtual_clock.h"

namespace lanternslide::platform::headless {

// Input for tests: events scripted at ticks of the virtual clock. Where a real event source would
// block, this one moves the clock to the nearest of the wait's own deadline, the next scripted
// event and the next sleeping worker's deadline; it blocks for real only when none exists (a
// worker thread is then about to wake it).
class ScriptedEventSource final : public EventSource {
 public:
  explicit ScriptedEventSource(VirtualClock& clock);
  ~ScriptedEventSource() override;
  ScriptedEventSource(const ScriptedEventSource&) = delete;
  ScriptedEventSource& operator=(const ScriptedEventSource&) = delete;

  bool Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) override;
  void Wake() override;

  // Any thread. Delivers `event` when the clock has moved `delayMs` on from now; events due at
  // the same tick arrive in the order they were scripted.
  void Script(std::uint32_t delayMs, const NativeEvent& event);
  // Scripted events not yet delivered.
  std::size_t Pending() const;

 private:
  struct Scripted {
    std::uint64_t due;  // on the clock's non-wrapping scale, see elapsed_
    NativeEvent event;
  };
  void NotifyChange();

  VirtualClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Scripted> scripted_;  // ordered by due, stable
  std::uint64_t elapsed_ = 0;      // clock movement made or seen by this source
  std::uint32_t lastTicks_ = 0;
  bool wake_ = false;
  std::uint64_t changes_ = 0;
};

}  // namespace lanternslide::platform::headless
