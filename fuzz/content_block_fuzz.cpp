// Treats arbitrary bytes as a whole program file: the trailer, the settings record and every
// record it lists. InspectShow reports malformed input as a message; it must never crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "package/byte_source.h"
#include "package/show_walk.h"

using namespace lanternslide::package;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource file(std::span<const std::uint8_t>(data, size));
  const ShowInspection inspection = InspectShow(file);
  (void)inspection;
  return 0;
}
