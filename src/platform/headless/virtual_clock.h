#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/clock.h"

namespace lanternslide::platform::headless {

// A tick counter that moves only when told: by a test, or by the headless event source when the
// loop would otherwise wait (it jumps to the next deadline). Worker threads that sleep on it wake
// when the counter passes their deadline, so threaded code runs on virtual time too.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint32_t start = 0) : now_(start) {}

  std::uint32_t Ticks() const override { return now_.load(); }
  void SleepFor(std::uint32_t milliseconds, std::stop_token stop) override;
  void WorkerRunning() override;
  void WorkerWaiting() override;
  // Any thread. Workers counted as running (see Clock::WorkerRunning); the event source moves
  // the clock only when this is 0 or less.
  int RunningWorkers() const;

  // Any thread. Moves the counter on (wrapping at 2^32) and wakes the sleepers that are due.
  void Advance(std::uint32_t milliseconds);

  // Any thread. Milliseconds from now to the earliest sleeper's deadline, if anyone sleeps.
  std::optional<std::uint32_t> NextSleeperDue() const;

  // Called (outside the clock's lock) whenever a worker stops running (starts sleeping, waits
  // for the main thread, ends); the event source uses it to look again. Set once, before any
  // worker runs.
  void SetSleepListener(std::function<void()> listener) { sleepListener_ = std::move(listener); }

 private:
  std::atomic<std::uint32_t> now_;
  mutable std::mutex mutex_;
  std::condition_variable_any moved_;
  // Deadlines of the sleeping threads on the `elapsed_` scale, which does not wrap, so a sleep
  // across the 2^32 wrap of the tick counter ends on time.
  // A sleeper woken by Advance is counted as running by the advancing thread at once, so the
  // clock cannot move again before the woken worker has shown what it does next.
  struct Sleeper {
    bool counted = false;
  };
  std::multimap<std::uint64_t, Sleeper> sleepers_;
  int running_ = 0;
  std::uint64_t elapsed_ = 0;  // total movement since construction
  std::function<void()> sleepListener_;
};

}  // namespace lanternslide::platform::headless
