/*
 * Exercises the component-stream reader at three levels: single tagged values, values bound to
 * typed properties, and whole object trees. Value tests call ReadValue and SkipValue on raw bytes
 * and require both to stop at the same position or fail with the same text. Binding tests wrap one
 * name and value in a complete stream and pass it to ReadThing, which reads it against a private
 * registry holding just the test component. The closing group covers signature, prefixes, names,
 * children, error text and the overload that fills a caller's object. Error text is compared as a
 * whole through MessageOf, so changing the wording in the reader breaks these tests.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package/byte_source.h"
#include "package/component_stream.h"
#include "package/errors.h"
#include "package/font.h"
#include "package/picture.h"
#include "package/settings.h"
#include "package/stream_value.h"
#include "package_fixtures.h"
#include "stream_bytes.h"

namespace lanternslide::package {
namespace {

using testing::StreamBytes;

// A class with one property of every type the reader binds, registered only in these tests.
class TTestThing final : public Component {
 public:
  ~TTestThing() override { ++destroyed; }
  std::string_view ClassName() const override { return "TTestThing"; }
  std::span<const PropertyInfo> Properties() const override;

  // Counts destructions across the whole test process and is not reset, so a test has to compare
  // it with a value taken beforehand.
  static inline int destroyed = 0;
  std::int32_t Number = 0;
  TColor Colour = 0;
  // One byte wide, so a larger number in the stream is cut to its low byte; the
  // CharsetKeepsLowByte row relies on this.
  std::uint8_t Charset = 0;
  bool Flag = false;
  TFontPitch Pitch = TFontPitch::fpDefault;
  // Bit mask of the fs flags, combined with | when a set holds several names.
  std::int32_t Style = 0;
  std::string Words;
  double Real = 0;
  // Reached through dotted paths such as "Font.Color"; a plain value stored under "Font" itself is
  // rejected.
  TFont Font;
};

// Pairs each stream name with a member pointer. IntegerProperty serves plain integers, the byte,
// the bool and the enum alike, so the type argument is what decides which tags and identifiers are
// accepted: Number refuses tag 8 (false), while Flag takes tag 9 (true) and refuses an Int8. The
// array has static storage, so spans over it stay valid after the component is gone.
const PropertyInfo kThingProperties[] = {
    IntegerProperty<&TTestThing::Number>("Number", kIntegerType),
    IntegerProperty<&TTestThing::Colour>("Colour", kColorType),
    IntegerProperty<&TTestThing::Charset>("Charset", kCharsetType),
    IntegerProperty<&TTestThing::Flag>("Flag", kBooleanType),
    IntegerProperty<&TTestThing::Pitch>("Pitch", kPitchType),
    IntegerProperty<&TTestThing::Style>("Style", kFontStyleType),
    StringProperty<&TTestThing::Words>("Words"),
    FloatProperty<&TTestThing::Real>("Real"),
    ObjectProperty<&TTestThing::Font>("Font"),
};

// Defined after the table because the table needs the complete class for its member pointers, and
// this body needs the table.
std::span<const PropertyInfo> TTestThing::Properties() const { return kThingProperties; }

// Built once, on the first call, and kept until the program ends, so the returned reference can be
// held freely. Tests pass it explicitly, which keeps TTestThing out of the standard classes used
// by the overload without a registry.
const ClassRegistry& TestClasses() {
  static const ClassRegistry registry = [] {
    ClassRegistry r;
    r.Register("TTestThing",
               []() -> std::unique_ptr<Component> { return std::make_unique<TTestThing>(); });
    return r;
  }();
  return registry;
}

// Reads a stream whose root is a TTestThing and hands the object to the caller. Reader exceptions
// pass straight through, which the MessageOf tests depend on.
std::unique_ptr<TTestThing> ReadThing(std::span<const std::uint8_t> bytes) {
  MemorySource source(bytes);
  std::unique_ptr<Component> object = ReadComponentStream(source, TestClasses());
  // The unchecked downcast holds because TestClasses registers a single class and an unregistered
  // root name makes the read throw. Registering a second class there would break this assumption.
  // Ownership moves from the base pointer to the derived one with nothing in between that can
  // throw.
  return std::unique_ptr<TTestThing>(static_cast<TTestThing*>(object.release()));
}

// ---- Every value tag, read on its own --------------------------------------------------

struct ValueCase {
  // Becomes the last part of the generated test name, so within one suite it must be unique and
  // made of letters, digits or underscores.
  const char* name;
  std::vector<std::uint8_t> bytes;
  // A plain function pointer, so the lambdas in the tables cannot capture. It is null in the
  // SkipUnknownTest rows, where the test uses just the bytes.
  bool (*check)(const Value&);
};

// The leading :: matters here: inside this namespace a bare "testing" finds
// lanternslide::package::testing from stream_bytes.h, not GoogleTest.
class ReadValueTest : public ::testing::TestWithParam<ValueCase> {};

// Comparing the position with the length before the extra byte catches both short and long reads.
// For Int8 the input becomes {2, 0xFB, 0xEE} and the position must end at 2.
TEST_P(ReadValueTest, DecodesPayloadAndConsumesItExactly) {
  const ValueCase& c = GetParam();
  std::vector<std::uint8_t> bytes = c.bytes;
  bytes.push_back(0xEE);  // a byte after the value must stay unread
  MemorySource source(bytes);
  const Value value = ReadValue(source);
  EXPECT_TRUE(c.check(value));
  EXPECT_EQ(source.Position(), static_cast<std::int64_t>(c.bytes.size()));

  // A fresh source is needed because ReadValue has already moved the first one. Skipping has its
  // own check since a wrong length there would misalign whatever follows an unknown property.
  MemorySource skipped(bytes);
  SkipValue(skipped);
  EXPECT_EQ(skipped.Position(), static_cast<std::int64_t>(c.bytes.size()))
      << "stepping over the value must consume what reading it does";
}

// Copies the bytes out by value. The builder in a table row is a temporary, and Bytes() returns a
// reference into it that would dangle once the row has been built.
std::vector<std::uint8_t> B(const StreamBytes& b) { return b.Bytes(); }

// Multi-byte numbers are stored low byte first: Int16 bytes D4 FE form 0xFED4, which is -300 as a
// signed value. The ten-byte floats have an explicit leading bit and an exponent biased by 16383,
// so 0x3FFF with top byte 0xC0 gives 1.5. Currency keeps the raw integer as well as the scaled
// number, 12345678 / 10000 = 1234.5678. The count of a wide string is in 16-bit units, not bytes,
// and its text is converted to single bytes, with '?' for a character that has no match.
INSTANTIATE_TEST_SUITE_P(
    Tags, ReadValueTest,
    ::testing::
        Values(ValueCase{"Null", {0}, [](const Value& v) { return v.tag == ValueTag::kNull; }},
               ValueCase{"List", B(StreamBytes().U8(1).Int8(5).Str("x").End()),
                         [](const Value& v) {
                           // Nested values carry their own tags and a zero byte closes the list,
                           // so the input is 1, then 2 5, then 6 1 'x', then 0. Item order must
                           // follow the stream.
                           return v.tag == ValueTag::kList && v.items.size() == 2 &&
                                  v.items[0].integer == 5 && v.items[1].text == "x";
                         }},
               ValueCase{"Int8", {2, 0xFB}, [](const Value& v) { return v.integer == -5; }},
               ValueCase{
                   "Int16", {3, 0xD4, 0xFE}, [](const Value& v) { return v.integer == -300; }},
               ValueCase{"Int32",
                         {4, 0x00, 0x00, 0x00, 0x80},
                         [](const Value& v) { return v.integer == INT32_MIN; }},
               ValueCase{"ExtendedOneAndAHalf",
                         {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F},
                         [](const Value& v) { return v.real == 1.5; }},
               ValueCase{"ExtendedMinusTwo",
                         {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0},
                         [](const Value& v) { return v.real == -2.0; }},
               ValueCase{"ExtendedTenth",
                         {5, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F},
                         [](const Value& v) { return v.real == 0.1; }},
               ValueCase{"ExtendedInfinity",
                         {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F},
                         [](const Value& v) { return std::isinf(v.real) && v.real > 0; }},
               ValueCase{"ExtendedZero",
                         {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                         [](const Value& v) { return v.real == 0.0; }},
               ValueCase{
                   "String", B(StreamBytes().Str("Hi")),
                   [](const Value& v) { return v.tag == ValueTag::kString && v.text == "Hi"; }},
               ValueCase{
                   "Ident", B(StreamBytes().Ident("clRed")),
                   [](const Value& v) { return v.tag == ValueTag::kIdent && v.text == "clRed"; }},
               ValueCase{
                   "False",
                   {8},
                   [](const Value& v) { return v.tag == ValueTag::kFalse && v.integer == 0; }},
               ValueCase{
                   "True",
                   {9},
                   [](const Value& v) { return v.tag == ValueTag::kTrue && v.integer == 1; }},
               ValueCase{
                   "Binary",
                   {10, 3, 0, 0, 0, 1, 2, 3},
                   [](const Value& v) { return v.bytes == std::vector<std::uint8_t>{1, 2, 3}; }},
               ValueCase{"Set", B(StreamBytes().Set({"fsBold", "fsUnderline"})),
                         [](const Value& v) {
                           // Names are kept in stream order. The set ends at a zero length byte,
                           // so an empty name cannot be a member.
                           return v.names == std::vector<std::string>{"fsBold", "fsUnderline"};
                         }},
               ValueCase{
                   "LongString",
                   {12, 3, 0, 0, 0, 'a', 'b', 'c'},
                   [](const Value& v) { return v.tag == ValueTag::kLString && v.text == "abc"; }},
               ValueCase{"Nil", {13}, [](const Value& v) { return v.tag == ValueTag::kNil; }},
               ValueCase{
                   "Collection",
                   B(StreamBytes().U8(14).Int8(3).U8(1).Prop("A").Int8(1).End().U8(1).End().End()),
                   [](const Value& v) {
                     // An item may start with an integer value that becomes its index. The first
                     // item reads 2 3 and then its list tag, giving index 3; the second starts
                     // directly with the list tag, so its index must test false. Each item's
                     // property list has its own zero, and one more zero closes the collection.
                     return v.collection.size() == 2 && v.collection[0].index == 3 &&
                            v.collection[0].properties.size() == 1 &&
                            v.collection[0].properties[0].name == "A" && !v.collection[1].index &&
                            v.collection[1].properties.empty();
                   }},
               ValueCase{"Single",
                         {15, 0x00, 0x00, 0xC0, 0x3F},
                         [](const Value& v) { return v.real == 1.5; }},
               ValueCase{
                   "Currency", B(StreamBytes().U8(16).I64(12345678)),
                   [](const Value& v) { return v.integer == 12345678 && v.real == 1234.5678; }},
               ValueCase{"Date",
                         {17, 0, 0, 0, 0, 0x20, 0xD6, 0xE1, 0x40},
                         [](const Value& v) { return v.real == 36529.0; }},
               ValueCase{"WideString",
                         {18, 3, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20, 0xE5, 0x65},
                         [](const Value& v) { return v.text == "\xE9\x80?"; }},
               ValueCase{"Int64", B(StreamBytes().U8(19).I64(-5000000000)),
                         [](const Value& v) { return v.integer == -5000000000; }},
               ValueCase{"Utf8String",
                         {20, 5, 0, 0, 0, 'c', 'a', 'f', 0xC3, 0xA9},
                         [](const Value& v) { return v.text == "caf\xE9"; }}),
    [](const auto& row) { return std::string(row.param.name); });

struct ValueErrorCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Complete expected text. Errors from a bare value have no object or property prefix, because
  // that is added when a property is being read.
  std::string message;
};

class ReadValueErrorTest : public ::testing::TestWithParam<ValueErrorCase> {};

// Skipping has to fail just as reading does. A skip that merely jumped ahead by the stated length
// would accept truncated data and report the problem later, under another name.
TEST_P(ReadValueErrorTest, FailsWithMessage) {
  const ValueErrorCase& c = GetParam();
  MemorySource read(c.bytes);
  EXPECT_EQ(MessageOf([&] { ReadValue(read); }), c.message);
  MemorySource skip(c.bytes);
  EXPECT_EQ(MessageOf([&] { SkipValue(skip); }), c.message);
}

// Writes depth list tags followed by depth end markers, so depth 2 gives {1, 1, 0, 0}: a list
// holding one empty list. The result is well formed, which leaves the nesting limit as the sole
// reason for a failure.
std::vector<std::uint8_t> NestedLists(int depth) {
  std::vector<std::uint8_t> b(static_cast<std::size_t>(depth), 1);
  b.insert(b.end(), static_cast<std::size_t>(depth), 0);
  return b;
}

// Lengths are signed 32-bit values that must be checked against the remaining data before they are
// used. FF FF FF 7F claims 2147483647 bytes with one present, and FF FF FF FF is -1; both must end
// as a stream read error, not as a failed allocation. A wide count needs twice as many bytes: 2
// units need 4 where 3 are left, and 0x40000000 units need 0x80000000 bytes, which no longer fits
// a signed 32-bit number. In the collection row an index is followed by tag 6 where the list tag 1
// is required.
INSTANTIATE_TEST_SUITE_P(
    Tags, ReadValueErrorTest,
    ::testing::Values(
        ValueErrorCase{"NoTag", {}, kStreamReadError},
        ValueErrorCase{"TagAboveTwenty", {21}, kInvalidPropertyValue},
        ValueErrorCase{"TruncatedInt32", {4, 1, 2}, kStreamReadError},
        ValueErrorCase{"TruncatedExtended", {5, 0, 0, 0}, kStreamReadError},
        ValueErrorCase{"TruncatedString", {6, 5, 'a'}, kStreamReadError},
        ValueErrorCase{"HugeBinaryLength", {10, 0xFF, 0xFF, 0xFF, 0x7F, 1}, kStreamReadError},
        ValueErrorCase{"NegativeBinaryLength", {10, 0xFF, 0xFF, 0xFF, 0xFF}, kStreamReadError},
        ValueErrorCase{"HugeLongString", {12, 0, 0, 0, 0x40}, kStreamReadError},
        ValueErrorCase{"WideCountBeyondData", {18, 2, 0, 0, 0, 'a', 0, 'b'}, kStreamReadError},
        ValueErrorCase{"HugeWideCount", {18, 0, 0, 0, 0x40}, kStreamReadError},
        ValueErrorCase{"HugeUtf8", {20, 0xFF, 0xFF, 0xFF, 0x7F}, kStreamReadError},
        ValueErrorCase{"UnendedList", {1, 2, 1}, kStreamReadError},
        ValueErrorCase{"UnendedSet", {11, 1, 'a'}, kStreamReadError},
        ValueErrorCase{"CollectionItemWithoutList", {14, 2, 1, 6, 0}, kInvalidPropertyValue},
        ValueErrorCase{"BadTagInList", {1, 30, 0}, kInvalidPropertyValue},
        ValueErrorCase{"DeeplyNestedLists", NestedLists(kMaxValueNesting + 1), kNestingTooDeep}),
    [](const auto& row) { return std::string(row.param.name); });

// Pins the boundary together with the DeeplyNestedLists row: exactly kMaxValueNesting levels are
// read and one more is refused.
TEST(ReadValueTest, NestingUpToTheLimitIsRead) {
  const std::vector<std::uint8_t> bytes = NestedLists(kMaxValueNesting);
  MemorySource source(bytes);
  EXPECT_NO_THROW(ReadValue(source));
}

// The extended format has a longer significand and a wider exponent range than double, so these
// values must come back exactly and no tolerance is used. 4.9e-324 is subnormal as a double but
// normal in the wider format, which exercises the conversion at the edge of the range.
TEST(ExtendedFloatTest, DoublesSurviveTheRoundTrip) {
  for (double d : {0.0, -0.0, 1.0, -1.5, 0.1, 1e300, -1e-300, 4.9e-324, 123456789.125}) {
    SCOPED_TRACE(d);
    const auto bytes = DoubleToExtended(d);
    EXPECT_EQ(ExtendedToDouble(bytes), d);
    // Needed for the zeros: 0.0 == -0.0 is true, so equality alone would not notice a lost sign.
    EXPECT_EQ(std::signbit(ExtendedToDouble(bytes)), std::signbit(d));
  }
}

// ---- Binding values to typed properties ------------------------------------------------

struct BindCase {
  const char* name;
  // Property name exactly as written to the stream, dots and letter case included. It is repeated
  // unchanged in the expected error.
  std::string path;
  std::vector<std::uint8_t> value;  // tag and payload
  bool ok;                          // false: "Invalid property value" (or path) expected
  // Called just for rows with ok set; rejected rows pass kNone.
  bool (*check)(const TTestThing&);
};

class BindTest : public ::testing::TestWithParam<BindCase> {};

// The value is wrapped in a whole stream, so name lookup, binding and error reporting run
// together. A row's bytes must form one complete value, or the end markers after them would be
// misread.
TEST_P(BindTest, StoresOrRejects) {
  const BindCase& c = GetParam();
  StreamBytes b;
  b.Header("TTestThing").Prop(c.path).Raw(c.value).EndObject();
  if (c.ok) {
    const auto thing = ReadThing(b);
    EXPECT_TRUE(c.check(*thing));
  } else {
    // The header has an empty object name, so the message falls back to the class name, as in
    // "Error reading TTestThing.Flag: Invalid property value".
    EXPECT_EQ(MessageOf([&] { ReadThing(b); }),
              "Error reading TTestThing." + c.path + ": " + kInvalidPropertyValue);
  }
}

// Fills the check slot of rows that expect a rejection, where no object comes back to inspect.
constexpr auto kNone = [](const TTestThing&) { return true; };

// Binding is stricter than decoding: Int64 and Single are valid values, yet the integer and float
// properties refuse them. Unknown names are treated differently by type: a set drops them, while
// colour, pitch and boolean identifiers fail. Charset turns 0x01FF into 0xFF. Pitch takes the true
// tag as fpVariable but refuses an Int8 of 1. Writing "font.size" 12 sets Height to -(12 * 96 /
// 72) = -16. An unknown final path segment is skipped, leaving the font at its defaults.
INSTANTIATE_TEST_SUITE_P(
    Types, BindTest,
    ::testing::Values(
        BindCase{"IntegerFromInt8",
                 "Number",
                 {2, 0xFB},
                 true,
                 [](const TTestThing& thing) { return thing.Number == -5; }},
        BindCase{"IntegerFromInt16",
                 "Number",
                 {3, 0xD4, 0xFE},
                 true,
                 [](const TTestThing& thing) { return thing.Number == -300; }},
        BindCase{"IntegerFromInt32",
                 "Number",
                 {4, 0xA0, 0x86, 0x01, 0x00},
                 true,
                 [](const TTestThing& thing) { return thing.Number == 100000; }},
        BindCase{"IntegerNameIgnoresCase",
                 "nUMBER",
                 {2, 7},
                 true,
                 [](const TTestThing& thing) { return thing.Number == 7; }},
        BindCase{"IntegerRejectsIdent", "Number", B(StreamBytes().Ident("clRed")), false, kNone},
        BindCase{"IntegerRejectsString", "Number", B(StreamBytes().Str("5")), false, kNone},
        BindCase{"IntegerRejectsInt64", "Number", B(StreamBytes().U8(19).I64(1)), false, kNone},
        BindCase{"IntegerRejectsFalse", "Number", {8}, false, kNone},
        BindCase{"ColorIdentInCapitals", "Colour", B(StreamBytes().Ident("CLAQUA")), true,
                 [](const TTestThing& thing) { return thing.Colour == 0x00FFFF00; }},
        BindCase{"ColorAsInteger",
                 "Colour",
                 {4, 0x00, 0xFF, 0xFF, 0x00},
                 true,
                 [](const TTestThing& thing) { return thing.Colour == 0x00FFFF00; }},
        BindCase{"ColorSystemIdent", "Colour", B(StreamBytes().Ident("clWindowText")), true,
                 [](const TTestThing& thing) {
                   // The identifier is stored as a number with its top bit set. The literal is
                   // unsigned and then cast, so the comparison is made in the property's own type.
                   return thing.Colour == static_cast<TColor>(0x80000008u);
                 }},
        BindCase{"ColorUnknownIdent", "Colour", B(StreamBytes().Ident("clPink")), false, kNone},
        BindCase{"CharsetIdent", "Charset", B(StreamBytes().Ident("shiftjis_charset")), true,
                 [](const TTestThing& thing) { return thing.Charset == 128; }},
        BindCase{"CharsetKeepsLowByte",
                 "Charset",
                 {3, 0xFF, 0x01},
                 true,
                 [](const TTestThing& thing) { return thing.Charset == 0xFF; }},
        BindCase{
            "BooleanTrue", "Flag", {9}, true, [](const TTestThing& thing) { return thing.Flag; }},
        BindCase{"BooleanIdentTrue", "Flag", B(StreamBytes().Ident("TRUE")), true,
                 [](const TTestThing& thing) { return thing.Flag; }},
        BindCase{"BooleanRejectsInt8", "Flag", {2, 1}, false, kNone},
        BindCase{"BooleanRejectsOtherIdent", "Flag", B(StreamBytes().Ident("Yes")), false, kNone},
        BindCase{"PitchIdent", "Pitch", B(StreamBytes().Ident("fpFixed")), true,
                 [](const TTestThing& thing) { return thing.Pitch == TFontPitch::fpFixed; }},
        BindCase{"PitchFromTrue",
                 "Pitch",
                 {9},
                 true,
                 [](const TTestThing& thing) { return thing.Pitch == TFontPitch::fpVariable; }},
        BindCase{"PitchUnknownIdent", "Pitch", B(StreamBytes().Ident("fpWide")), false, kNone},
        BindCase{"PitchRejectsInteger", "Pitch", {2, 1}, false, kNone},
        BindCase{"StyleSetIgnoresUnknownNames", "Style",
                 B(StreamBytes().Set({"fsItalic", "fsShadow"})), true,
                 [](const TTestThing& thing) { return thing.Style == fsItalic; }},
        BindCase{"StyleSetTwoBits", "Style", B(StreamBytes().Set({"fsStrikeOut", "FSBOLD"})), true,
                 [](const TTestThing& thing) { return thing.Style == (fsBold | fsStrikeOut); }},
        BindCase{"StyleRejectsInteger", "Style", {2, 1}, false, kNone},
        BindCase{"StringShort", "Words", B(StreamBytes().Str("hello")), true,
                 [](const TTestThing& thing) { return thing.Words == "hello"; }},
        BindCase{"StringLong",
                 "Words",
                 {12, 2, 0, 0, 0, 'h', 'i'},
                 true,
                 [](const TTestThing& thing) { return thing.Words == "hi"; }},
        BindCase{"StringWide",
                 "Words",
                 {18, 2, 0, 0, 0, 0xE9, 0, 0xAC, 0x20},
                 true,
                 [](const TTestThing& thing) { return thing.Words == "\xE9\x80"; }},
        BindCase{"StringUtf8",
                 "Words",
                 {20, 3, 0, 0, 0, 0xE2, 0x82, 0xAC},
                 true,
                 [](const TTestThing& thing) { return thing.Words == "\x80"; }},
        BindCase{"StringRejectsIdent", "Words", B(StreamBytes().Ident("x")), false, kNone},
        BindCase{"FloatExtended",
                 "Real",
                 {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F},
                 true,
                 [](const TTestThing& thing) { return thing.Real == 1.5; }},
        BindCase{"FloatFromInteger",
                 "Real",
                 {3, 0xD4, 0xFE},
                 true,
                 [](const TTestThing& thing) { return thing.Real == -300.0; }},
        BindCase{"FloatRejectsSingle", "Real", {15, 0, 0, 0xC0, 0x3F}, false, kNone},
        BindCase{"ObjectRejectsValue", "Font", {2, 1}, false, kNone},
        BindCase{"PathToFontColor", "Font.Color", B(StreamBytes().Ident("clRed")), true,
                 [](const TTestThing& thing) { return thing.Font.Color == 0xFF; }},
        BindCase{"PathToFontSize",
                 "font.size",
                 {2, 12},
                 true,
                 [](const TTestThing& thing) { return thing.Font.Height == -16; }},
        BindCase{"UnknownLastSegmentSkipped",
                 "Font.Weight",
                 {2, 1},
                 true,
                 [](const TTestThing& thing) { return thing.Font == TFont{}; }},
        BindCase{"NullRejected", "Number", {0}, false, kNone},
        BindCase{"TagAboveTwenty", "Number", {21}, false, kNone}),
    [](const auto& row) { return std::string(row.param.name); });

// Covers a first segment that is not an object, one that is not published, and an empty one. Just
// an unknown last segment may be skipped; when an earlier one cannot be followed the read fails,
// even though the value itself is well formed.
TEST(BindTest, PathThroughNonObjectFails) {
  for (const char* path : {"Number.Color", "Nothing.Color", ".Color"}) {
    SCOPED_TRACE(path);
    StreamBytes b;
    b.Header("TTestThing").Prop(path).Int8(1).EndObject();
    EXPECT_EQ(MessageOf([&] { ReadThing(b); }),
              std::string("Error reading TTestThing.") + path + ": Invalid property path");
  }
}

// Every value kind under a name the object does not publish is stepped over, and the
// property after it is still read.
class SkipUnknownTest : public ::testing::TestWithParam<ValueCase> {};

// The property behind the skipped value is the real check. If the skip were one byte off, the
// length byte of "Number" would be taken from the wrong place and 7 would not arrive.
TEST_P(SkipUnknownTest, StepsOverTheValue) {
  StreamBytes b;
  b.Header("TTestThing")
      .Prop("NotPublished")
      .Raw(GetParam().bytes)
      .Prop("Number")
      .Int8(7)
      .EndObject();
  EXPECT_EQ(ReadThing(b)->Number, 7);
}

// Lengths matter here, not contents, so many payloads are zeros. The wide string has count 1 and
// therefore two payload bytes. The collection holds an index, one item with property A, the zero
// ending that item and the zero ending the collection.
INSTANTIATE_TEST_SUITE_P(
    Tags, SkipUnknownTest,
    ::testing::Values(
        ValueCase{"Null", {0}, nullptr}, ValueCase{"List", {1, 2, 5, 6, 1, 'x', 0}, nullptr},
        ValueCase{"Int8", {2, 1}, nullptr}, ValueCase{"Int16", {3, 1, 2}, nullptr},
        ValueCase{"Int32", {4, 1, 2, 3, 4}, nullptr},
        ValueCase{"Extended", {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, nullptr},
        ValueCase{"String", {6, 2, 'a', 'b'}, nullptr}, ValueCase{"Ident", {7, 1, 'a'}, nullptr},
        ValueCase{"False", {8}, nullptr}, ValueCase{"True", {9}, nullptr},
        ValueCase{"Binary", {10, 2, 0, 0, 0, 0, 0}, nullptr},
        ValueCase{"Set", {11, 1, 'a', 0}, nullptr},
        ValueCase{"LongString", {12, 1, 0, 0, 0, 'z'}, nullptr}, ValueCase{"Nil", {13}, nullptr},
        ValueCase{"Collection", {14, 2, 0, 1, 1, 'A', 2, 1, 0, 0}, nullptr},
        ValueCase{"Single", {15, 0, 0, 0, 0}, nullptr},
        ValueCase{"Currency", {16, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        ValueCase{"Date", {17, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        ValueCase{"WideString", {18, 1, 0, 0, 0, 'w', 0}, nullptr},
        ValueCase{"Int64", {19, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        ValueCase{"Utf8String", {20, 1, 0, 0, 0, 'u'}, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- The stream as a whole --------------------------------------------------------------

TEST(ReadComponentStreamTest, StructuralFailuresCarryTheirOwnMessage) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // These failures happen outside a property, so the text stands without an "Error reading"
  // prefix. TruncatedClassName promises 10 characters and supplies 3. The prefix row puts a string
  // where the position integer belongs. The last two rows show that an object needs two zeros, one
  // for its properties and one for its children, even when both are empty.
  const Case cases[] = {
      {"Empty", {}, kStreamReadError},
      {"ShortSignature", {'T', 'P'}, kStreamReadError},
      {"WrongSignature", B(StreamBytes().Text("TPF1").Short("TTestThing").Short("").EndObject()),
       kInvalidStreamFormat},
      {"NoClassName", B(StreamBytes().Text("TPF0")), kStreamReadError},
      {"TruncatedClassName", B(StreamBytes().Text("TPF0").U8(10).Text("TTe")), kStreamReadError},
      {"NoObjectName", B(StreamBytes().Text("TPF0").Short("TTestThing")), kStreamReadError},
      {"UnknownClass", B(StreamBytes().Header("TButton").EndObject()), "Class TButton not found"},
      {"PrefixWithBadPosition",
       B(StreamBytes().Text("TPF0").U8(0xF2).Str("x").Short("TTestThing").Short("").EndObject()),
       kInvalidPropertyValue},
      {"NoEndOfProperties", B(StreamBytes().Header("TTestThing")), kStreamReadError},
      {"NoEndOfChildren", B(StreamBytes().Header("TTestThing").End()), kStreamReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf([&] { ReadThing(c.bytes); }), c.message);
  }
}

// Bytes 0xF0 and 0xF1 stand alone before the class name, while 0xF2 and 0xF6 are followed by a
// tagged integer that must be consumed too. Reading Number afterwards shows the stream is still
// aligned.
TEST(ReadComponentStreamTest, PrefixIsConsumedWithoutEffect) {
  for (const std::vector<std::uint8_t>& prefix :
       {std::vector<std::uint8_t>{0xF0}, {0xF1}, {0xF2, 2, 3}, {0xF6, 4, 0, 0, 1, 0}}) {
    StreamBytes b;
    b.Text("TPF0").Raw(prefix).Short("TTestThing").Short("").Prop("Number").Int8(9).EndObject();
    EXPECT_EQ(ReadThing(b)->Number, 9);
  }
}

// Once an object has a name, errors use it in place of the class name that other tests expect for
// unnamed objects.
TEST(ReadComponentStreamTest, ObjectNameIsKeptAndNamesTheObjectInErrors) {
  StreamBytes good;
  good.Header("TTestThing", "Thing1").Prop("Number").Int8(1).EndObject();
  EXPECT_EQ(ReadThing(good)->Name(), "Thing1");

  StreamBytes bad;
  bad.Header("TTestThing", "Thing1").Prop("Flag").Int8(1).EndObject();
  EXPECT_EQ(MessageOf([&] { ReadThing(bad); }),
            "Error reading Thing1.Flag: Invalid property value");
}

TEST(ReadComponentStreamTest, PropertyReadErrorKeepsItsParts) {
  StreamBytes b;
  b.Header("TTestThing").Prop("Font.Pitch").Int8(1).EndObject();
  try {
    ReadThing(b);
    // FAIL records the failure and returns from the test, so reading on without an error cannot
    // pass unnoticed.
    FAIL() << "no error";
  } catch (const PropertyReadError& e) {
    // With no object name in the stream, the exception holds the class name here. The path is kept
    // whole, not reduced to its last segment.
    EXPECT_EQ(e.ObjectName(), "TTestThing");
    EXPECT_EQ(e.PropertyPath(), "Font.Pitch");
    EXPECT_EQ(e.Reason(), kInvalidPropertyValue);
  }
}

// The length byte promises 6 characters and 3 follow. The name is therefore not known when the
// read fails, which leaves the path empty between the dot and the colon.
TEST(ReadComponentStreamTest, TruncatedPropertyNameIsReportedAsThatProperty) {
  StreamBytes b;
  b.Header("TTestThing").U8(6).Text("Num");
  EXPECT_EQ(MessageOf([&] { ReadThing(b); }), "Error reading TTestThing.: Stream read error");
}

// Repeats are not an error. "Number" stores 1, then "number" matches the same property regardless
// of case and integer width and overwrites it with 1000.
TEST(ReadComponentStreamTest, LastValueOfARepeatedPropertyWins) {
  StreamBytes b;
  b.Header("TTestThing").Prop("Number").Int8(1).Prop("number").Int16(1000).EndObject();
  EXPECT_EQ(ReadThing(b)->Number, 1000);
}

// Neither child class is registered, yet the read succeeds, so children are parsed for their
// extent without looking up their classes. The root's single End() closes its properties and
// leaves its child list open for the objects that follow.
TEST(ReadComponentStreamTest, ChildObjectsAreReadAndDiscarded) {
  StreamBytes b;
  b.Header("TTestThing").Prop("Number").Int8(3).End();
  b.Short("TUnregistered").Short("Child").Prop("Anything").Str("x").End();  // child 1
  b.U8(0xF2).Int8(0).Short("TOther").Short("").End();                       // grandchild
  b.End();                                                                  // its children
  b.End();                                                                  // child 1 children
  b.End();                                                                  // root children
  const std::vector<std::uint8_t> bytes = b.Bytes();
  MemorySource source(bytes);
  std::unique_ptr<Component> object = ReadComponentStream(source, TestClasses());
  EXPECT_EQ(static_cast<TTestThing&>(*object).Number, 3);
  // Reaching the last byte shows that nested child lists, and the grandchild's prefix, were
  // consumed completely.
  EXPECT_EQ(source.Position(), static_cast<std::int64_t>(bytes.size()));
}

// Tag 40 is out of range inside a discarded child. Its value is still checked, and the error names
// the child, not the root being built.
TEST(ReadComponentStreamTest, BadValueInAChildNamesTheChild) {
  StreamBytes b;
  b.Header("TTestThing").End().Short("TX").Short("Kid").Prop("P").U8(40).End().End().End();
  EXPECT_EQ(MessageOf([&] { ReadThing(b); }), "Error reading Kid.P: Invalid property value");
}

// Each round closes a child's properties but not its child list, so the next one nests a level
// deeper. The lists are left unclosed on purpose: getting the nesting message and not a stream
// read error shows that the limit stops the reader before the data runs out.
TEST(ReadComponentStreamTest, DeeplyNestedChildrenFailCleanly) {
  StreamBytes b;
  b.Header("TTestThing").End();
  for (int i = 0; i < 200; ++i) b.Short("T").Short("").End();
  EXPECT_EQ(MessageOf([&] { ReadThing(b); }), kNestingTooDeep);
}

// Number is stored first, so the object already exists when the string value for Flag throws.
// ReadThing receives no pointer at that point, so the reader has to release the object itself.
TEST(ReadComponentStreamTest, ObjectCreatedByAFailedReadIsDestroyed) {
  StreamBytes b;
  b.Header("TTestThing").Prop("Number").Int8(1).Prop("Flag").Str("no").EndObject();
  const int before = TTestThing::destroyed;
  EXPECT_THROW(ReadThing(b), PropertyReadError);
  EXPECT_EQ(TTestThing::destroyed, before + 1);
}

// Filling a caller's object is not transactional. Interval is already stored when lStretch fails,
// and Title, which comes later, is not reached; callers that need all or nothing must read into a
// temporary object.
TEST(ReadComponentStreamTest, TargetKeepsValuesStoredBeforeTheFailure) {
  StreamBytes b;
  b.Header("TSSFileLocations")
      .Prop("Interval")
      .Int16(5000)
      .Prop("lStretch")
      .Int8(1)
      .Prop("Title")
      .Str("never")
      .EndObject();
  TSSFileLocations target;
  MemorySource source(b);
  EXPECT_EQ(MessageOf([&] { ReadComponentStream(source, target); }),
            "Error reading TSSFileLocations.lStretch: Invalid property value");
  EXPECT_EQ(target.Interval, 5000);
  EXPECT_EQ(target.Title, "");
}

// With a caller's object the class name in the stream selects nothing: "TImage" is accepted for a
// TSSFileLocations and Interval is bound through the target's own table. The object name is still
// taken from the stream.
TEST(ReadComponentStreamTest, TargetBindsItsOwnPropertiesWhateverTheStreamNames) {
  StreamBytes b;
  b.Header("TImage", "Named").Prop("Interval").Int8(42).Prop("Left").Int8(3).EndObject();
  TSSFileLocations target;
  MemorySource source(b);
  ReadComponentStream(source, target);
  EXPECT_EQ(target.Interval, 42);
  EXPECT_EQ(target.Name(), "Named");
}

// Without a registry argument the reader knows the standard classes, TImage and TSSFileLocations
// among them.
TEST(ReadComponentStreamTest, StandardClassNamesIgnoreLetterCase) {
  StreamBytes b;
  b.Header("timage").Prop("Left").Int8(4).EndObject();
  MemorySource source(b);
  std::unique_ptr<Component> object = ReadComponentStream(source);
  // ASSERT, not EXPECT, because the static_cast below is valid only if the object really is a
  // TImage.
  ASSERT_NE(dynamic_cast<TImage*>(object.get()), nullptr);
  EXPECT_EQ(static_cast<TImage&>(*object).Left, 4);

  StreamBytes s;
  s.Header("TSSFILELOCATIONS").EndObject();
  MemorySource settingsSource(s);
  // The temporary owner lives until the end of the full expression, so the raw pointer from
  // dynamic_cast is still valid while it is compared.
  EXPECT_NE(dynamic_cast<TSSFileLocations*>(ReadComponentStream(settingsSource).get()), nullptr);
}

// Each dotted path changes one member of the same embedded font, so the settings add up across
// properties. The set keeps fsItalic and drops the unknown fsOutline, identifiers match in
// capitals, and Height stays negative when read from a single signed byte.
TEST(ReadComponentStreamTest, SettingsFontPathsFromTheFormat) {
  StreamBytes b;
  b.Header("TSSFileLocations")
      .Prop("TextFont.Color")
      .Ident("CLAQUA")
      .Prop("TextFont.Style")
      .Set({"fsItalic", "fsOutline"})
      .Prop("TextFont.Charset")
      .Ident("GREEK_CHARSET")
      .Prop("TextFont.Name")
      .Str("Arial")
      .Prop("TextFont.Height")
      .Int8(-24)
      .Prop("TextFont.Pitch")
      .Ident("fpVariable")
      .EndObject();
  TSSFileLocations s;
  MemorySource source(b);
  ReadComponentStream(source, s);
  EXPECT_EQ(s.TextFont.Color, 0x00FFFF00);
  EXPECT_EQ(s.TextFont.Style, fsItalic);
  EXPECT_EQ(s.TextFont.Charset, 161);
  EXPECT_EQ(s.TextFont.Name, "Arial");
  EXPECT_EQ(s.TextFont.Height, -24);
  EXPECT_EQ(s.TextFont.Pitch, TFontPitch::fpVariable);
}

}  // namespace
}  // namespace lanternslide::package
