/*
 * Holds the constant tables and the lookups that connect property names, identifier names and
 * numbers. A class's PropertyInfo rows point at the PropertyType objects defined here, and those
 * in turn view the identifier tables. FindProperty picks a row by name; from its type's
 * identifiers, LookUpIdentifier turns a name into a number and IdentifierOf turns a number back
 * into a name. Nothing here changes after start-up, so the functions need no order of calls.
 */
#include "package/persistent.h"

#include <array>

#include "base/ascii.h"

namespace lanternslide::package {

namespace {

// Red sits in the low byte, so clRed is 0x0000FF and clBlue 0xFF0000. Values with the top bit set
// are written unsigned and cast, because braces reject a constant that does not fit a signed
// 32-bit integer.
constexpr Identifier kColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", static_cast<std::int32_t>(0x8000000Au)},
    {"clActiveCaption", static_cast<std::int32_t>(0x80000002u)},
    {"clAppWorkSpace", static_cast<std::int32_t>(0x8000000Cu)},
    {"clBackground", static_cast<std::int32_t>(0x80000001u)},
    {"clBtnFace", static_cast<std::int32_t>(0x8000000Fu)},
    {"clBtnHighlight", static_cast<std::int32_t>(0x80000014u)},
    {"clBtnShadow", static_cast<std::int32_t>(0x80000010u)},
    {"clBtnText", static_cast<std::int32_t>(0x80000012u)},
    {"clCaptionText", static_cast<std::int32_t>(0x80000009u)},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", static_cast<std::int32_t>(0x8000001Bu)},
    {"clGradientInactiveCaption", static_cast<std::int32_t>(0x8000001Cu)},
    {"clGrayText", static_cast<std::int32_t>(0x80000011u)},
    {"clHighlight", static_cast<std::int32_t>(0x8000000Du)},
    {"clHighlightText", static_cast<std::int32_t>(0x8000000Eu)},
    {"clInactiveBorder", static_cast<std::int32_t>(0x8000000Bu)},
    {"clInactiveCaption", static_cast<std::int32_t>(0x80000003u)},
    {"clInactiveCaptionText", static_cast<std::int32_t>(0x80000013u)},
    {"clInfoBk", static_cast<std::int32_t>(0x80000018u)},
    {"clInfoText", static_cast<std::int32_t>(0x80000017u)},
    {"clMenu", static_cast<std::int32_t>(0x80000004u)},
    {"clMenuText", static_cast<std::int32_t>(0x80000007u)},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", static_cast<std::int32_t>(0x80000000u)},
    {"cl3DDkShadow", static_cast<std::int32_t>(0x80000015u)},
    {"cl3DLight", static_cast<std::int32_t>(0x80000016u)},
    {"clWindow", static_cast<std::int32_t>(0x80000005u)},
    {"clWindowFrame", static_cast<std::int32_t>(0x80000006u)},
    {"clWindowText", static_cast<std::int32_t>(0x80000008u)},
};
// A row lost or added by accident stops the build here.
static_assert(std::size(kColors) == 49);

constexpr Identifier kCharsets[] = {
    {"ANSI_CHARSET", 0},     {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},     {"SHIFTJIS_CHARSET", 128},   {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},  {"GB2312_CHARSET", 134},     {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},  {"TURKISH_CHARSET", 162},    {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},     {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},   {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};
static_assert(std::size(kCharsets) == 18);

// The values are bit numbers, not masks: bold with underline is bits 0 and 2, which makes the mask
// 1 + 4 = 5.
constexpr Identifier kFontStyles[] = {
    {"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}, {"fsStrikeOut", 3}};
constexpr Identifier kFontPitches[] = {{"fpDefault", 0}, {"fpVariable", 1}, {"fpFixed", 2}};
constexpr Identifier kBooleans[] = {{"False", 0}, {"True", 1}};

}  // namespace

// The spans view arrays with static storage, so callers may keep them for as long as the program
// runs.
std::span<const Identifier> ColorIdentifiers() { return kColors; }
std::span<const Identifier> CharsetIdentifiers() { return kCharsets; }
std::span<const Identifier> FontStyleElements() { return kFontStyles; }
std::span<const Identifier> FontPitchElements() { return kFontPitches; }
std::span<const Identifier> BooleanElements() { return kBooleans; }

// IntegerProperty and the other row helpers store the address of one of these objects, not a copy,
// so a type must outlive the tables that use it.
const PropertyType kIntegerType{"Integer", PropertyKind::kInteger, {}};
const PropertyType kColorType{"TColor", PropertyKind::kInteger, kColors};
// The trailing true is lowByte. The setter that IntegerProperty builds does no masking of its own,
// so the flag is how code using the row learns that one byte counts.
const PropertyType kCharsetType{"TFontCharset", PropertyKind::kInteger, kCharsets, true};
const PropertyType kBooleanType{"Boolean", PropertyKind::kBoolean, kBooleans};
const PropertyType kPitchType{"TFontPitch", PropertyKind::kEnumeration, kFontPitches};
const PropertyType kFontStyleType{"TFontStyles", PropertyKind::kSet, kFontStyles};
const PropertyType kStringType{"string", PropertyKind::kString, {}};
const PropertyType kFloatType{"Double", PropertyKind::kFloat, {}};
const PropertyType kObjectType{"TPersistent", PropertyKind::kObject, {}};
const PropertyType kBinaryType{"Binary", PropertyKind::kBinary, {}};

const PropertyInfo* FindProperty(const Persistent& object, std::string_view name) {
  for (const PropertyInfo& p : object.Properties()) {
    // The loop variable is a reference, so this address is that of the row in the object's own
    // table; with a copy it would dangle on return.
    if (base::SameTextAscii(p.name, name)) return &p;
  }
  return nullptr;
}

// Scans in table order and leaves value untouched when the name is absent. The result has to be
// tested, since 0 is a real value in several tables, such as clBlack or "False".
bool LookUpIdentifier(std::span<const Identifier> table, std::string_view name,
                      std::int32_t& value) {
  for (const Identifier& id : table) {
    if (base::SameTextAscii(id.name, name)) {
      value = id.value;
      return true;
    }
  }
  return false;
}

// Goes the other way by exact value: in the colour table 0x0000FF gives "clRed", while 0x000001
// has no name and gives an empty view.
std::string_view IdentifierOf(std::span<const Identifier> table, std::int32_t value) {
  for (const Identifier& id : table) {
    if (id.value == value) return id.name;
  }
  return {};
}

}  // namespace lanternslide::package
