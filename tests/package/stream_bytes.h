#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace lanternslide::package::testing {

// Builds component-stream bytes by hand, so that tests state the exact layout they feed to
// the reader rather than relying on the writer under test.
class StreamBytes {
 public:
  StreamBytes& Raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  StreamBytes& Raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  StreamBytes& Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  StreamBytes& U8(std::uint8_t v) { return Raw({v}); }
  StreamBytes& I16(std::int16_t v) { return Le(static_cast<std::uint16_t>(v), 2); }
  StreamBytes& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
  StreamBytes& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
  StreamBytes& Short(std::string_view text) {
    U8(static_cast<std::uint8_t>(text.size()));
    return Text(text);
  }
  // "TPF0", the class name and the object name.
  StreamBytes& Header(std::string_view className, std::string_view objectName = "") {
    Text("TPF0");
    Short(className);
    return Short(objectName);
  }
  // A property record's name.
  StreamBytes& Prop(std::string_view name) { return Short(name); }
  StreamBytes& Int8(std::int8_t v) { return U8(2).U8(static_cast<std::uint8_t>(v)); }
  StreamBytes& Int16(std::int16_t v) { return U8(3).I16(v); }
  StreamBytes& Int32(std::int32_t v) { return U8(4).I32(v); }
  StreamBytes& Str(std::string_view text) { return U8(6).Short(text); }
  StreamBytes& Ident(std::string_view name) { return U8(7).Short(name); }
  StreamBytes& False() { return U8(8); }
  StreamBytes& True() { return U8(9); }
  StreamBytes& Binary(std::span<const std::uint8_t> bytes) {
    U8(10).I32(static_cast<std::int32_t>(bytes.size()));
    return Raw(bytes);
  }
  StreamBytes& Set(std::initializer_list<std::string_view> names) {
    U8(11);
    for (std::string_view n : names) Short(n);
    return U8(0);
  }
  StreamBytes& End() { return U8(0); }
  // The end of the properties and of the children.
  StreamBytes& EndObject() { return U8(0).U8(0); }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }

 private:
  StreamBytes& Le(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// A picture payload: kind name, 32-bit size and file bytes.
inline std::vector<std::uint8_t> Payload(std::string_view kind,
                                         std::span<const std::uint8_t> file) {
  StreamBytes b;
  b.Short(kind).I32(static_cast<std::int32_t>(file.size())).Raw(file);
  return b.Bytes();
}

}  // namespace lanternslide::package::testing
