#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lanternslide::tools {

// Writes indented JSON. Strings must be UTF-8; they are escaped as JSON requires.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);
  void String(std::string_view utf8);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();

 private:
  void BeforeValue();
  void WriteQuoted(std::string_view utf8);
  void NewLine();

  std::ostream& out_;
  struct Level {
    bool isObject;
    bool empty = true;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace lanternslide::tools
