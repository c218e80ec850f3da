/*
 * Decodes tagged values from a byte source into Value trees, steps over them without keeping them,
 * and converts 80-bit floats to and from doubles. ReadValue takes the tag byte and hands it to
 * ReadValuePayload, which recurses through ReadValue for lists and through ReadCollectionItem for
 * collections. SkipValue walks the same layout with its own switch, so a change to the format has
 * to be made in both. The source's position is the shared state: a successful read or skip leaves
 * it just past the value, and nothing here moves it back after a throw.
 */
#include "package/stream_value.h"

#include <cmath>
#include <cstring>

#include "package/errors.h"

namespace lanternslide::package {

namespace {

// Assembles the bytes by shifting, so the result does not depend on the host's byte order. The
// final cast restores the sign: FE FF read as int16 gives 0xFFFE, which becomes -2.
template <class T>
T ReadLittleEndian(ByteSource& source) {
  std::uint8_t b[sizeof(T)];
  source.ReadExactly(b);
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{b[i]} << (8 * i);
  return static_cast<T>(v);
}

// A 32-bit length field, checked against the bytes that remain before anything is allocated:
// a stream cannot describe more data than it holds.
std::size_t ReadLength(ByteSource& source, std::int64_t unitSize) {
  const auto length = ReadLittleEndian<std::int32_t>(source);
  // The product is computed in 64 bits, so the largest 32-bit length times 2 cannot overflow.
  if (length < 0 || length * unitSize > source.Remaining()) {
    throw PackageError(kStreamReadError);
  }
  return static_cast<std::size_t>(length);
}

std::string ReadText(ByteSource& source, std::size_t length) {
  std::string text(length, '\0');
  source.ReadExactly({reinterpret_cast<std::uint8_t*>(text.data()), length});
  return text;
}

// The byte looked at must stay in the stream: when it is not the 0 end marker, it is the tag of
// the next value or the length byte of the next name, which the following read consumes.
std::uint8_t PeekByte(ByteSource& source) {
  const std::int64_t position = source.Position();
  const std::uint8_t b = source.ReadByte();
  source.Seek(position);
  return b;
}

// The outermost value has nesting 0, so containers at levels 0 to 63 pass and one at level 64
// throws.
void CheckNesting(int nesting) {
  if (nesting >= kMaxValueNesting) throw PackageError(kNestingTooDeep);
}

// An item is an optional integer value as index, a list tag, then name and value pairs up to a 0
// byte. The item takes a nesting level of its own, so its values lie two levels below the
// collection: collections nested directly in each other sit at levels 0, 2, 4 and so on, and the
// 33rd, at level 64, is refused.
CollectionItem ReadCollectionItem(ByteSource& source, const CodePage& codePage, int nesting) {
  CollectionItem item;
  std::uint8_t tag = source.ReadByte();
  if (tag == static_cast<std::uint8_t>(ValueTag::kInt8) ||
      tag == static_cast<std::uint8_t>(ValueTag::kInt16) ||
      tag == static_cast<std::uint8_t>(ValueTag::kInt32)) {
    item.index = static_cast<std::int32_t>(ReadValuePayload(source, tag, codePage).integer);
    tag = source.ReadByte();
  }
  if (tag != static_cast<std::uint8_t>(ValueTag::kList)) throw PackageError(kInvalidPropertyValue);
  // A property starts with its name's length byte, so an empty name cannot occur here: its 0 is
  // the end of the item.
  while (PeekByte(source) != 0) {
    PropertyValue property;
    property.name = ReadShortString(source);
    property.value = ReadValue(source, codePage, nesting + 1);
    item.properties.push_back(std::move(property));
  }
  source.ReadByte();
  return item;
}

}  // namespace

// The length needs no check before allocating, since one byte limits it to 255.
std::string ReadShortString(ByteSource& source) {
  const std::uint8_t length = source.ReadByte();
  return ReadText(source, length);
}

Value ReadValue(ByteSource& source, const CodePage& codePage, int nesting) {
  const std::uint8_t tag = source.ReadByte();
  return ReadValuePayload(source, tag, codePage, nesting);
}

Value ReadValuePayload(ByteSource& source, std::uint8_t tag, const CodePage& codePage,
                       int nesting) {
  // Checked before the cast, so that the switch below, which has no default, meets only tags it
  // handles.
  if (tag > kHighestValueTag) throw PackageError(kInvalidPropertyValue);
  Value v;
  v.tag = static_cast<ValueTag>(tag);
  switch (v.tag) {
    case ValueTag::kNull:
    case ValueTag::kNil:
      break;
    case ValueTag::kFalse:
    case ValueTag::kTrue:
      v.integer = v.tag == ValueTag::kTrue ? 1 : 0;
      break;
    case ValueTag::kList:
      CheckNesting(nesting);
      while (PeekByte(source) != 0) v.items.push_back(ReadValue(source, codePage, nesting + 1));
      // The loop only peeked at the end marker; without this read the next value would start on it
      // and come out as a null.
      source.ReadByte();
      break;
    case ValueTag::kInt8:
      v.integer = ReadLittleEndian<std::int8_t>(source);
      break;
    case ValueTag::kInt16:
      v.integer = ReadLittleEndian<std::int16_t>(source);
      break;
    case ValueTag::kInt32:
      v.integer = ReadLittleEndian<std::int32_t>(source);
      break;
    case ValueTag::kInt64:
      v.integer = ReadLittleEndian<std::int64_t>(source);
      break;
    case ValueTag::kExtended: {
      std::array<std::uint8_t, 10> b{};
      source.ReadExactly(b);
      v.real = ExtendedToDouble(b);
      break;
    }
    case ValueTag::kSingle: {
      const auto bits = ReadLittleEndian<std::uint32_t>(source);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      v.real = f;
      break;
    }
    case ValueTag::kDate: {
      const auto bits = ReadLittleEndian<std::uint64_t>(source);
      std::memcpy(&v.real, &bits, sizeof v.real);
      break;
    }
    case ValueTag::kCurrency:
      // The raw amount stays exact in `integer`, while `real` is rounded to a double: raw 15000
      // gives 1.5.
      v.integer = ReadLittleEndian<std::int64_t>(source);
      v.real = static_cast<double>(v.integer) / 10000.0;
      break;
    case ValueTag::kString:
    case ValueTag::kIdent:
      v.text = ReadShortString(source);
      break;
    case ValueTag::kLString:
      v.text = ReadText(source, ReadLength(source, 1));
      break;
    case ValueTag::kUtf8String:
      // The length counts the UTF-8 bytes in the stream, so the converted text may have another
      // length.
      v.text = codePage.FromUtf8(ReadText(source, ReadLength(source, 1)));
      break;
    case ValueTag::kWString: {
      // The field counts 16-bit units, not bytes: a count of 3 needs 6 remaining bytes. A
      // surrogate pair counts as two.
      const std::size_t count = ReadLength(source, 2);
      std::vector<std::uint8_t> raw(count * 2);
      source.ReadExactly(raw);
      std::vector<char16_t> units(count);
      for (std::size_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
      }
      v.text = codePage.FromUtf16(units);
      break;
    }
    case ValueTag::kBinary:
      v.bytes.resize(ReadLength(source, 1));
      source.ReadExactly(v.bytes);
      break;
    case ValueTag::kSet:
      // Reading the empty name consumes the terminator, so a set needs no extra ReadByte after the
      // loop as lists do.
      for (std::string name = ReadShortString(source); !name.empty();
           name = ReadShortString(source)) {
        v.names.push_back(std::move(name));
      }
      break;
    case ValueTag::kCollection:
      CheckNesting(nesting);
      while (PeekByte(source) != 0) {
        v.collection.push_back(ReadCollectionItem(source, codePage, nesting + 1));
      }
      source.ReadByte();
      break;
  }
  return v;
}

// Must advance by exactly as many bytes as ReadValue would, or whatever is read next starts in the
// wrong place.
void SkipValue(ByteSource& source, int nesting) {
  const std::uint8_t tag = source.ReadByte();
  if (tag > kHighestValueTag) throw PackageError(kInvalidPropertyValue);
  const auto skipBytes = [&source](std::int64_t count) {
    // Passing over bytes still needs them to exist, as reading them would.
    if (count > source.Remaining()) throw PackageError(kStreamReadError);
    source.Seek(source.Position() + count);
  };
  switch (static_cast<ValueTag>(tag)) {
    case ValueTag::kNull:
    case ValueTag::kNil:
    case ValueTag::kFalse:
    case ValueTag::kTrue:
      break;
    case ValueTag::kList:
      CheckNesting(nesting);
      while (PeekByte(source) != 0) SkipValue(source, nesting + 1);
      source.ReadByte();
      break;
    case ValueTag::kInt8:
      skipBytes(1);
      break;
    case ValueTag::kInt16:
      skipBytes(2);
      break;
    case ValueTag::kInt32:
    case ValueTag::kSingle:
      skipBytes(4);
      break;
    case ValueTag::kInt64:
    case ValueTag::kDate:
    case ValueTag::kCurrency:
      skipBytes(8);
      break;
    case ValueTag::kExtended:
      skipBytes(10);
      break;
    case ValueTag::kString:
    case ValueTag::kIdent:
      // The length byte is read as the argument, before skipBytes looks at the position, so the
      // skip counts from the first text byte.
      skipBytes(source.ReadByte());
      break;
    case ValueTag::kLString:
    case ValueTag::kUtf8String:
    case ValueTag::kBinary:
      skipBytes(static_cast<std::int64_t>(ReadLength(source, 1)));
      break;
    case ValueTag::kWString:
      skipBytes(2 * static_cast<std::int64_t>(ReadLength(source, 2)));
      break;
    case ValueTag::kSet:
      for (std::uint8_t length = source.ReadByte(); length != 0; length = source.ReadByte()) {
        skipBytes(length);
      }
      break;
    case ValueTag::kCollection:
      CheckNesting(nesting);
      while (PeekByte(source) != 0) {
        std::uint8_t itemTag = source.ReadByte();
        // Tags 2 to 4 are the integer tags that may hold an item's index, with payloads of 1, 2
        // and 4 bytes.
        if (itemTag >= 2 && itemTag <= 4) {
          skipBytes(itemTag == 2 ? 1 : itemTag == 3 ? 2 : 4);
          itemTag = source.ReadByte();
        }
        if (itemTag != static_cast<std::uint8_t>(ValueTag::kList)) {
          throw PackageError(kInvalidPropertyValue);
        }
        while (PeekByte(source) != 0) {
          skipBytes(source.ReadByte());
          // Two levels down, as ReadValuePayload and ReadCollectionItem add one each, so both
          // paths refuse the same depth.
          SkipValue(source, nesting + 2);
        }
        // Ends the item; the read after the outer loop ends the collection, so a collection with
        // items closes with two 0 bytes.
        source.ReadByte();
      }
      source.ReadByte();
      break;
  }
}

double ExtendedToDouble(std::span<const std::uint8_t, 10> bytes) {
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i)
    mantissa |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << (8 * i);
  const unsigned signExponent = bytes[8] | (bytes[9] << 8);
  const bool negative = (signExponent & 0x8000) != 0;
  const int exponent = static_cast<int>(signExponent & 0x7FFF);
  double value;
  if (exponent == 0x7FFF) {
    // The shift drops the integer bit, so infinity is recognised by its zero fraction whether or
    // not that bit is set.
    value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  } else {
    // The mantissa carries its integer bit explicitly: value = mantissa * 2^(e - 16383 - 63).
    value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  // Negating at the end also keeps the sign of zero and of infinity.
  return negative ? -value : value;
}

std::array<std::uint8_t, 10> DoubleToExtended(double value) {
  std::array<std::uint8_t, 10> out{};
  // signbit, unlike a comparison with 0, also catches negative zero, which then leaves with only
  // the sign bit set.
  unsigned signExponent = std::signbit(value) ? 0x8000u : 0u;
  std::uint64_t mantissa = 0;
  if (std::isnan(value)) {
    signExponent |= 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    signExponent |= 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    // A fraction in [0.5, 1) times 2^64 always sets the top bit, the explicit integer bit, and
    // still fits 64 bits.
    mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    // frexp's fraction is half the 1.x form, hence the -1: 1.0 splits into 0.5 and exponent 1,
    // which stores 16383. Even the smallest subnormal double gets a positive exponent here, 15309.
    signExponent |= static_cast<unsigned>(exponent - 1 + 16383);
  }
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  out[8] = static_cast<std::uint8_t>(signExponent);
  out[9] = static_cast<std::uint8_t>(signExponent >> 8);
  return out;
}

}  // namespace lanternslide::package
