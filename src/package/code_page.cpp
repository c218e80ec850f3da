/*
 * Converts text between an 8-bit code page and Unicode through a table of 128 characters for the
 * upper half; the lower half is ASCII and maps to itself. Going out, a byte indexes the table;
 * coming in, the table is searched for the character, and '?' stands for what it lacks. UTF-8 and
 * UTF-16 input is first decoded to code points, and malformed input becomes '?' instead of an
 * error.
 */
#include "package/code_page.h"

#include "base/utf8.h"

namespace lanternslide::package {

namespace {

using base::AppendUtf8;

// Bytes 0x80..0x9F of Windows-1252 hold typographic characters; the five bytes the code page
// leaves undefined map to the C1 controls of the same value, so every byte survives a round
// trip through Unicode. Bytes 0xA0..0xFF are Latin-1.
constexpr std::array<char32_t, 128> MakeWindows1252() {
  std::array<char32_t, 128> t{};
  constexpr char32_t kC1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) t[static_cast<std::size_t>(i)] = kC1[i];
  // Index 32 stands for byte 0xA0, since 0x80 + 32 = 0xA0.
  for (int i = 32; i < 128; ++i) t[static_cast<std::size_t>(i)] = static_cast<char32_t>(0x80 + i);
  return t;
}


// Lies far above U+10FFFF, so it cannot be mistaken for a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at `i`, advancing `i`; a malformed sequence (truncated,
// overlong, a surrogate, beyond U+10FFFF) consumes one byte and gives kInvalid.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  // The lead byte gives the length and the first bits; `minimum` is the smallest code point that
  // needs that length. C0 80 decodes to 0, below 0x80, and is refused as overlong.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kInvalid;
  }
  if (s.size() - i < static_cast<std::size_t>(length)) {
    ++i;
    return kInvalid;
  }
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is given up, so the bytes after it are looked at afresh: E2 41 42
      // becomes "?AB".
      ++i;
      return kInvalid;
    }
    // E2 82 AC builds up as 0x02, 0x82, 0x20AC, which Windows-1252 then stores as byte 0x80.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += static_cast<std::size_t>(length);
  return c;
}

}  // namespace

const CodePage& CodePage::Windows1252() {
  static const CodePage page(MakeWindows1252());
  return page;
}

CodePage::CodePage(const std::array<char32_t, 128>& upperHalf) : upper_(upperHalf) {}

char32_t CodePage::ToUnicode(std::uint8_t byte) const {
  return byte < 0x80 ? char32_t{byte} : upper_[byte - 0x80u];
}

std::uint8_t CodePage::FromUnicode(char32_t c) const {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  // If a table holds a character twice, the lowest byte wins.
  for (std::size_t i = 0; i < upper_.size(); ++i) {
    if (upper_[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return '?';
}

std::string CodePage::ToUtf8(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) AppendUtf8(out, ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = DecodeUtf8(utf8, i);
    out += static_cast<char>(c == kInvalid ? '?' : FromUnicode(c));
  }
  return out;
}

std::string CodePage::FromUtf16(std::span<const char16_t> utf16) const {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step over the second unit
      // makes the pair one character, hence one '?' in Windows-1252.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
      continue;
    }
    out += static_cast<char>(FromUnicode(c));
  }
  return out;
}

}  // namespace lanternslide::package
