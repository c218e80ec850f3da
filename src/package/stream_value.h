#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/byte_source.h"
#include "package/code_page.h"

namespace lanternslide::package {

// The value tags of the component stream format; tags above 20 do not exist.
enum class ValueTag : std::uint8_t {
  kNull = 0,  // also the end marker of every list
  kList = 1,  // values up to a tag 0
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,  // 80-bit extended float
  kString = 6,    // length byte + code-page text
  kIdent = 7,     // length byte + identifier
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,   // 32-bit length + bytes
  kSet = 11,      // short strings up to an empty one
  kLString = 12,  // 32-bit length + code-page text
  kNil = 13,
  kCollection = 14,  // items up to a tag 0
  kSingle = 15,      // IEEE single
  kCurrency = 16,    // signed 64-bit, amount x 10000
  kDate = 17,        // IEEE double, days since 30 December 1899
  kWString = 18,     // 32-bit count of UTF-16 units + UTF-16LE
  kInt64 = 19,
  kUtf8String = 20,  // 32-bit byte count + UTF-8
};
inline constexpr int kHighestValueTag = 20;

struct PropertyValue;

// One collection item: an optional index and property records.
struct CollectionItem {
  std::optional<std::int32_t> index;
  std::vector<PropertyValue> properties;
};

// One value read from a stream. Which members are meaningful depends on the tag:
// integer for the integer tags, Booleans (0/1) and currency (the raw amount x 10000);
// real for extended, single, date (and currency / 10000); text for strings (converted to the
// code page), identifiers; bytes for binary; names for a set; items for a list; collection
// for a collection.
struct Value {
  ValueTag tag = ValueTag::kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> names;
  std::vector<Value> items;
  std::vector<CollectionItem> collection;
};

// One property record: a name or dotted path, and its value.
struct PropertyValue {
  std::string name;
  Value value;
};

// Lists and collections nested deeper than this fail with "Stream nesting is too deep",
// so that no input can exhaust the stack.
inline constexpr int kMaxValueNesting = 64;
inline constexpr const char* kNestingTooDeep = "Stream nesting is too deep";

// Reads one short string (length byte + bytes) or throws "Stream read error".
std::string ReadShortString(ByteSource& source);

// Reads one value, its tag included. Throws "Stream read error" when the data end early or a
// length is negative or larger than the bytes that remain (checked before allocating),
// "Invalid property value" for a tag above 20, "Stream nesting is too deep" (see above).
Value ReadValue(ByteSource& source, const CodePage& codePage = CodePage::Windows1252(),
                int nesting = 0);

// Reads the payload of a value whose tag byte has already been read.
Value ReadValuePayload(ByteSource& source, std::uint8_t tag, const CodePage& codePage,
                       int nesting = 0);

// Steps over one value, its tag included, with the same checks as ReadValue but keeping
// nothing: binary and string payloads are passed over, not copied.
void SkipValue(ByteSource& source, int nesting = 0);

// The 80-bit extended float in `bytes` (little-endian) as the nearest double; values
// beyond the double range become infinities, denormals keep what a double can hold.
double ExtendedToDouble(std::span<const std::uint8_t, 10> bytes);
// A double as an 80-bit extended float (exact).
std::array<std::uint8_t, 10> DoubleToExtended(double value);

}  // namespace lanternslide::package
