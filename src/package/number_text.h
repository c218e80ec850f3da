#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanternslide::package {

// Converts a number held as text (list entries, trailer fields) as a signed 32-bit integer:
// spaces before it, an optional "+" or "-", then decimal digits, or hexadecimal digits after
// "$" or "0x"/"0X". Anything else (empty text, trailing characters, a value outside the
// signed 32-bit range) gives 0, never an error.
std::int32_t TextToInt(std::string_view text);

// The same conversion, telling a text that is not such a number (nullopt) from a real 0.
std::optional<std::int32_t> TryTextToInt(std::string_view text);

}  // namespace lanternslide::package
