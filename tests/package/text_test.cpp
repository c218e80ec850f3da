/*
 * Checks text conversions by exact result: numbers from text, comma text split and joined, and
 * Windows-1252 bytes to and from Unicode. The tables feed one parameterised body apiece, and a
 * row's name becomes part of the test's name, so it must be unique in its table and hold only
 * letters, digits or underscores. The expected values also record how bad input is answered: a
 * number becomes 0 and a character becomes a question mark, with no error reported. No state
 * passes from one test to the next.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package/code_page.h"
#include "package/comma_text.h"
#include "package/number_text.h"

namespace lanternslide::package {
namespace {

struct NumberCase {
  const char* name;
  std::string text;
  // Zero is also the answer for rejected text, so a caller cannot tell "0" from "12x" by the
  // result.
  std::int32_t expected;
};

class TextToIntTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToIntTest, Converts) { EXPECT_EQ(TextToInt(GetParam().text), GetParam().expected); }

// Leading spaces are skipped, but a tab before or a space after the digits rejects the whole text.
// The sign comes before the hex prefix, so "-$10" is -16. Range is judged by value and not by
// digit count: the long run of zeros still gives 12, while "$80000000" is 2147483648 and gives 0
// instead of wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TextToIntTest,
    ::testing::Values(
        NumberCase{"Zero", "0", 0}, NumberCase{"Decimal", "681472", 681472},
        NumberCase{"LeadingSpaces", "   42", 42}, NumberCase{"Negative", "-17", -17},
        NumberCase{"Plus", "+5", 5}, NumberCase{"DollarHex", "$1F", 31},
        NumberCase{"ZeroXHex", "0x1f", 31}, NumberCase{"ZeroXUpper", "0X1F", 31},
        NumberCase{"NegativeHex", "-$10", -16}, NumberCase{"TrailingLetter", "12x", 0},
        NumberCase{"TrailingSpace", "42 ", 0}, NumberCase{"Empty", "", 0},
        NumberCase{"OnlySpaces", "   ", 0}, NumberCase{"OnlySign", "-", 0},
        NumberCase{"OnlyDollar", "$", 0}, NumberCase{"OnlyZeroX", "0x", 0},
        NumberCase{"HexDigitInDecimal", "1A", 0}, NumberCase{"Exponent", "1e3", 0},
        NumberCase{"Max", "2147483647", 2147483647}, NumberCase{"JustOverMax", "2147483648", 0},
        NumberCase{"Min", "-2147483648", INT32_MIN}, NumberCase{"JustUnderMin", "-2147483649", 0},
        NumberCase{"ManyDigits", "99999999999999999999999", 0},
        NumberCase{"HexMax", "$7FFFFFFF", 2147483647}, NumberCase{"HexOverMax", "$80000000", 0},
        NumberCase{"LeadingZeros", "000000000000000000012", 12}, NumberCase{"TabBefore", "\t7", 0}),
    [](const auto& row) { return std::string(row.param.name); });

struct ParseCase {
  const char* name;
  std::string text;
  // No entries and one empty entry are different results: empty text gives the first, a pair of
  // quotes the second.
  std::vector<std::string> entries;
};

class ParseCommaTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommaTextTest, Splits) {
  EXPECT_EQ(ParseCommaText(GetParam().text), GetParam().entries);
}

// Blanks separate entries just as commas do, and blanks beside a comma add no entry of their own.
// A comma at the very end opens an empty entry, yet "a, " gives only "a". A quote has meaning only
// at the start of an entry. The zero-byte row passes the length 4 because a string made from the
// bare literal would stop at the zero itself. High bytes are negative where char is signed, so a
// plain "not above a space" test would wrongly split on them.
INSTANTIATE_TEST_SUITE_P(
    CommaText, ParseCommaTextTest,
    ::testing::Values(
        ParseCase{"Offsets", "681472,790593,898840", {"681472", "790593", "898840"}},
        ParseCase{"QuotedBlankKept", "\"My Song.mp3\",b.mp3", {"My Song.mp3", "b.mp3"}},
        ParseCase{"UnquotedBlankSplits", "My Song.mp3,b.mp3", {"My", "Song.mp3", "b.mp3"}},
        ParseCase{"EmptyMiddle", "a,,b", {"a", "", "b"}},
        ParseCase{"TrailingComma", "a,", {"a", ""}}, ParseCase{"CommaThenBlankAtEnd", "a, ", {"a"}},
        ParseCase{"LeadingComma", ",a", {"", "a"}}, ParseCase{"Empty", "", {}},
        ParseCase{"OnlyBlanks", " \t\r\n", {}}, ParseCase{"TwoQuotes", "\"\"", {""}},
        ParseCase{"BlanksAroundCommas", " a , b ", {"a", "b"}},
        ParseCase{"BlanksSeparate", "a b\tc", {"a", "b", "c"}},
        ParseCase{"DoubledQuote", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        ParseCase{"TextAfterClosingQuote", "\"ab\"cd", {"ab", "cd"}},
        ParseCase{"QuoteInsideUnquoted", "a\"b,c", {"a\"b", "c"}},
        ParseCase{"ZeroEndsText", std::string("a,\0b", 4), {"a", ""}},
        ParseCase{"MissingClosingQuote", "\"open, text", {"open, text"}},
        ParseCase{"HighBytesAreText", "\xE9t\xE9,\x80", {"\xE9t\xE9", "\x80"}}),
    [](const auto& row) { return std::string(row.param.name); });

struct MakeCase {
  const char* name;
  std::vector<std::string> entries;
  std::string text;
};

class MakeCommaTextTest : public ::testing::TestWithParam<MakeCase> {};

// Reading back starts from the row's text, not from what was just made, so a fault in one
// direction does not hide or cause a failure in the other.
TEST_P(MakeCommaTextTest, JoinsAndParsesBack) {
  const MakeCase& c = GetParam();
  EXPECT_EQ(MakeCommaText(c.entries), c.text);
  EXPECT_EQ(ParseCommaText(c.text), c.entries) << "comma text does not read back";
}

// An entry is quoted if it holds a blank, tab, comma or quote, and inner quotes are doubled. Empty
// entries stay bare where a comma marks them, so two of them make ",". A single one needs the
// quotes, since empty text would read back as no entries.
INSTANTIATE_TEST_SUITE_P(
    CommaText, MakeCommaTextTest,
    ::testing::Values(
        MakeCase{"Empty", {}, ""}, MakeCase{"SingleEmpty", {""}, "\"\""},
        MakeCase{"Plain", {"1", "22", "333"}, "1,22,333"},
        MakeCase{"Blank", {"My Song.mp3", "b"}, "\"My Song.mp3\",b"},
        MakeCase{"Tab", {"a\tb"}, "\"a\tb\""}, MakeCase{"Quote", {"x\"y"}, "\"x\"\"y\""},
        MakeCase{"Comma", {"a,b"}, "\"a,b\""}, MakeCase{"EmptyFirst", {"", "a"}, ",a"},
        MakeCase{"EmptyLast", {"a", ""}, "a,"}, MakeCase{"EmptyMiddle", {"a", "", "b"}, "a,,b"},
        MakeCase{"TwoEmpty", {"", ""}, ","}),
    [](const auto& row) { return std::string(row.param.name); });

// Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1, so 0x80 is the euro sign; 0xE9
// keeps its own number.
TEST(CodePageTest, Windows1252MapsTypographicBytes) {
  const CodePage& cp = CodePage::Windows1252();
  EXPECT_EQ(cp.ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(cp.ToUnicode(0x9F), U'\u0178');
  EXPECT_EQ(cp.ToUnicode(0xE9), U'\u00E9');
  EXPECT_EQ(cp.ToUnicode('A'), U'A');
  EXPECT_EQ(cp.FromUnicode(U'\u2122'), 0x99);
  EXPECT_EQ(cp.FromUnicode(U'\u65E5'), '?');
}

TEST(CodePageTest, EveryByteSurvivesUtf8RoundTrip) {
  const CodePage& cp = CodePage::Windows1252();
  // Byte 0 is not tried. The range includes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the code page
  // leaves unassigned and which must still come back unchanged.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(cp.FromUtf8(cp.ToUtf8(one)), one);
  }
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  // These are Windows-1252 bytes, not UTF-8.
  std::string expected;
};

class FromUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(FromUtf8Test, Converts) {
  EXPECT_EQ(CodePage::Windows1252().FromUtf8(GetParam().utf8), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(CodePage, FromUtf8Test,
                         ::testing::Values(Utf8Case{"Ascii", "Hello", "Hello"},
                                           Utf8Case{"Latin", "caf\xC3\xA9", "caf\xE9"},
                                           Utf8Case{"Euro", "\xE2\x82\xAC", "\x80"},
                                           Utf8Case{"Unmappable", "\xE6\x97\xA5!", "?!"},
                                           Utf8Case{"Astral", "\xF0\x9F\x98\x80", "?"},
                                           Utf8Case{"Truncated", "a\xC3", "a?"},
                                           Utf8Case{"Overlong", "\xC0\xAF", "??"},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", "???"},
                                           Utf8Case{"StrayContinuation", "\x80x", "?x"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CodePageTest, Utf16ConvertsPairsAndReplacesLoneSurrogates) {
  const CodePage& cp = CodePage::Windows1252();
  const std::u16string text = u"\u00C9t\u00E9 \u20AC \U0001F600";
  EXPECT_EQ(cp.FromUtf16(text), "\xC9t\xE9 \x80 ?");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(cp.FromUtf16(lone), "a?b?");
}

}  // namespace
}  // namespace lanternslide::package
