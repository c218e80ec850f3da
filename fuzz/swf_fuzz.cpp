// Reads arbitrary bytes as a Flash movie's header and timeline, plain and (with the signature
// changed) as a zlib-compressed body. No exception may come out; a crash, a sanitizer report,
// or memory or time out of proportion to the input is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto facts = lanternslide::platform::ReadSwf(bytes);
  if (facts && facts->commands.size() > lanternslide::platform::kSwfMaxCommands) __builtin_trap();
  if (size >= 3) {
    std::vector<std::uint8_t> other(bytes.begin(), bytes.end());
    other[0] = other[0] == 'C' ? 'F' : 'C';
    other[1] = 'W';
    other[2] = 'S';
    (void)lanternslide::platform::ReadSwf(other);
  }
  return 0;
}
