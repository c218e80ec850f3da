#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/events.h"

namespace lanternslide::platform {

// A portable event source over a queue that other threads fill: it blocks on a condition
// variable, so an idle loop sleeps in the kernel. Used with SteadyClock where no window system
// is needed (benchmarks, offline tools) and as the model for the windowing backends.
class QueueEventSource final : public EventSource {
 public:
  bool Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) override;
  void Wake() override;

  // Any thread. Adds an event and wakes a waiting loop.
  void Push(const NativeEvent& event);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<NativeEvent> events_;
  bool wake_ = false;
};

}  // namespace lanternslide::platform
