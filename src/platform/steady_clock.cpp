#include "platform/steady_clock.h"

namespace lanternslide::platform {

SteadyClock::SteadyClock() : start_(std::chrono::steady_clock::now()) {}

std::uint32_t SteadyClock::Ticks() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  return static_cast<std::uint32_t>(elapsed.count());
}

void SteadyClock::SleepFor(std::uint32_t milliseconds, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Nobody notifies this variable except a stop request, so the wait ends on the deadline or on
  // the stop, never spuriously early in effect (the predicate keeps it waiting).
  sleepers_.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [] { return false; });
}

}  // namespace lanternslide::platform
