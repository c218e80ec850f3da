/*
 * Fills one component from a tagged binary stream: a signature, an optional prefix, the class and
 * object names, properties up to a zero byte, then children up to another. One entry point creates
 * the object through a class registry, the other fills a target the caller owns; both leave the
 * rest to the same Reader. A property's path is resolved on the object, its value is checked
 * against the declared kind, and then its setter is called. Children are read merely to get past
 * them. Every step moves the one shared source forward, so the calls must follow the order of the
 * stream.
 */
#include "package/component_stream.h"

#include <array>

#include "base/ascii.h"
#include "package/errors.h"
#include "package/picture.h"
#include "package/settings.h"
#include "package/stream_value.h"

namespace lanternslide::package {

namespace {

constexpr std::array<std::uint8_t, 4> kSignature = {'T', 'P', 'F', '0'};

// Looks at the next byte by reading it and seeking back. At the end of the data it throws, so a
// missing end marker stops the loops that wait for a zero byte with an error.
std::uint8_t PeekByte(ByteSource& source) {
  const std::int64_t position = source.Position();
  const std::uint8_t b = source.ReadByte();
  source.Seek(position);
  return b;
}

bool IsIntegerTag(std::uint8_t tag) {
  return tag == static_cast<std::uint8_t>(ValueTag::kInt8) ||
         tag == static_cast<std::uint8_t>(ValueTag::kInt16) ||
         tag == static_cast<std::uint8_t>(ValueTag::kInt32);
}

// Which tags a property of each kind accepts; every other tag is "Invalid property value".
bool Accepts(const PropertyType& type, std::uint8_t tag) {
  const auto t = static_cast<ValueTag>(tag);
  switch (type.kind) {
    case PropertyKind::kInteger:
      // An identifier can stand for an integer only when the type lists names to look it up in.
      return IsIntegerTag(tag) || (t == ValueTag::kIdent && !type.identifiers.empty());
    case PropertyKind::kBoolean:
    case PropertyKind::kEnumeration:
      return t == ValueTag::kIdent || t == ValueTag::kFalse || t == ValueTag::kTrue;
    case PropertyKind::kSet:
      return t == ValueTag::kSet;
    case PropertyKind::kString:
      return t == ValueTag::kString || t == ValueTag::kLString || t == ValueTag::kWString ||
             t == ValueTag::kUtf8String;
    case PropertyKind::kFloat:
      return t == ValueTag::kExtended || IsIntegerTag(tag);
    case PropertyKind::kBinary:
      return t == ValueTag::kBinary;
    case PropertyKind::kObject:
      // An object property has no value of its own here; its members are set through dotted paths.
      return false;
  }
  return false;
}

// Reads one value by the property's type and stores it in `object`.
void ReadTypedValue(ByteSource& source, const CodePage& codePage, Persistent& object,
                    const PropertyInfo& property) {
  const PropertyType& type = *property.type;
  const std::uint8_t tag = source.ReadByte();
  // The tag is checked before the payload is read, so a value of the wrong kind never reaches a
  // setter.
  if (tag > kHighestValueTag || !Accepts(type, tag)) throw PackageError(kInvalidPropertyValue);
  Value value = ReadValuePayload(source, tag, codePage);
  switch (type.kind) {
    case PropertyKind::kInteger:
    case PropertyKind::kBoolean:
    case PropertyKind::kEnumeration: {
      // For an identifier this number is replaced by the one LookUpIdentifier finds; for the other
      // tags it stands as read.
      std::int32_t number = static_cast<std::int32_t>(value.integer);
      if (value.tag == ValueTag::kIdent &&
          !LookUpIdentifier(type.identifiers, value.text, number)) {
        throw PackageError(kInvalidPropertyValue);
      }
      // Keeps the number within 0 to 255: 256 becomes 0 and -1 becomes 255.
      if (type.lowByte) number &= 0xFF;
      property.setInt(object, number);
      break;
    }
    case PropertyKind::kSet: {
      // Names the element type lacks are passed over, as the format allows.
      std::int32_t bits = 0;
      // Each known name sets the bit of its number: names numbered 0 and 2 give 1 | 4 = 5. An
      // empty set stores 0.
      for (const std::string& name : value.names) {
        std::int32_t bit = 0;
        if (LookUpIdentifier(type.identifiers, name, bit)) bits |= 1 << bit;
      }
      property.setInt(object, bits);
      break;
    }
    case PropertyKind::kString:
      property.setString(object, value.text);
      break;
    case PropertyKind::kFloat:
      property.setFloat(object, value.tag == ValueTag::kExtended
                                    ? value.real
                                    : static_cast<double>(value.integer));
      break;
    case PropertyKind::kBinary:
      property.setBinary(object, std::move(value.bytes));
      break;
    case PropertyKind::kObject:
      break;
  }
}

// Reads the parts of a stream in sequence: signature, prefix, then body, with the two names read
// by the caller between prefix and body. It holds references, so the source and the code page must
// outlive it.
class Reader {
 public:
  Reader(ByteSource& source, const CodePage& codePage) : source_(source), codePage_(codePage) {}

  void ReadSignature() {
    std::array<std::uint8_t, 4> signature{};
    source_.ReadExactly(signature);
    if (signature != kSignature) throw PackageError(kInvalidStreamFormat);
  }

  // The optional prefix byte; with the child-position flag an integer follows. On the
  // records of a show the prefix has no effect.
  void ReadPrefix() {
    // A byte below 0xF0 already belongs to the class name that follows, so it must stay unread.
    if (PeekByte(source_) < 0xF0) return;
    const std::uint8_t prefix = source_.ReadByte();
    if ((prefix & 0x02) != 0) {
      const std::uint8_t tag = source_.ReadByte();
      if (!IsIntegerTag(tag)) throw PackageError(kInvalidPropertyValue);
      ReadValuePayload(source_, tag, codePage_);
    }
  }

  // Properties, their end marker, the children and theirs.
  void ReadBody(Component& object) {
    while (PeekByte(source_) != 0) ReadProperty(object);
    // The loop has only looked at the zero that ends the properties; it must be consumed before
    // the children are read.
    source_.ReadByte();
    while (PeekByte(source_) != 0) SkipChild(1);
    source_.ReadByte();
  }

 private:
  // Reads one property record, reporting any failure with the object and the path.
  void ReadProperty(Component& object) {
    // Declared outside the try block so that the handler can name the property; it is still empty
    // if reading the path itself failed.
    std::string path;
    try {
      path = ReadShortString(source_);
      Persistent* current = &object;
      std::string_view rest = path;
      // Each part before a dot must name an object property, whose object becomes the next one to
      // search. For "A.B", A is resolved on the component, then B is looked up on the object A
      // gives. An unknown A is an error, whereas an unknown last name is skipped.
      for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        const PropertyInfo* step = FindProperty(*current, rest.substr(0, dot));
        if (step == nullptr || step->type->kind != PropertyKind::kObject ||
            step->object == nullptr || step->object(*current) == nullptr) {
          throw PackageError(kInvalidPropertyPath);
        }
        current = step->object(*current);
        rest.remove_prefix(dot + 1);
      }
      const PropertyInfo* property = FindProperty(*current, rest);
      if (property == nullptr) {
        // A property this object does not publish: its value is stepped over.
        SkipValue(source_);
        return;
      }
      ReadTypedValue(source_, codePage_, *current, *property);
    } catch (const std::exception& e) {
      throw PropertyReadError(ObjectLabel(object), path, e.what());
    }
  }

  // A nested object: read with every check of the format, then discarded.
  void SkipChild(int depth) {
    // Limits the recursion: ReadBody starts at depth 1, each nested level adds one, and a depth
    // equal to the limit still passes.
    if (depth > kMaxValueNesting) throw PackageError(kNestingTooDeep);
    ReadPrefix();
    const std::string className = ReadShortString(source_);
    const std::string objectName = ReadShortString(source_);
    const std::string label = objectName.empty() ? className : objectName;
    while (PeekByte(source_) != 0) {
      std::string path;
      try {
        path = ReadShortString(source_);
        SkipValue(source_);
      } catch (const std::exception& e) {
        // Grandchildren are read outside this try block, so a failure in one of their properties
        // carries their own label, not this one's.
        throw PropertyReadError(label, path, e.what());
      }
    }
    source_.ReadByte();
    while (PeekByte(source_) != 0) SkipChild(depth + 1);
    source_.ReadByte();
  }

  static std::string ObjectLabel(const Component& object) {
    return object.Name().empty() ? std::string(object.ClassName()) : object.Name();
  }

  ByteSource& source_;
  const CodePage& codePage_;
};

}  // namespace

// Names are matched without regard to ASCII case; registering a name again replaces its factory
// and keeps the first spelling.
void ClassRegistry::Register(std::string_view className, ComponentFactory factory) {
  for (Entry& e : entries_) {
    if (base::SameTextAscii(e.name, className)) {
      e.factory = factory;
      return;
    }
  }
  entries_.push_back({std::string(className), factory});
}

ComponentFactory ClassRegistry::Find(std::string_view className) const {
  for (const Entry& e : entries_) {
    if (base::SameTextAscii(e.name, className)) return e.factory;
  }
  return nullptr;
}

const ClassRegistry& StandardClasses() {
  static const ClassRegistry registry = [] {
    ClassRegistry r;
    r.Register("TSSFileLocations",
               []() -> std::unique_ptr<Component> { return std::make_unique<TSSFileLocations>(); });
    r.Register("TImage", []() -> std::unique_ptr<Component> { return std::make_unique<TImage>(); });
    return r;
  }();
  return registry;
}

std::unique_ptr<Component> ReadComponentStream(ByteSource& source, const ClassRegistry& registry,
                                               const CodePage& codePage) {
  Reader reader(source, codePage);
  reader.ReadSignature();
  reader.ReadPrefix();
  const std::string className = ReadShortString(source);
  std::string objectName = ReadShortString(source);
  const ComponentFactory factory = registry.Find(className);
  if (factory == nullptr) throw PackageError("Class " + className + " not found");
  // The new object is released by unique_ptr if any later step fails.
  std::unique_ptr<Component> object = factory();
  // The name is set before the body is read, so that property errors can be reported under it.
  object->SetName(std::move(objectName));
  reader.ReadBody(*object);
  return object;
}

Component& ReadComponentStream(ByteSource& source, Component& target, const CodePage& codePage) {
  Reader reader(source, codePage);
  reader.ReadSignature();
  reader.ReadPrefix();
  ReadShortString(source);  // the class name is not compared with the target's class
  // The target is changed in place: if a later property fails, the new name and the properties
  // already read remain.
  target.SetName(ReadShortString(source));
  reader.ReadBody(target);
  return target;
}

}  // namespace lanternslide::package
