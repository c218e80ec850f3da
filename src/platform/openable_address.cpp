/*
 * Tests an address in two passes: its bytes, then its scheme.
 */
#include "platform/openable_address.h"

#include "base/ascii.h"

namespace lanternslide::platform {

bool IsOpenableAddress(std::string_view address) {
  for (const char c : address) {
    // Where char is signed, bytes from 0x80 up would be refused without the cast.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  for (const std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (base::StartsWithNoCaseAscii(address, scheme) && address.size() > scheme.size()) return true;
  }
  return false;
}

}  // namespace lanternslide::platform
