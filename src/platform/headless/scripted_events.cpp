#include "platform/headless/scripted_events.h"

#include <algorithm>
#include <chrono>

namespace lanternslide::platform::headless {

ScriptedEventSource::ScriptedEventSource(VirtualClock& clock)
    : clock_(clock), lastTicks_(clock.Ticks()) {
  clock_.SetSleepListener([this] { NotifyChange(); });
}

ScriptedEventSource::~ScriptedEventSource() { clock_.SetSleepListener(nullptr); }

void ScriptedEventSource::NotifyChange() {
  {
    std::lock_guard lock(mutex_);
    ++changes_;
  }
  changed_.notify_all();
}

void ScriptedEventSource::Wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
    ++changes_;
  }
  changed_.notify_all();
}

void ScriptedEventSource::Script(std::uint32_t delayMs, const NativeEvent& event) {
  {
    std::lock_guard lock(mutex_);
    const std::uint32_t ticks = clock_.Ticks();
    elapsed_ += static_cast<std::uint32_t>(ticks - lastTicks_);
    lastTicks_ = ticks;
    const std::uint64_t due = elapsed_ + delayMs;
    // Insert after every event due at the same tick or earlier, so equal ticks keep their order.
    const auto at = std::upper_bound(scripted_.begin(), scripted_.end(), due,
                                     [](std::uint64_t d, const Scripted& s) { return d < s.due; });
    scripted_.insert(at, Scripted{due, event});
    ++changes_;
  }
  changed_.notify_all();
}

std::size_t ScriptedEventSource::Pending() const {
  std::lock_guard lock(mutex_);
  return scripted_.size();
}

bool ScriptedEventSource::Wait(std::optional<std::uint32_t> timeoutMs,
                               std::vector<NativeEvent>& out) {
  std::unique_lock lock(mutex_);
  const auto sync = [this] {
    const std::uint32_t ticks = clock_.Ticks();
    elapsed_ += static_cast<std::uint32_t>(ticks - lastTicks_);
    lastTicks_ = ticks;
  };
  sync();
  const std::uint64_t start = elapsed_;
  const auto advanceTo = [&](std::uint64_t target) {
    if (target > elapsed_) clock_.Advance(static_cast<std::uint32_t>(target - elapsed_));
    sync();
  };
  for (;;) {
    sync();
    bool delivered = false;
    while (!scripted_.empty() && scripted_.front().due <= elapsed_) {
      out.push_back(scripted_.front().event);
      scripted_.pop_front();
      delivered = true;
    }
    if (delivered || wake_) {
      const bool woken = wake_;
      wake_ = false;
      return woken;
    }
    if (timeoutMs && elapsed_ >= start + *timeoutMs) return false;
    if (clock_.RunningWorkers() > 0) {
      // A worker runs on its own: time moves on only when it sleeps or waits for the main
      // thread, so that its next step comes at the same tick on every run.
      const std::uint64_t seen = changes_;
      changed_.wait(lock, [&] { return changes_ != seen; });
      continue;
    }

    std::optional<std::uint64_t> target;
    if (timeoutMs) target = start + *timeoutMs;
    if (!scripted_.empty()) {
      target = target ? std::min(*target, scripted_.front().due) : scripted_.front().due;
    }
    const std::optional<std::uint32_t> sleeper = clock_.NextSleeperDue();
    if (sleeper && (!target || elapsed_ + *sleeper < *target)) {
      // A worker sleeps until before anything else is due: wake it; it counts as running
      // from now, so the next pass waits for it.
      advanceTo(elapsed_ + *sleeper);
      continue;
    }
    if (target) {
      advanceTo(*target);
      continue;
    }
    const std::uint64_t seen = changes_;
    changed_.wait(lock, [&] { return changes_ != seen; });
  }
}

}  // namespace lanternslide::platform::headless
