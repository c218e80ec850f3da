/*
 * Keeps a virtual time that moves only in Advance, and puts worker threads to sleep on it.
 * SleepFor files a deadline in sleepers_ and waits on moved_; Advance moves the time and wakes
 * those that are due. running_ goes down when a worker sleeps or waits and must come back up
 * exactly once per sleep, either in Advance or in SleepFor itself.
 */
#include "platform/headless/virtual_clock.h"

namespace lanternslide::platform::headless {

void VirtualClock::SleepFor(std::uint32_t milliseconds, std::stop_token stop) {
  std::multimap<std::uint64_t, Sleeper>::iterator entry;
  std::uint64_t deadline = 0;
  {
    std::lock_guard lock(mutex_);
    deadline = elapsed_ + milliseconds;
    entry = sleepers_.emplace(deadline, Sleeper{});
    --running_;
  }
  if (sleepListener_) sleepListener_();
  std::unique_lock lock(mutex_);
  // The predicate is tested before blocking, so an Advance that ran while the listener was called
  // is not missed.
  moved_.wait(lock, stop, [&] { return elapsed_ >= deadline; });
  // Woken by a stop rather than by time: nobody counted this worker yet.
  if (!entry->second.counted) ++running_;
  sleepers_.erase(entry);
}

void VirtualClock::WorkerRunning() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void VirtualClock::WorkerWaiting() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  if (sleepListener_) sleepListener_();
}

int VirtualClock::RunningWorkers() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void VirtualClock::Advance(std::uint32_t milliseconds) {
  {
    std::lock_guard lock(mutex_);
    elapsed_ += milliseconds;
    now_.store(now_.load() + milliseconds);
    for (auto& [deadline, sleeper] : sleepers_) {
      if (deadline > elapsed_) break;
      // A due entry stays until its own thread erases it, so a second Advance may meet it again.
      if (!sleeper.counted) {
        sleeper.counted = true;
        ++running_;
      }
    }
  }
  moved_.notify_all();
}

std::optional<std::uint32_t> VirtualClock::NextSleeperDue() const {
  std::lock_guard lock(mutex_);
  if (sleepers_.empty()) return std::nullopt;
  const std::uint64_t first = sleepers_.begin()->first;
  // With elapsed_ at 130 and a deadline of 150 this gives 20.
  return first <= elapsed_ ? 0u : static_cast<std::uint32_t>(first - elapsed_);
}

}  // namespace lanternslide::platform::headless
