#pragma once

#include <cstdint>
#include <string_view>

namespace lanternslide::package {

// Converts a number held as text (list entries, trailer fields) as a signed 32-bit integer:
// spaces before it, an optional "+" or "-", then decimal digits, or hexadecimal digits after
// "$" or "0x"/"0X". Anything else (empty text, trailing characters, a value outside the
// signed 32-bit range) gives 0, never an error.
std::int32_t TextToInt(std::string_view text);

}  // namespace lanternslide::package
