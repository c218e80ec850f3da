/*
 * Decodes whole strings by calling NextCodePoint until the position reaches the end, then compares
 * the collected code points with a table. Each DecodeCase row runs as its own test of
 * NextCodePointTest. The malformed rows expect one replacement character per rejected byte, with
 * decoding resuming at the very next byte.
 */
#include "platform/utf8.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lanternslide::platform {
namespace {

struct DecodeCase {
  const char* name;
  std::string text;
  std::vector<char32_t> codePoints;
};

class NextCodePointTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(NextCodePointTest, Decodes) {
  const std::string& text = GetParam().text;
  std::vector<char32_t> got;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t before = pos;
    // The call itself moves pos on and the loop has no step of its own, so a call that left pos in
    // place would repeat forever if the assertion below did not end the test.
    got.push_back(NextCodePoint(text, pos));
    ASSERT_GT(pos, before);
    ASSERT_LE(pos, text.size());
  }
  EXPECT_EQ(got, GetParam().codePoints);
}

constexpr char32_t R = kReplacementCharacter;

// Row names become test names, so they must be unique and hold no spaces. ZeroByte passes a length
// because a string built from the bare literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NextCodePointTest,
    ::testing::Values(DecodeCase{"Ascii", "Az~", {U'A', U'z', U'~'}},
                      DecodeCase{"ZeroByte", std::string("a\0", 2), {U'a', 0}},
                      DecodeCase{"TwoBytes", "\xC3\xA9", {0xE9}},
                      DecodeCase{"ThreeBytes", "\xE2\x80\x94", {0x2014}},
                      DecodeCase{"FourBytes", "\xF0\x9F\x8E\x9E", {0x1F39E}},
                      DecodeCase{"Highest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
                      DecodeCase{"AboveHighest", "\xF4\x90\x80\x80", {R, R, R, R}},
                      DecodeCase{"StrayContinuation", "\x80z", {R, U'z'}},
                      DecodeCase{"OverlongTwo", "\xC0\xAF", {R, R}},
                      DecodeCase{"OverlongThree", "\xE0\x80\xAF", {R, R, R}},
                      DecodeCase{"OverlongFour", "\xF0\x80\x80\xAF", {R, R, R, R}},
                      DecodeCase{"Surrogate", "\xED\xA0\x80", {R, R, R}},
                      DecodeCase{"CutAtEnd", "a\xE2\x82", {U'a', R, R}},
                      DecodeCase{"CutBeforeAscii", "\xE2\x82z", {R, R, U'z'}},
                      DecodeCase{"InvalidLeads", "\xF5\xFF\xFE", {R, R, R}},
                      DecodeCase{"Windows1252Dash", "a\x96z", {U'a', R, U'z'}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace lanternslide::platform
