/*
 * Turns a component into bytes in a buffer that only grows: signature, class name and object name,
 * then names and values of the properties, then two closing zero bytes. WriteComponentStream sets
 * that order, and WriteProperties walks the property table, calling itself for nested objects. The
 * StreamWriter methods append at the end and check no order, so a caller must write a property's
 * name right before its value. A name or value that is too long throws PackageError; the writer is
 * local to WriteComponentStream, so a throw there discards the partial stream.
 */
#include "package/stream_writer.h"

#include <array>
#include <limits>
#include <string>

#include "package/errors.h"
#include "package/stream_value.h"

namespace lanternslide::package {

namespace {

void PutTag(std::vector<std::uint8_t>& out, ValueTag tag) {
  out.push_back(static_cast<std::uint8_t>(tag));
}

// The value goes through 64 unsigned bits, so a negative one is sign-extended and its low bytes
// are its two's complement: int16 -2 gives FE FF, and 300 (0x012C) gives 2C 01. sizeof(T) sets how
// many bytes go out, so callers first cast to the width they want.
template <class T>
void PutLittleEndian(std::vector<std::uint8_t>& out, T value) {
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Lengths go out as signed 32-bit numbers, so a size above 2147483647 throws here rather than
// wrapping to a negative length.
std::int32_t CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw PackageError("A value is too large for the stream format");
  }
  return static_cast<std::int32_t>(size);
}

void WriteProperties(StreamWriter& writer, const Persistent& object, const std::string& prefix) {
  for (const PropertyInfo& p : object.Properties()) {
    // For an object property this drops everything below it. kUnlessDefault and kUnlessEmpty are
    // tested inside the cases, before the name is written, so a skipped property leaves no bytes.
    if (p.write == WriteRule::kNever) continue;
    const std::string path = prefix + std::string(p.name);
    const PropertyType& type = *p.type;
    switch (type.kind) {
      case PropertyKind::kObject:
        // The nested object gets no entry of its own, only its properties do. constObject must not
        // return null here, as the result is dereferenced at once.
        WriteProperties(writer, *p.constObject(object), path + ".");
        break;
      case PropertyKind::kInteger: {
        const std::int32_t value = p.getInt(object);
        writer.WriteShortString(path);
        // A value with an identifier is written as the identifier, which is how the form
        // library writes colours and character sets and what a reader of the file expects.
        if (const std::string_view id = IdentifierOf(type.identifiers, value); !id.empty()) {
          writer.WriteIdent(id);
        } else {
          writer.WriteInteger(value);
        }
        break;
      }
      case PropertyKind::kBoolean:
        writer.WriteShortString(path);
        writer.WriteBoolean(p.getInt(object) != 0);
        break;
      case PropertyKind::kEnumeration: {
        const std::int32_t value = p.getInt(object);
        if (p.write == WriteRule::kUnlessDefault && value == 0) break;
        // Unlike an integer, an enumeration value without an identifier has no number to fall back
        // on, so it throws.
        const std::string_view id = IdentifierOf(type.identifiers, value);
        if (id.empty()) throw PackageError("Invalid property value");
        writer.WriteShortString(path);
        writer.WriteIdent(id);
        break;
      }
      case PropertyKind::kSet: {
        const std::int32_t bits = p.getInt(object);
        std::vector<std::string_view> names;
        for (const Identifier& element : type.identifiers) {
          // An element's value is its bit number and must lie in 0 to 31: bits 5 (binary 101)
          // names the elements valued 0 and 2.
          if ((bits >> element.value) & 1) names.push_back(element.name);
        }
        writer.WriteShortString(path);
        writer.WriteSet(names);
        break;
      }
      case PropertyKind::kString: {
        const std::string text = p.getString(object);
        if (p.write == WriteRule::kUnlessEmpty && text.empty()) break;
        writer.WriteShortString(path);
        writer.WriteString(text);
        break;
      }
      case PropertyKind::kFloat:
        writer.WriteShortString(path);
        writer.WriteExtended(p.getFloat(object));
        break;
      case PropertyKind::kBinary: {
        const std::vector<std::uint8_t> bytes = p.getBinary(object);
        if (p.write == WriteRule::kUnlessEmpty && bytes.empty()) break;
        writer.WriteShortString(path);
        writer.WriteBinary(bytes);
        break;
      }
    }
  }
}

}  // namespace

void StreamWriter::WriteSignature() {
  for (char c : std::string_view("TPF0")) bytes_.push_back(static_cast<std::uint8_t>(c));
}

void StreamWriter::WriteShortString(std::string_view text) {
  // One byte holds the length, hence the limit. Empty text becomes a lone zero byte, the same byte
  // WriteEnd writes.
  if (text.size() > 255) throw PackageError("A name is longer than 255 characters");
  bytes_.push_back(static_cast<std::uint8_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void StreamWriter::WriteInteger(std::int32_t value) {
  // 127 takes one byte after the tag (7F), 128 takes two (80 00) and 32768 takes four.
  if (value >= -128 && value <= 127) {
    PutTag(bytes_, ValueTag::kInt8);
    PutLittleEndian(bytes_, static_cast<std::int8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    PutTag(bytes_, ValueTag::kInt16);
    PutLittleEndian(bytes_, static_cast<std::int16_t>(value));
  } else {
    PutTag(bytes_, ValueTag::kInt32);
    PutLittleEndian(bytes_, value);
  }
}

void StreamWriter::WriteString(std::string_view text) {
  if (text.size() <= 255) {
    PutTag(bytes_, ValueTag::kString);
    WriteShortString(text);
  } else {
    PutTag(bytes_, ValueTag::kLString);
    PutLittleEndian(bytes_, CheckedLength(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
}

void StreamWriter::WriteIdent(std::string_view name) {
  PutTag(bytes_, ValueTag::kIdent);
  WriteShortString(name);
}

void StreamWriter::WriteBoolean(bool value) {
  PutTag(bytes_, value ? ValueTag::kTrue : ValueTag::kFalse);
}

void StreamWriter::WriteBinary(std::span<const std::uint8_t> bytes) {
  PutTag(bytes_, ValueTag::kBinary);
  PutLittleEndian(bytes_, CheckedLength(bytes.size()));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void StreamWriter::WriteSet(std::span<const std::string_view> names) {
  PutTag(bytes_, ValueTag::kSet);
  for (std::string_view name : names) {
    // An empty name would be a zero byte, which ends the set, so the names after it would be
    // misread.
    if (name.empty()) throw PackageError("A set element has no name");
    WriteShortString(name);
  }
  bytes_.push_back(0);
}

void StreamWriter::WriteExtended(double value) {
  PutTag(bytes_, ValueTag::kExtended);
  const std::array<std::uint8_t, 10> b = DoubleToExtended(value);
  bytes_.insert(bytes_.end(), b.begin(), b.end());
}

void StreamWriter::WriteEnd() { bytes_.push_back(0); }

void StreamWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> WriteComponentStream(const Component& object) {
  StreamWriter writer;
  writer.WriteSignature();
  writer.WriteShortString(object.ClassName());
  writer.WriteShortString(object.Name());
  WriteProperties(writer, object, "");
  writer.WriteEnd();  // end of properties
  writer.WriteEnd();  // end of children
  return writer.TakeBytes();
}

}  // namespace lanternslide::package
