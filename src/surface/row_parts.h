#pragma once

#include <cstdint>
#include <functional>

namespace lanternslide::surface {

// Runs work(from, to) over the rows top <= y < bottom cut into contiguous pieces, which the
// processors do at the same time, each its share: the calling thread one, helper threads the
// others. The call returns when every share is done. For work whose rows are independent:
// each row is written by its own piece alone, and what a piece reads no other piece writes;
// work may be called several times on one thread.
//
// The rows are cut only when they hold enough pixels (`rowPixels` each) to be worth the
// helpers' wake-up, when the helpers are free (another thread's rows may be under way), and
// outside helpers and ScopedSerialRows; otherwise the caller does all the rows, in one call. A
// machine with one processor has no helpers. An exception from a piece ends that thread's
// share and is thrown here once every share has ended.
void ForRowParts(int top, int bottom, std::int64_t rowPixels,
                 const std::function<void(int from, int to)>& work);

// While one exists, ForRowParts on its thread does all the rows on that thread.
class ScopedSerialRows {
 public:
  ScopedSerialRows();
  ~ScopedSerialRows();
  ScopedSerialRows(const ScopedSerialRows&) = delete;
  ScopedSerialRows& operator=(const ScopedSerialRows&) = delete;

 private:
  bool was_;
};

}  // namespace lanternslide::surface
