#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lanternslide::package {

class Persistent;

// How a property's value travels in a component stream.
enum class PropertyKind {
  kInteger,      // signed 32-bit; tags 2..4, and 7 when the type has an identifier table
  kBoolean,      // tags 8, 9, or 7 with "False"/"True"
  kEnumeration,  // tag 7 with one of the type's names
  kSet,          // tag 11; held as a bit mask
  kString,       // tags 6, 12, 18, 20; held as code-page text
  kFloat,        // tag 5 or an integer tag
  kObject,       // reached through a dotted path such as "TextFont.Color"
  kBinary,       // tag 10, handed to the owning object as bytes ("Picture.Data")
};

// One name of an identifier table, enumeration or set, with its value (for a set: the bit).
struct Identifier {
  std::string_view name;
  std::int32_t value;
};

// The type of a published property.
struct PropertyType {
  std::string_view name;
  PropertyKind kind;
  // Integer: the identifiers accepted instead of a number (may be empty); enumeration and
  // Boolean: the element names with their ordinals; set: the element names with their bits.
  std::span<const Identifier> identifiers;
  // The stored value keeps only its low byte (character sets).
  bool lowByte = false;
};

// When the stream writer emits a property.
enum class WriteRule {
  kAlways,
  kUnlessEmpty,    // strings: only when not empty
  kUnlessDefault,  // enumerations: only when not the first element (ordinal 0)
  kNever,          // accepted when read, never written
};

// One published property: its name, type and accessors. Only the accessors matching the
// type's kind are set; the stream reader and writer use nothing else.
struct PropertyInfo {
  std::string_view name;
  const PropertyType* type = nullptr;
  WriteRule write = WriteRule::kAlways;
  std::int32_t (*getInt)(const Persistent&) = nullptr;
  void (*setInt)(Persistent&, std::int32_t) = nullptr;
  std::string (*getString)(const Persistent&) = nullptr;
  void (*setString)(Persistent&, std::string) = nullptr;
  double (*getFloat)(const Persistent&) = nullptr;
  void (*setFloat)(Persistent&, double) = nullptr;
  Persistent* (*object)(Persistent&) = nullptr;
  const Persistent* (*constObject)(const Persistent&) = nullptr;
  std::vector<std::uint8_t> (*getBinary)(const Persistent&) = nullptr;
  // Takes the bytes over: a picture keeps its file without another copy of it.
  void (*setBinary)(Persistent&, std::vector<std::uint8_t>&&) = nullptr;
};

// An object whose published properties can be read from and written to a component stream.
class Persistent {
 public:
  virtual ~Persistent() = default;
  // The class name as streams spell it, e.g. "TSSFileLocations".
  virtual std::string_view ClassName() const = 0;
  // The published properties in the order the stream writer emits them.
  virtual std::span<const PropertyInfo> Properties() const = 0;

 protected:
  Persistent() = default;
  Persistent(const Persistent&) = default;
  Persistent& operator=(const Persistent&) = default;
};

// A persistent object with a name: the kind of object a component stream creates.
class Component : public Persistent {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

// Finds a published property by name, ignoring ASCII letter case; nullptr when there is none.
const PropertyInfo* FindProperty(const Persistent& object, std::string_view name);

// Colours ($00BBGGRR, or $80000000 + a system colour index, $1FFFFFFF none, $20000000 default).
using TColor = std::int32_t;

inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
inline constexpr std::int32_t ANSI_CHARSET = 0;
inline constexpr std::int32_t DEFAULT_CHARSET = 1;

// The identifier tables of the stream format: the 49 colour identifiers, the 18 character
// sets, the font styles (bits 0..3), the font pitches (0..2) and the Booleans.
std::span<const Identifier> ColorIdentifiers();
std::span<const Identifier> CharsetIdentifiers();
std::span<const Identifier> FontStyleElements();
std::span<const Identifier> FontPitchElements();
std::span<const Identifier> BooleanElements();

// The shared property types.
extern const PropertyType kIntegerType;    // "Integer"
extern const PropertyType kColorType;      // "TColor", with the colour identifiers
extern const PropertyType kCharsetType;    // "TFontCharset", with the character sets, low byte
extern const PropertyType kBooleanType;    // "Boolean"
extern const PropertyType kPitchType;      // "TFontPitch"
extern const PropertyType kFontStyleType;  // "TFontStyles"
extern const PropertyType kStringType;     // "string"
extern const PropertyType kFloatType;      // "Double"
extern const PropertyType kObjectType;     // "TPersistent"
extern const PropertyType kBinaryType;     // binary data

// The value of an identifier in a table (ASCII letter case ignored); false when absent.
bool LookUpIdentifier(std::span<const Identifier> table, std::string_view name,
                      std::int32_t& value);
// The first identifier of a table with this value, or empty when none has it.
std::string_view IdentifierOf(std::span<const Identifier> table, std::int32_t value);

// Helpers that build property rows over public data members, so that a class's table reads
// as one row per property.
namespace detail {
template <class C, class T>
C ClassOf(T C::*);
}  // namespace detail

template <auto Member>
constexpr PropertyInfo IntegerProperty(std::string_view name, const PropertyType& type,
                                       WriteRule rule = WriteRule::kAlways) {
  using C = decltype(detail::ClassOf(Member));
  PropertyInfo p{name, &type, rule};
  p.getInt = [](const Persistent& o) {
    return static_cast<std::int32_t>(static_cast<const C&>(o).*Member);
  };
  p.setInt = [](Persistent& o, std::int32_t v) {
    using T = std::remove_reference_t<decltype(static_cast<C&>(o).*Member)>;
    static_cast<C&>(o).*Member = static_cast<T>(v);
  };
  return p;
}

template <auto Member>
constexpr PropertyInfo StringProperty(std::string_view name,
                                      WriteRule rule = WriteRule::kUnlessEmpty) {
  using C = decltype(detail::ClassOf(Member));
  PropertyInfo p{name, &kStringType, rule};
  p.getString = [](const Persistent& o) { return static_cast<const C&>(o).*Member; };
  p.setString = [](Persistent& o, std::string v) { static_cast<C&>(o).*Member = std::move(v); };
  return p;
}

template <auto Member>
constexpr PropertyInfo FloatProperty(std::string_view name) {
  using C = decltype(detail::ClassOf(Member));
  PropertyInfo p{name, &kFloatType, WriteRule::kAlways};
  p.getFloat = [](const Persistent& o) {
    return static_cast<double>(static_cast<const C&>(o).*Member);
  };
  p.setFloat = [](Persistent& o, double v) { static_cast<C&>(o).*Member = v; };
  return p;
}

template <auto Member>
constexpr PropertyInfo ObjectProperty(std::string_view name) {
  using C = decltype(detail::ClassOf(Member));
  PropertyInfo p{name, &kObjectType, WriteRule::kAlways};
  p.object = [](Persistent& o) -> Persistent* { return &(static_cast<C&>(o).*Member); };
  p.constObject = [](const Persistent& o) -> const Persistent* {
    return &(static_cast<const C&>(o).*Member);
  };
  return p;
}

}  // namespace lanternslide::package
