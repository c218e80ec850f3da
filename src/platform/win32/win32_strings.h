#pragma once

#include <string>
#include <string_view>

namespace lanternslide::platform::win32 {

// The system's wide calls take UTF-16; the rest of the program speaks UTF-8. Both conversions
// replace what cannot be converted instead of failing: every byte of UTF-8 that does not start
// a well-formed sequence becomes one U+FFFD (as platform/utf8.h decodes it), and every lone
// surrogate of UTF-16 becomes one U+FFFD. Neither throws, except std::bad_alloc, and the
// output grows in proportion to the input only (at most one unit per byte, three bytes per
// unit). Embedded NUL characters are kept.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace lanternslide::platform::win32
