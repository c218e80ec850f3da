#include "surface/row_parts.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lanternslide::surface {

namespace {

// Below this many pixels a cut costs more in waking helpers and in the caches than it saves.
constexpr std::int64_t kMinCutPixels = std::int64_t{1} << 17;
// The rows are cut into kPiecesPerThread pieces for each thread, dealt out in turn: thread k of
// n does pieces k, k + n, k + 2n, ... The work of a row may vary along a frame (a turned picture
// covers the rows near its pivot only); dealt out so, every thread gets some of each part of
// the frame. Each thread's share is fixed before it starts, so a helper that wakes late still
// does its own, and the caller never finds it has done everything alone.
constexpr int kPiecesPerThread = 4;
constexpr int kMaxThreads = 4;

// Set on helper threads, and by ScopedSerialRows.
thread_local bool serial = false;

// The helper threads, started at the first cut and kept, asleep, for the next: a frame is cut
// a few times, sixty frames a second.
class Helpers {
 public:
  static Helpers& Instance() {
    static Helpers helpers;
    return helpers;
  }

  int Count() const { return static_cast<int>(threads_.size()); }

  // Does the pieces [bounds[i], bounds[i + 1]) on this thread and the helpers; false when
  // another thread's pieces are under way (nothing was done then).
  bool Run(const std::vector<int>& bounds, const std::function<void(int, int)>& work) {
    std::unique_lock<std::mutex> caller(callerMutex_, std::try_to_lock);
    if (!caller.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      bounds_ = &bounds;
      pending_ = Count();
      failure_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr failure;
    {
      // Rows cut again inside a piece are done here, while the helpers are busy.
      const ScopedSerialRows inside;
      failure = DoShare(0, bounds, work);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    work_ = nullptr;
    bounds_ = nullptr;
    if (!failure) failure = failure_;
    failure_ = nullptr;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    return true;
  }

 private:
  Helpers() {
    const unsigned processors = std::thread::hardware_concurrency();
    const int count = std::clamp(static_cast<int>(processors) - 1, 0, kMaxThreads - 1);
    for (int i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this, i] { Serve(i + 1); });
      } catch (const std::system_error&) {
        break;  // a system short of threads draws with those it gave, or on the caller alone
      }
    }
  }

  ~Helpers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Thread `share`'s pieces; a failure ends the share and is returned.
  std::exception_ptr DoShare(int share, const std::vector<int>& bounds,
                             const std::function<void(int, int)>& work) const {
    const auto pieces = bounds.size() - 1;
    const auto threads = static_cast<std::size_t>(Count()) + 1;
    try {
      for (auto i = static_cast<std::size_t>(share); i < pieces; i += threads) {
        work(bounds[i], bounds[i + 1]);
      }
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  void Serve(int share) {
    serial = true;
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      const std::vector<int>& bounds = *bounds_;
      const std::function<void(int, int)>& work = *work_;
      lock.unlock();
      const std::exception_ptr failure = DoShare(share, bounds, work);
      lock.lock();
      if (failure && !failure_) failure_ = failure;
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex callerMutex_;  // held by the caller whose pieces are under way
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int, int)>* work_ = nullptr;
  const std::vector<int>* bounds_ = nullptr;
  std::uint64_t generation_ = 0;
  int pending_ = 0;  // helpers whose share of the current cut is not done
  std::exception_ptr failure_;
  bool stop_ = false;
};

}  // namespace

void ForRowParts(int top, int bottom, std::int64_t rowPixels,
                 const std::function<void(int from, int to)>& work) {
  if (top >= bottom) return;
  const std::int64_t rows = std::int64_t{bottom} - top;
  const std::int64_t pixels = rows * std::max<std::int64_t>(rowPixels, 0);
  if (!serial && pixels >= kMinCutPixels && rows > 1) {
    Helpers& helpers = Helpers::Instance();
    const int threads = helpers.Count() + 1;
    if (threads > 1) {
      const auto pieces =
          static_cast<int>(std::min<std::int64_t>(rows, std::int64_t{threads} * kPiecesPerThread));
      std::vector<int> bounds(static_cast<std::size_t>(pieces) + 1);
      for (int i = 0; i <= pieces; ++i) {
        bounds[static_cast<std::size_t>(i)] = top + static_cast<int>(rows * i / pieces);
      }
      if (helpers.Run(bounds, work)) return;
    }
  }
  work(top, bottom);
}

ScopedSerialRows::ScopedSerialRows() : was_(serial) { serial = true; }
ScopedSerialRows::~ScopedSerialRows() { serial = was_; }

}  // namespace lanternslide::surface
