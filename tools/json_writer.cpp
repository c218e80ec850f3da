/*
 * Streams indented JSON straight to the output, with a stack of open levels that decides commas
 * and line breaks. Values and keys pass through one separator step before they are written. Calls
 * must nest properly: an End call needs an open level, and a key must be followed by its value.
 */
#include "json_writer.h"

#include <cstdio>

namespace lanternslide::tools {

void JsonWriter::NewLine() { out_ << '\n' << std::string(levels_.size() * 2, ' '); }

void JsonWriter::BeforeValue() {
  // Key() already wrote the comma and line break for this pair, so its value stays on the same
  // line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!levels_.empty()) {
    if (!levels_.back().empty) out_ << ',';
    levels_.back().empty = false;
    NewLine();
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ << '{';
  levels_.push_back({true});
}

void JsonWriter::EndObject() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  // The level is popped first, so the bracket lines up with its opening line; an empty object
  // stays "{}".
  if (!empty) NewLine();
  out_ << '}';
  if (levels_.empty()) out_ << '\n';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  levels_.push_back({false});
}

void JsonWriter::EndArray() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) NewLine();
  out_ << ']';
  if (levels_.empty()) out_ << '\n';
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  WriteQuoted(key);
  out_ << ": ";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  WriteQuoted(utf8);
}

void JsonWriter::WriteQuoted(std::string_view utf8) {
  out_ << '"';
  for (const char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly pass the
    // control-character test below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out_ << "\\\"";
        break;
      case '\\':
        out_ << "\\\\";
        break;
      case '\n':
        out_ << "\\n";
        break;
      case '\r':
        out_ << "\\r";
        break;
      case '\t':
        out_ << "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out_ << escaped;
        } else {
          out_ << c;
        }
    }
  }
  out_ << '"';
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ << value;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_ << "null";
}

}  // namespace lanternslide::tools
