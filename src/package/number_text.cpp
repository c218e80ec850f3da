/*
 * Reads number text in one pass from left to right: spaces, a sign, a base prefix, then digits to
 * the very end of the text, with TextToInt folding every failure of TryTextToInt into 0.
 */
#include "package/number_text.h"

namespace lanternslide::package {

std::optional<std::int32_t> TryTextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Text that ends before its first digit, such as "", "-", "$" or "0x", stops here; without this
  // test it would pass as 0.
  if (i == text.size()) return std::nullopt;
  // The magnitude is gathered in 64 bits and checked after every digit, so any number of
  // digits is handled without overflowing the accumulator.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  // The sign is applied while the value is still 64 bits wide: "-2147483648" gathers 2147483648,
  // which a signed 32-bit integer cannot hold.
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t TextToInt(std::string_view text) { return TryTextToInt(text).value_or(0); }

}  // namespace lanternslide::package
