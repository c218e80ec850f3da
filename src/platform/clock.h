#pragma once

#include <cstdint>
#include <stop_token>

namespace lanternslide::platform {

// The millisecond tick counter. Every part of the program reads time only from here, so a test
// can run the whole show on a clock that moves when it says.
class Clock {
 public:
  virtual ~Clock() = default;

  // Any thread. Milliseconds since an arbitrary start; wraps at 2^32, so callers compare two
  // readings by their unsigned difference.
  virtual std::uint32_t Ticks() const = 0;

  // Worker threads only (the main thread waits through the application loop). Blocks until
  // Ticks() has moved on by `milliseconds` or until `stop` is requested, whichever comes first.
  virtual void SleepFor(std::uint32_t milliseconds, std::stop_token stop) = 0;

  // Any thread. Counts the worker threads that run on their own, neither sleeping here nor
  // waiting for the main thread. A clock that moves only when every thread waits (the headless
  // one) holds its next jump until the count is 0, so workers and timers interleave the same
  // way on every run; the real clock ignores it. WorkerRunning is called by whoever lets a
  // worker run (before it starts, or when handing it back its result), WorkerWaiting by the
  // worker when it starts to wait for the main thread or ends. Sleeping here counts by itself.
  virtual void WorkerRunning() {}
  virtual void WorkerWaiting() {}
};

}  // namespace lanternslide::platform
