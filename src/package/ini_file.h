#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lanternslide::package {

// Small INI files beside the program: CONTROL.INI (section Setup, key mute), written by the
// setup dialog and read by the show window, and the language file Qorscr.ini (section
// Language), read by the setup dialog. The files may come from anywhere, so reading treats
// them as outside input.
//
// The format, as both readers and the writer see it:
//   - lines end in LF or CRLF; a UTF-8 byte-order mark at the very start is skipped;
//   - a line whose first non-blank character is ';' is a comment;
//   - "[name]" opens a section; text after the closing bracket is ignored;
//   - "key=value" sets a key; a line without '=' (or before the first section) sets nothing;
//   - names match ignoring ASCII letter case; spaces and tabs around names and values are
//     trimmed; a value wrapped in a matching pair of double or single quotes loses them;
//   - only the first section of a name counts, and within it the first key of a name.

// The largest file the readers look at; anything larger reads as missing.
inline constexpr std::uintmax_t kMaxIniFileSize = std::uintmax_t{1} << 20;

// The value of `key` in `section`; nullopt when the file (or a regular file of at most
// kMaxIniFileSize bytes), the section or the key is missing.
std::optional<std::string> ReadIniString(const std::filesystem::path& file,
                                         std::string_view section, std::string_view key);

// The value of `key` converted as TryTextToInt does (decimal, or hexadecimal after "$" or
// "0x"); `defaultValue` when the key is missing or its value is not such a number.
std::int32_t ReadIniInt(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::int32_t defaultValue);

// Sets `key` in `section` to `value`. An existing key has its line replaced where it stands
// (its spelling of the key kept); a new key goes after the last entry of its section; a new
// section goes at the end of the file; a missing file is created. Every other line, comment and
// line ending is kept; added lines end as the file's first line does (LF for a new file). A
// value that reading would change (blanks at either end, or enclosing quotes) is written inside
// double quotes so that it reads back as given.
//
// The new text goes to a fresh file in the same folder that then replaces the original in one
// rename, so a failure at any point leaves the old file as it was. Throws std::system_error
// carrying the errno: when `file` is a symbolic link (ELOOP) or not a regular file (EISDIR /
// EINVAL), when an existing file is larger than kMaxIniFileSize (EFBIG), when the names or the
// value could not be read back as given (EINVAL: a line break anywhere, a section name with a
// ']', an empty key, a key with an '=' or starting with ';' or '[', names with blanks at either
// end), and when reading, writing or renaming fails.
void WriteIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value);

}  // namespace lanternslide::package
