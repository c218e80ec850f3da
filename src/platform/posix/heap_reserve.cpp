#include "platform/posix/heap_reserve.h"

#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace lanternslide::platform {

namespace {

// Every slide allocates and frees a few frame-sized bitmaps (6 MB each at 1080p, 25 MB at 4K).
// They come from the heap and are kept there for reuse: by default each would go back to the
// system when freed and be faulted in page by page when the next slide asks again. The first
// touch of every 4 KB page still costs a fault, and on a virtual machine a frame's thousands of
// faults take longer than composing the frame (about 7 ms per megabyte, against 0.2 ms in huge
// pages), which is most of the time to the first picture. So the heap is grown once by a
// reserve that is advised as transparent huge pages (2 MB, a 512th of the faults); the reserve
// is address space only until it is used, and trimming never gives it back (the top pad).
// One arena serves every thread, so the pictures decoded by workers come from the same reserve
// and memory freed by one thread is reused by the next that asks.
void GrowHeap() {
  constexpr std::size_t kReserve = std::size_t{256} << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  mallopt(M_ARENA_MAX, 1);
  // The largest threshold malloc takes (32 MB on 64-bit systems; it refuses more): a 4K frame
  // (25 MB) still comes from the heap.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(kReserve));
  void* const before = sbrk(0);
  // Larger than the heap's top, so the heap grows by the reserve; volatile, so that the
  // compiler keeps a request whose memory is never used.
  void* volatile grown = malloc(kHugePage);
  void* const after = sbrk(0);
  const auto from = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(after);
  if (before != reinterpret_cast<void*>(-1) && to > from) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  free(grown);
}

}  // namespace

void ReserveHeap() {
  static const bool reserved = (GrowHeap(), true);
  (void)reserved;
}

}  // namespace lanternslide::platform
