#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "package/persistent.h"

namespace lanternslide::package {

// Appends the encodings of the component stream format to a byte buffer.
class StreamWriter {
 public:
  // The signature "TPF0".
  void WriteSignature();
  // A length byte and the text; throws PackageError when the text is longer than 255 bytes.
  void WriteShortString(std::string_view text);
  // An integer with the smallest tag that holds it (2, 3 or 4).
  void WriteInteger(std::int32_t value);
  // Code-page text with tag 6 when it has at most 255 bytes, else tag 12.
  void WriteString(std::string_view text);
  // An identifier, tag 7.
  void WriteIdent(std::string_view name);
  // Tag 8 or 9.
  void WriteBoolean(bool value);
  // Tag 10, a 32-bit length and the bytes.
  void WriteBinary(std::span<const std::uint8_t> bytes);
  // Tag 11, the element names and an empty name.
  void WriteSet(std::span<const std::string_view> names);
  // Tag 5, an 80-bit extended float.
  void WriteExtended(double value);
  // A zero byte: the end of the properties, of the children, or of a list.
  void WriteEnd();
  // Raw bytes.
  void WriteBytes(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Writes one object as a whole component stream: the signature, its class name, its name
// (empty for show records), its published properties in table order as their write rules
// allow (object-valued properties as dotted paths such as "TextFont.Color"), and the two end
// markers. Integer properties whose type has identifiers are written as the identifier when
// the value has one (colours such as clWindowText, character sets such as DEFAULT_CHARSET).
std::vector<std::uint8_t> WriteComponentStream(const Component& object);

}  // namespace lanternslide::package
