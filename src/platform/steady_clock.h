#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "platform/clock.h"

namespace lanternslide::platform {

// The real tick counter, from the monotonic clock of the C++ library.
class SteadyClock final : public Clock {
 public:
  SteadyClock();

  std::uint32_t Ticks() const override;
  void SleepFor(std::uint32_t milliseconds, std::stop_token stop) override;

 private:
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable_any sleepers_;
};

}  // namespace lanternslide::platform
