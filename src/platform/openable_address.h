#pragma once

#include <string_view>

namespace lanternslide::platform {

// Whether `address` is one the desktop may be asked to open (the show's web and mail addresses,
// the movie player's download page): "http://", "https://" or "mailto:" (letter case ignored)
// followed by at least one character, with no control characters. Every backend's OpenAddress
// refuses anything else, so a show cannot make the desktop start a program or open a file.
bool IsOpenableAddress(std::string_view address);

}  // namespace lanternslide::platform
