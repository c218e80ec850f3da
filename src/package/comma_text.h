#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lanternslide::package {

// Splits comma text into entries: blanks (codes 1..32) and commas separate entries, a double
// quote starts a quoted entry in which a doubled quote stands for one, a comma that is the
// text's last character adds an empty entry, and a zero character ends the text. A quoted
// entry whose closing quote is missing takes the rest of the text.
std::vector<std::string> ParseCommaText(std::string_view text);

// Joins entries with commas; an entry containing a blank (codes 1..32), a double quote or a
// comma is written quoted with its quotes doubled. A single empty entry gives "" (two double
// quotes); an empty list gives empty text.
std::string MakeCommaText(std::span<const std::string> entries);

}  // namespace lanternslide::package
