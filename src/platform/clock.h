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
};

}  // namespace lanternslide::platform
