/*
 * Checks IsOpenableAddress against a table of addresses, each run as its own test: http, https and
 * mailto pass in upper or lower case when something follows the prefix, while other schemes, bare
 * paths, a leading blank and control bytes are refused.
 */
#include "platform/openable_address.h"

#include <string>

#include <gtest/gtest.h>

namespace lanternslide::platform {
namespace {

struct AddressCase {
  // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  // A std::string rather than a C string, so that a row can carry a zero byte.
  std::string address;
  bool openable;
};

class OpenableAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OpenableAddressTest, Decides) {
  EXPECT_EQ(IsOpenableAddress(GetParam().address), GetParam().openable) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenableAddressTest,
    ::testing::Values(
        AddressCase{"Http", "http://example.com/", true},
        AddressCase{"Https", "https://example.com/shows?id=1&x=2", true},
        AddressCase{"Mailto", "mailto:author@example.com", true},
        AddressCase{"SchemeInCapitals", "HTTP://EXAMPLE.COM", true},
        AddressCase{"MixedCaseMailto", "MailTo:a@b", true},
        AddressCase{"NonAsciiHost", "http://b\xC3\xBC" "cher.example/", true},
        AddressCase{"Empty", "", false},
        AddressCase{"SchemeAlone", "http://", false},
        AddressCase{"MailtoAlone", "mailto:", false},
        AddressCase{"NoScheme", "www.example.com", false},
        AddressCase{"HttpWithoutSlashes", "http:example.com", false},
        AddressCase{"LeadingBlank", " http://example.com", false},
        AddressCase{"File", "file:///etc/passwd", false},
        AddressCase{"WindowsPath", "C:\\Windows\\System32\\calc.exe", false},
        AddressCase{"Javascript", "javascript:alert(1)", false},
        AddressCase{"Ftp", "ftp://example.com/", false},
        AddressCase{"Newline", "http://example.com/\nrm", false},
        AddressCase{"Tab", "http://example.com/\tx", false},
        AddressCase{"Delete", "http://example.com/\x7F", false},
        AddressCase{"ZeroByte", std::string("http://a\0b", 10), false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace lanternslide::platform
