#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lanternslide::package {

// An 8-bit code page: every byte stands for one Unicode character. Text inside the show
// model is always held as code-page bytes in a std::string; it is converted only where it
// meets the outside (UTF-8 file names and widgets, UTF-16 or UTF-8 stream values).
class CodePage {
 public:
  // The code page the player uses unless configured otherwise.
  static const CodePage& Windows1252();

  // A code page from the characters of bytes 128..255 (bytes 0..127 are ASCII).
  explicit CodePage(const std::array<char32_t, 128>& upperHalf);

  // The Unicode character of one byte.
  char32_t ToUnicode(std::uint8_t byte) const;
  // The byte for one Unicode character, or '?' when the code page has none.
  std::uint8_t FromUnicode(char32_t c) const;

  // Code-page text to UTF-8.
  std::string ToUtf8(std::string_view text) const;
  // UTF-8 to code-page text; unmappable characters and malformed sequences become '?'.
  std::string FromUtf8(std::string_view utf8) const;
  // UTF-16 to code-page text; unmappable characters and unpaired surrogates become '?'.
  std::string FromUtf16(std::span<const char16_t> utf16) const;

 private:
  std::array<char32_t, 128> upper_;
};

}  // namespace lanternslide::package
