/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, with surrogate pairs split in
 * one direction and joined in the other.
 */
#include "platform/win32/win32_strings.h"

#include <cstdint>

#include "base/utf8.h"
#include "platform/utf8.h"

namespace lanternslide::platform::win32 {

namespace {

using base::AppendUtf8;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring Widen(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Moves `pos` past what it decoded; the loop has no other step.
    const char32_t c = NextCodePoint(text, pos);
    if (c < 0x10000) {
      out += static_cast<wchar_t>(c);
    } else {
      const char32_t v = c - 0x10000;
      // U+1F600 gives v = 0xF600, hence the pair 0xD83D, 0xDE00.
      out += static_cast<wchar_t>(0xD800 + (v >> 10));
      out += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<std::uint16_t>(text[i]);
    // The length test comes before the look ahead, so a high surrogate ending the text counts as
    // lone.
    if (IsHighSurrogate(c) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<std::uint16_t>(text[i + 1]))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(text[i + 1]) - 0xDC00);
      // Without this skip, the low half would come round again as a lone surrogate.
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace lanternslide::platform::win32
