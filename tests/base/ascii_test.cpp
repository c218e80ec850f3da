/*
 * Checks that the ASCII text helpers change or ignore the case of A to Z and a to z and leave all
 * other bytes alone. Two tables feed two parameterised tests: one for conversion, of whole strings
 * and of single characters, and one for comparison and prefixes. Many rows use bytes that a
 * careless rule would take for letters, such as the neighbours of the letter ranges, code page
 * letters and UTF-8 sequences.
 */
#include "base/ascii.h"

#include <string>

#include <gtest/gtest.h>

namespace lanternslide::base {
namespace {

// Every byte from `first` to `last`, in order.
std::string Bytes(int first, int last) {
  std::string bytes;
  // The counter is an int so that the loop can end at 0xFF; an unsigned byte would wrap to 0 and
  // never pass it.
  for (int b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// The three texts must have equal length, since the test compares them byte by byte at the same
// index. They are std::string because the control bytes include a zero, which would end a C
// string.
struct CaseRow {
  const char* name;
  std::string text;
  std::string lower;
  std::string upper;
};

class AsciiCaseTest : public ::testing::TestWithParam<CaseRow> {};

TEST_P(AsciiCaseTest, ChangesTheAsciiLettersOnly) {
  const CaseRow& c = GetParam();
  EXPECT_EQ(LowerCaseAscii(c.text), c.lower);
  EXPECT_EQ(UpperCaseAscii(c.text), c.upper);
  // The single-character functions must agree with the string ones. Where char is signed, the
  // bytes from 0x80 up arrive here as negative values.
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    EXPECT_EQ(LowerAscii(c.text[i]), c.lower[i]) << "byte " << i;
    EXPECT_EQ(UpperAscii(c.text[i]), c.upper[i]) << "byte " << i;
  }
  EXPECT_TRUE(SameTextAscii(c.text, c.lower));
  EXPECT_TRUE(SameTextAscii(c.upper, c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AsciiCaseTest,
    ::testing::Values(
        CaseRow{"Empty", "", "", ""},
        CaseRow{"Letters", "AbCdEfGhIjKlMnOpQrStUvWxYz", "abcdefghijklmnopqrstuvwxyz",
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        // The bytes just before and after both letter ranges.
        CaseRow{"NeighboursOfTheLetters", "@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},
        CaseRow{"DigitsAndPunctuation", "0189 !\"#$%&'()*+,-./:;<=>?\\]^_|}~",
                "0189 !\"#$%&'()*+,-./:;<=>?\\]^_|}~", "0189 !\"#$%&'()*+,-./:;<=>?\\]^_|}~"},
        CaseRow{"ControlBytes", Bytes(0x00, 0x1F) + "\x7F", Bytes(0x00, 0x1F) + "\x7F",
                Bytes(0x00, 0x1F) + "\x7F"},
        // Every byte of 0x80 to 0xFF, the letters of code pages (0xC0 to 0xFE) included.
        CaseRow{"HighBytes", Bytes(0x80, 0xFF), Bytes(0x80, 0xFF), Bytes(0x80, 0xFF)},
        CaseRow{"Utf8Text", "Caf\xC3\x89 caf\xC3\xA9", "caf\xC3\x89 caf\xC3\xA9",
                "CAF\xC3\x89 CAF\xC3\xA9"}),
    [](const auto& row) { return std::string(row.param.name); });

struct CompareRow {
  const char* name;
  std::string text;
  std::string other;
  bool same;        // SameTextAscii(text, other), either way round
  bool startsWith;  // StartsWithNoCaseAscii(text, other)
};

class AsciiCompareTest : public ::testing::TestWithParam<CompareRow> {};

TEST_P(AsciiCompareTest, IgnoresTheCaseOfAsciiLettersOnly) {
  const CompareRow& c = GetParam();
  EXPECT_EQ(SameTextAscii(c.text, c.other), c.same);
  // Equality must hold both ways round; the prefix test has a direction, so "abc" starts with ""
  // but not the reverse.
  EXPECT_EQ(SameTextAscii(c.other, c.text), c.same);
  EXPECT_EQ(StartsWithNoCaseAscii(c.text, c.other), c.startsWith);
}

// The code page and UTF-8 rows also differ only by 0x20, as 0xC9 and 0xE9 do. A comparison that
// merely ignored that bit would wrongly call them equal.
INSTANTIATE_TEST_SUITE_P(
    Texts, AsciiCompareTest,
    ::testing::Values(CompareRow{"BothEmpty", "", "", true, true},
                      CompareRow{"EmptyPrefix", "abc", "", false, true},
                      CompareRow{"SameButCase", "MailTo:X", "mailto:x", true, true},
                      CompareRow{"Prefix", "HTTPS://host", "https://", false, true},
                      CompareRow{"PrefixLongerThanText", "http", "http://", false, false},
                      CompareRow{"OtherLetter", "abc", "abD", false, false},
                      // 0x20 apart like the letters' two cases, but not letters.
                      CompareRow{"NeighboursOfTheLetters", "@[^", "`{~", false, false},
                      CompareRow{"CodePageLetters", "\xC0\xC9", "\xE0\xE9", false, false},
                      CompareRow{"Utf8Letters", "\xC3\x89", "\xC3\xA9", false, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace lanternslide::base
