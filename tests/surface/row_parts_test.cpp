#include "surface/row_parts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace lanternslide::surface {
namespace {

// How often each row of [0, rows) was done, and on how many threads.
struct Coverage {
  explicit Coverage(int rows) : counts(static_cast<std::size_t>(rows)) {}
  std::vector<std::atomic<int>> counts;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  int calls = 0;

  std::function<void(int, int)> Work() {
    return [this](int from, int to) {
      ASSERT_LE(from, to);
      for (int y = from; y < to; ++y) ++counts[static_cast<std::size_t>(y)];
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++calls;
    };
  }
  void ExpectEachRowOnce(int top, int bottom) const {
    for (std::size_t y = 0; y < counts.size(); ++y) {
      const int expected = static_cast<int>(y) >= top && static_cast<int>(y) < bottom ? 1 : 0;
      ASSERT_EQ(counts[y].load(), expected) << "row " << y;
    }
  }
};

TEST(RowPartsTest, EveryRowIsDoneOnceWhateverTheCut) {
  struct Case {
    const char* name;
    int top, bottom;
    std::int64_t rowPixels;
    bool mayCut;  // enough pixels for pieces
  };
  const Case cases[] = {
      {"a 4K frame", 0, 2160, 3840, true},
      {"a band in the middle", 100, 1181, 1920, true},
      {"fewer rows than processors", 5, 7, 1 << 20, true},
      {"one row", 3, 4, 1 << 22, false},
      {"a small picture", 0, 48, 64, false},
      {"empty", 10, 10, 1920, false},
      {"reversed", 10, 5, 1920, false},
      {"rows without pixels", 0, 1000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Coverage coverage(2200);
    ForRowParts(c.top, c.bottom, c.rowPixels, coverage.Work());
    coverage.ExpectEachRowOnce(c.top, c.bottom);
    if (!c.mayCut) {
      EXPECT_LE(coverage.calls, 1);
    }
  }
}

TEST(RowPartsTest, HelpersTakePiecesOfALargeCut) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no helpers";
  // The caller's first piece waits until another thread has taken one (or 10 s have passed).
  std::mutex mutex;
  std::condition_variable joined;
  std::set<std::thread::id> threads;
  const std::thread::id caller = std::this_thread::get_id();
  bool waited = false;
  ForRowParts(0, 2160, 3840, [&](int, int) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    joined.notify_all();
    if (std::this_thread::get_id() == caller && !std::exchange(waited, true)) {
      joined.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() > 1; });
    }
  });
  EXPECT_GT(threads.size(), 1u);
}

TEST(RowPartsTest, SerialScopeKeepsEveryRowOnTheCaller) {
  Coverage coverage(2160);
  {
    const ScopedSerialRows serial;
    ForRowParts(0, 2160, 3840, coverage.Work());
  }
  coverage.ExpectEachRowOnce(0, 2160);
  EXPECT_EQ(coverage.calls, 1);
  EXPECT_EQ(coverage.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(RowPartsTest, AFailingPieceIsThrownToTheCaller) {
  for (const int failing : {0, 1500}) {
    SCOPED_TRACE(failing);
    Coverage coverage(2160);
    const auto work = coverage.Work();
    EXPECT_THROW(ForRowParts(0, 2160, 3840,
                             [&](int from, int to) {
                               work(from, to);
                               if (failing >= from && failing < to) throw std::runtime_error("x");
                             }),
                 std::runtime_error);
    // No row was done twice, and the failing row's piece ran.
    for (const auto& count : coverage.counts) ASSERT_LE(count.load(), 1);
    EXPECT_EQ(coverage.counts[static_cast<std::size_t>(failing)].load(), 1);
    // And the helpers take the next cut as usual.
    Coverage next(2160);
    ForRowParts(0, 2160, 3840, next.Work());
    next.ExpectEachRowOnce(0, 2160);
  }
}

TEST(RowPartsTest, CutsInsidePartsAndFromSeveralThreadsAllFinish) {
  // A part that cuts its own rows again, on the caller and on a helper, and two threads cutting
  // at the same time: no one waits for helpers that are busy with its own rows.
  constexpr int kRows = 1000;
  auto nested = [](Coverage& coverage) {
    const auto work = coverage.Work();
    ForRowParts(0, kRows, 4000, [&](int from, int to) { ForRowParts(from, to, 4000, work); });
  };
  Coverage alone(kRows);
  nested(alone);
  alone.ExpectEachRowOnce(0, kRows);

  Coverage a(kRows), b(kRows);
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) nested(b);
  });
  for (int i = 0; i < 50; ++i) nested(a);
  other.join();
  for (std::size_t y = 0; y < kRows; ++y) {
    ASSERT_EQ(a.counts[y].load(), 50) << "row " << y;
    ASSERT_EQ(b.counts[y].load(), 50) << "row " << y;
  }
}

}  // namespace
}  // namespace lanternslide::surface
