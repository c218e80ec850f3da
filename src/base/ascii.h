#pragma once

// Letter case of ASCII text, the same in every locale: only the letters A to Z and a to z
// change; every other byte (digits, punctuation, control characters, and the bytes 0x80 to 0xFF
// of a code page's letters or of UTF-8) stays as it is. For names, switches and address
// schemes, never for text shown to the user.

#include <cstddef>
#include <string>
#include <string_view>

namespace lanternslide::base {

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string LowerCaseAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

inline std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// Whether the two texts are the same, ASCII letter case ignored.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Whether `text` begins with `prefix`, ASCII letter case ignored.
constexpr bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace lanternslide::base
