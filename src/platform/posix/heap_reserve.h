#pragma once

namespace lanternslide::platform {

// Grows the heap once by a reserve advised as transparent huge pages and keeps the memory that
// is freed there for the next request, instead of giving it back to the system (see the
// definition). The Linux player calls it at start, and the transition benchmark does too, so
// that its frames take and give back memory as the player's do. Only the first call does
// anything; call it before other threads start.
void ReserveHeap();

}  // namespace lanternslide::platform
