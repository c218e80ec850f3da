/*
 * Passes events from pushing threads to the waiting loop, in order, under one mutex.
 */
#include "platform/queue_event_source.h"

#include <chrono>

namespace lanternslide::platform {

bool QueueEventSource::Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return wake_ || !events_.empty(); };
  // A timeout of 0 skips both waits, so the call only drains the queue.
  if (!timeoutMs) {
    ready_.wait(lock, ready);
  } else if (*timeoutMs > 0) {
    ready_.wait_for(lock, std::chrono::milliseconds(*timeoutMs), ready);
  }
  // Wakes since the last call count as one; one sent before the wait still ends it.
  const bool woken = wake_;
  wake_ = false;
  out.insert(out.end(), events_.begin(), events_.end());
  events_.clear();
  return woken;
}

void QueueEventSource::Wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  ready_.notify_all();
}

void QueueEventSource::Push(const NativeEvent& event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  ready_.notify_all();
}

}  // namespace lanternslide::platform
