/*
 * Exercises the settings record TSSFileLocations, the component stream written from it, and the
 * helpers that turn a listed file name into a path. The writer tests build a record, change some
 * fields and pass it to WriteComponentStream; the bytes are then walked property by property to
 * check names, order and tags, or read back with ReadComponentStream and compared as a record. The
 * walkers know the stream's framing themselves, so a change to the header or to the end marks must
 * be made in them too. Tests share no state: a test builds its own records, streams and sources.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "package/byte_source.h"
#include "package/component_stream.h"
#include "package/errors.h"
#include "package/settings.h"
#include "package/stream_value.h"
#include "package/stream_writer.h"
#include "package_fixtures.h"
#include "support/test_support.h"

namespace lanternslide::package {
namespace {

// These values matter beyond construction: a property absent from a stream reads back with its
// default, as EmptyStringsAreNotWritten shows. The two font measures agree at 96 pixels per inch,
// where a height of -11 is 11 * 72 / 96 = 8.25 points, hence size 8.
TEST(SettingsTest, NewRecordHasTheDocumentedDefaults) {
  const TSSFileLocations s;
  EXPECT_EQ(s.TextFont.Name, "MS Sans Serif");
  EXPECT_EQ(s.TextFont.Height, -11);
  EXPECT_EQ(s.TextFont.Size(), 8);
  // The high bit marks an index into the system colours instead of an RGB value; index 8 is the
  // window text colour, which the writer spells clWindowText.
  EXPECT_EQ(s.TextFont.Color, static_cast<TColor>(0x80000008u));
  EXPECT_EQ(s.TextFont.Charset, 1);
  EXPECT_EQ(s.TextFont.Style, 0);
  EXPECT_EQ(s.TextFont.Pitch, TFontPitch::fpDefault);
  // One expectation covers all the flags, so a failure tells that some flag starts out true but
  // not which one.
  EXPECT_FALSE(s.lRandomStyle || s.lRandomPic || s.lClearOldImage || s.lStretch || s.lSoundLoop ||
               s.lMute || s.lExitMouseMove || s.lExitMouseClick || s.lExitKeyPress ||
               s.lShowMouseCursor || s.lExitFSCommandQuit);
  EXPECT_EQ(s.Interval, 0);
  EXPECT_EQ(s.SoundRandom, 0);
  EXPECT_EQ(s.EffectCount() + s.PicCount() + s.SndCount() + s.FlashCount(), 0);
}

TEST(SettingsTest, PictureOffsetsAndBounds) {
  TSSFileLocations s;
  s.SetPicCommaList("681472,790593,898840");
  EXPECT_EQ(s.PicCount(), 3);
  EXPECT_EQ(s.GetPicOffset(0), 681472);
  EXPECT_EQ(s.GetPicOffset(2), 898840);
  // Both ends are probed: with three entries the last valid index is 2, so 3 is the first one past
  // the end, and -1 must be refused as well instead of wrapping to a huge unsigned index.
  EXPECT_EQ(MessageOf([&] { s.GetPicOffset(3); }), kIndexOutOfBounds);
  EXPECT_EQ(MessageOf([&] { s.GetPicOffset(-1); }), kIndexOutOfBounds);
}

// A bad entry costs only its own value. "12x" gives 0, not the leading 12; "$1F" is Pascal
// hexadecimal, 1 * 16 + 15 = 31; and the empty entry between two commas still takes a place, so 7
// stays at index 3.
TEST(SettingsTest, EntriesThatAreNotNumbersReadAsZero) {
  TSSFileLocations s;
  s.SetEffectCommaList("12x,$1F,,7");
  ASSERT_EQ(s.EffectCount(), 4);
  EXPECT_EQ(s.GetEffect(0), 0);
  EXPECT_EQ(s.GetEffect(1), 31);
  EXPECT_EQ(s.GetEffect(2), 0);
  EXPECT_EQ(s.GetEffect(3), 7);
}

// The lists are given different lengths on purpose. With two sound offsets but one size and one
// name, index 1 is valid for GetSndOffset and out of bounds for GetSndSize and GetSndFileName, so
// a getter that checked its index against a neighbouring list would be caught.
TEST(SettingsTest, EveryGetChecksTheListItReads) {
  TSSFileLocations s;
  s.SetSndCommaList("100,200");
  s.SetSndSizesCommaList("10");
  // The quotes keep the blank inside one entry; they belong to the list syntax and are gone from
  // the name that GetSndFileName returns.
  s.SetSndFileNamesCommaList("\"My Song.mp3\"");
  s.SetFlashCommaList("300,400");
  s.SetFlashSizesCommaList("1,2");
  s.SetFlashFileNamesCommaList("a.swf");
  EXPECT_EQ(s.SndCount(), 2);
  EXPECT_EQ(s.GetSndOffset(1), 200);
  EXPECT_EQ(s.GetSndFileName(0), "My Song.mp3");
  EXPECT_EQ(s.GetSndSize(0), 10);
  EXPECT_EQ(s.FlashCount(), 2);
  EXPECT_EQ(s.GetFlashSize(1), 2);
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // The lambdas hold s by reference and run only in the loop below, while s is alive. No effect
  // list was set, so even index 0 is out of bounds for GetEffect.
  const Case outOfBounds[] = {
      {"SndSize", [&] { s.GetSndSize(1); }},
      {"SndFileName", [&] { s.GetSndFileName(1); }},
      {"SndOffset", [&] { s.GetSndOffset(2); }},
      {"FlashFileName", [&] { s.GetFlashFileName(1); }},
      {"FlashOffset", [&] { s.GetFlashOffset(-1); }},
      {"FlashSize", [&] { s.GetFlashSize(2); }},
      {"Effect", [&] { s.GetEffect(0); }},
  };
  for (const Case& c : outOfBounds) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf(c.call), kIndexOutOfBounds);
  }
}

// ---- Writing the settings record --------------------------------------------------------

// The property names of a stream, in order, found by walking it with the value reader.
std::vector<std::string> PropertyNames(const std::vector<std::uint8_t>& stream) {
  MemorySource source(stream);
  // Skips the four signature bytes "TPF0". The two short strings after them are the class name and
  // the component's own name, which must be consumed to reach the first property.
  source.Seek(4);
  ReadShortString(source);
  ReadShortString(source);
  std::vector<std::string> names;
  for (;;) {
    // A property starts with its name as a length byte and characters, so a zero length can't
    // begin a property and marks the end of the list.
    const std::uint8_t length = source.ReadByte();
    if (length == 0) break;
    // The length byte was only peeked at; ReadShortString expects to read it itself, so the
    // position goes back by one.
    source.Seek(source.Position() - 1);
    names.push_back(ReadShortString(source));
    // The value has to be passed over in full, whatever its tag, or the next turn would take bytes
    // of the value for a name.
    SkipValue(source);
  }
  return names;
}

// The value of one property of a stream.
Value PropertyValueOf(const std::vector<std::uint8_t>& stream, std::string_view name) {
  // Takes the same path through the stream as PropertyNames, but decodes the values instead of
  // skipping them.
  MemorySource source(stream);
  source.Seek(4);
  ReadShortString(source);
  ReadShortString(source);
  for (;;) {
    if (source.ReadByte() == 0) break;
    source.Seek(source.Position() - 1);
    const std::string n = ReadShortString(source);
    // Read before the names are compared, since a value that isn't wanted must still be consumed
    // to reach the next property. The first match wins.
    Value v = ReadValue(source);
    if (n == name) return v;
  }
  // Records a failure without leaving the function, because the fatal gtest macros can't be used
  // where a value is returned. The caller goes on with an empty Value, so its own expectations may
  // fail as well.
  ADD_FAILURE() << name << " not written";
  return {};
}

TEST(SettingsWriterTest, DefaultRecordLayout) {
  const std::vector<std::uint8_t> stream = WriteComponentStream(TSSFileLocations{});
  // The header takes 22 bytes: 4 of signature, 1 length byte (0x10 = 16), 16 characters of class
  // name and 1 zero byte for the empty component name.
  const std::string head(stream.begin(), stream.begin() + 22);
  // The explicit length keeps the final zero byte, at which the string would otherwise end.
  EXPECT_EQ(head, std::string("TPF0\x10TSSFileLocations\x00", 22));
  // Empty texts, empty lists and the default pitch are left out, whereas flags that are false and
  // numbers that are zero are still written. The next test fills in the missing ones.
  EXPECT_EQ(PropertyNames(stream),
            (std::vector<std::string>{
                "TextFont.Charset", "TextFont.Color", "TextFont.Height", "TextFont.Name",
                "TextFont.Style", "lRandomStyle", "lRandomPic", "lClearOldImage", "lStretch",
                "Interval", "SoundRandom", "lSoundLoop", "lMute", "lExitMouseMove",
                "lExitMouseClick", "lExitKeyPress", "lShowMouseCursor", "lExitFSCommandQuit"}));
  // Two end marks close the stream: one for the property list and one for the list of child
  // components, which is empty here.
  EXPECT_EQ(stream[stream.size() - 1], 0);
  EXPECT_EQ(stream[stream.size() - 2], 0);
  EXPECT_EQ(PropertyValueOf(stream, "TextFont.Color").text, "clWindowText");
  EXPECT_EQ(PropertyValueOf(stream, "TextFont.Charset").text, "DEFAULT_CHARSET");
  // An empty set is still written as a set, so the property is present with no names in it.
  const Value style = PropertyValueOf(stream, "TextFont.Style");
  EXPECT_EQ(style.tag, ValueTag::kSet);
  EXPECT_TRUE(style.names.empty());
  EXPECT_EQ(PropertyValueOf(stream, "lStretch").tag, ValueTag::kFalse);
}

// Gives a value to everything the default record leaves out: Text, the pitch, five texts and ten
// lists. That adds 17 names to the 18 of DefaultRecordLayout, and the 35 must come in this fixed
// order.
TEST(SettingsWriterTest, FullRecordWritesEveryPropertyInOrder) {
  TSSFileLocations s;
  s.Text = "t";
  s.TextFont.Pitch = TFontPitch::fpFixed;
  s.Title = s.Author = s.Email = s.Web = s.Ver = "x";
  // Pointers are needed so that the loop changes the record's own lists and not copies. What the
  // entry says doesn't matter, only that no list is empty.
  for (auto* list :
       {&s.EffectList, &s.PicList, &s.PicFileNamesList, &s.SndList, &s.SndFileNamesList,
        &s.SndSizesList, &s.FlashList, &s.FlashFileNamesList, &s.FlashSizesList, &s.DescriptList}) {
    *list = {"1"};
  }
  EXPECT_EQ(PropertyNames(WriteComponentStream(s)),
            (std::vector<std::string>{"Text",
                                      "TextFont.Charset",
                                      "TextFont.Color",
                                      "TextFont.Height",
                                      "TextFont.Name",
                                      "TextFont.Pitch",
                                      "TextFont.Style",
                                      "lRandomStyle",
                                      "lRandomPic",
                                      "lClearOldImage",
                                      "lStretch",
                                      "Interval",
                                      "SoundRandom",
                                      "lSoundLoop",
                                      "lMute",
                                      "lExitMouseMove",
                                      "lExitMouseClick",
                                      "lExitKeyPress",
                                      "lShowMouseCursor",
                                      "lExitFSCommandQuit",
                                      "Title",
                                      "Author",
                                      "Email",
                                      "Web",
                                      "Ver",
                                      "EffectCommaList",
                                      "PicCommaList",
                                      "PicFileNamesCommaList",
                                      "SndCommaList",
                                      "SndFileNamesCommaList",
                                      "SndSizesCommaList",
                                      "FlashCommaList",
                                      "FlashFileNamesCommaList",
                                      "FlashSizesCommaList",
                                      "DescriptCommaList"}));
}

// Values sit on both sides of each limit of the signed ranges. One byte holds -128 to 127, so 128
// and -129 are the first to need two; two bytes hold -32768 to 32767, so 32768 and -32769 are the
// first to need four.
TEST(SettingsWriterTest, IntegersUseTheSmallestTag) {
  struct Case {
    std::int32_t value;
    ValueTag tag;
  };
  for (const Case c :
       {Case{0, ValueTag::kInt8}, Case{127, ValueTag::kInt8}, Case{-128, ValueTag::kInt8},
        Case{128, ValueTag::kInt16}, Case{-129, ValueTag::kInt16}, Case{32767, ValueTag::kInt16},
        Case{32768, ValueTag::kInt32}, Case{-32769, ValueTag::kInt32},
        Case{INT32_MIN, ValueTag::kInt32}}) {
    SCOPED_TRACE(c.value);
    TSSFileLocations s;
    s.Interval = c.value;
    const Value v = PropertyValueOf(WriteComponentStream(s), "Interval");
    EXPECT_EQ(v.tag, c.tag);
    EXPECT_EQ(v.integer, c.value);
  }
}

TEST(SettingsWriterTest, LongTextUsesTheLongStringTag) {
  TSSFileLocations s;
  // 255 is the largest length that fits the one-byte count of a short string; the title below, one
  // character longer, must switch to the long form.
  s.Text = std::string(255, 'a');
  s.Title = std::string(256, 'b');
  // The joined text decides the tag, not the entries: 60 entries of 7 characters and 59 commas
  // make 479 characters, more than 255.
  for (int i = 0; i < 60; ++i) s.PicList.push_back("1234567");
  const std::vector<std::uint8_t> stream = WriteComponentStream(s);
  EXPECT_EQ(PropertyValueOf(stream, "Text").tag, ValueTag::kString);
  EXPECT_EQ(PropertyValueOf(stream, "Title").tag, ValueTag::kLString);
  EXPECT_EQ(PropertyValueOf(stream, "PicCommaList").tag, ValueTag::kLString);
  EXPECT_EQ(PropertyValueOf(stream, "Title").text, s.Title);
}

TEST(SettingsWriterTest, EmptyStringsAreNotWritten) {
  // The writer leaves out empty strings, so an empty font name reads back as the default.
  TSSFileLocations s;
  s.TextFont.Name = "";
  const std::vector<std::uint8_t> stream = WriteComponentStream(s);
  const std::vector<std::string> names = PropertyNames(stream);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TextFont.Name"), 0);
  MemorySource source(stream);
  TSSFileLocations read;
  // This overload fills an existing record. The stream holds no font name, so the default set by
  // the constructor stays, and an empty font name therefore can't survive a round trip.
  ReadComponentStream(source, read);
  EXPECT_EQ(read.TextFont.Name, "MS Sans Serif");
}

TEST(SettingsWriterTest, ColoursWithoutIdentifierAreIntegers) {
  TSSFileLocations s;
  s.TextFont.Color = 0x123456;
  const Value v = PropertyValueOf(WriteComponentStream(s), "TextFont.Color");
  // 0x123456 is 1193046, beyond the two-byte range, so the four-byte tag is the smallest that
  // fits.
  EXPECT_EQ(v.tag, ValueTag::kInt32);
  EXPECT_EQ(v.integer, 0x123456);
  // A TColor holds blue, green and red from the high byte down, so this value is full blue and
  // full green without red: aqua.
  s.TextFont.Color = 0x00FFFF00;
  EXPECT_EQ(PropertyValueOf(WriteComponentStream(s), "TextFont.Color").text, "clAqua");
}

// Each row changes one setting away from its default; writing and reading back must
// reproduce it and leave everything else as it was.
struct RoundTripCase {
  // Also becomes the suffix of the gtest name, so it must be unique among the rows and made of
  // letters and digits.
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  void (*change)(TSSFileLocations&);
};

// Compares field by field so that a failure points at the setting. A new setting has to be added
// here, or its loss in a round trip would go unnoticed.
void ExpectSameSettings(const TSSFileLocations& a, const TSSFileLocations& b) {
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_TRUE(a.TextFont == b.TextFont);
  EXPECT_EQ(a.lRandomStyle, b.lRandomStyle);
  EXPECT_EQ(a.lRandomPic, b.lRandomPic);
  EXPECT_EQ(a.lClearOldImage, b.lClearOldImage);
  EXPECT_EQ(a.lStretch, b.lStretch);
  EXPECT_EQ(a.Interval, b.Interval);
  EXPECT_EQ(a.SoundRandom, b.SoundRandom);
  EXPECT_EQ(a.lSoundLoop, b.lSoundLoop);
  EXPECT_EQ(a.lMute, b.lMute);
  EXPECT_EQ(a.lExitMouseMove, b.lExitMouseMove);
  EXPECT_EQ(a.lExitMouseClick, b.lExitMouseClick);
  EXPECT_EQ(a.lExitKeyPress, b.lExitKeyPress);
  EXPECT_EQ(a.lShowMouseCursor, b.lShowMouseCursor);
  EXPECT_EQ(a.lExitFSCommandQuit, b.lExitFSCommandQuit);
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.Author, b.Author);
  EXPECT_EQ(a.Email, b.Email);
  EXPECT_EQ(a.Web, b.Web);
  EXPECT_EQ(a.Ver, b.Ver);
  EXPECT_EQ(a.EffectList, b.EffectList);
  EXPECT_EQ(a.PicList, b.PicList);
  EXPECT_EQ(a.PicFileNamesList, b.PicFileNamesList);
  EXPECT_EQ(a.SndList, b.SndList);
  EXPECT_EQ(a.SndFileNamesList, b.SndFileNamesList);
  EXPECT_EQ(a.SndSizesList, b.SndSizesList);
  EXPECT_EQ(a.FlashList, b.FlashList);
  EXPECT_EQ(a.FlashFileNamesList, b.FlashFileNamesList);
  EXPECT_EQ(a.FlashSizesList, b.FlashSizesList);
  EXPECT_EQ(a.DescriptList, b.DescriptList);
}

class SettingsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SettingsRoundTripTest, WriterOutputReadsBack) {
  TSSFileLocations original;
  GetParam().change(original);
  const std::vector<std::uint8_t> stream = WriteComponentStream(original);
  MemorySource source(stream);
  std::unique_ptr<Component> read = ReadComponentStream(source);
  // Must be fatal: the static_cast below is valid only when the reader has created this very
  // class.
  ASSERT_NE(dynamic_cast<TSSFileLocations*>(read.get()), nullptr);
  // The reader has to stop exactly at the end, past both end marks. Bytes left over would
  // otherwise go unnoticed when all the fields match.
  EXPECT_EQ(source.Position(), static_cast<std::int64_t>(stream.size()));
  ExpectSameSettings(static_cast<TSSFileLocations&>(*read), original);
}

// Rows beyond the plain ones aim at the encodings: bytes above 0x7F and quotes in Text, colours
// and charsets with and without an identifier, a 300-character title. List entries with a blank,
// comma, quote or tab must come back whole, and a list holding one empty name must stay distinct
// from an empty list. LongList joins to at least 200 * 5 + 199 = 1199 characters, which needs a
// long string. The last argument names the tests after the rows.
INSTANTIATE_TEST_SUITE_P(
    EverySetting, SettingsRoundTripTest,
    ::testing::Values(
        RoundTripCase{"Defaults", [](TSSFileLocations&) {}},
        RoundTripCase{"Text", [](TSSFileLocations& s) { s.Text = "Caf\xE9 \x80 \"quoted\""; }},
        RoundTripCase{"FontName", [](TSSFileLocations& s) { s.TextFont.Name = "Arial"; }},
        RoundTripCase{"FontHeight", [](TSSFileLocations& s) { s.TextFont.Height = -48; }},
        RoundTripCase{"FontPositiveHeight", [](TSSFileLocations& s) { s.TextFont.Height = 300; }},
        RoundTripCase{"FontColorRgb", [](TSSFileLocations& s) { s.TextFont.Color = 0x00123456; }},
        RoundTripCase{"FontColorIdent", [](TSSFileLocations& s) { s.TextFont.Color = 0x0000FFFF; }},
        RoundTripCase{"FontColorNone", [](TSSFileLocations& s) { s.TextFont.Color = 0x1FFFFFFF; }},
        RoundTripCase{"FontCharsetIdent", [](TSSFileLocations& s) { s.TextFont.Charset = 238; }},
        RoundTripCase{"FontCharsetOther", [](TSSFileLocations& s) { s.TextFont.Charset = 99; }},
        RoundTripCase{"FontStyleAll", [](TSSFileLocations& s) { s.TextFont.Style = 15; }},
        RoundTripCase{"FontStyleItalic", [](TSSFileLocations& s) { s.TextFont.Style = fsItalic; }},
        RoundTripCase{"FontPitchFixed",
                      [](TSSFileLocations& s) { s.TextFont.Pitch = TFontPitch::fpFixed; }},
        RoundTripCase{"FontPitchVariable",
                      [](TSSFileLocations& s) { s.TextFont.Pitch = TFontPitch::fpVariable; }},
        RoundTripCase{"lRandomStyle", [](TSSFileLocations& s) { s.lRandomStyle = true; }},
        RoundTripCase{"lRandomPic", [](TSSFileLocations& s) { s.lRandomPic = true; }},
        RoundTripCase{"lClearOldImage", [](TSSFileLocations& s) { s.lClearOldImage = true; }},
        RoundTripCase{"lStretch", [](TSSFileLocations& s) { s.lStretch = true; }},
        RoundTripCase{"IntervalLarge", [](TSSFileLocations& s) { s.Interval = 123456789; }},
        RoundTripCase{"IntervalNegative", [](TSSFileLocations& s) { s.Interval = -2; }},
        RoundTripCase{"SoundRandom", [](TSSFileLocations& s) { s.SoundRandom = 3; }},
        RoundTripCase{"lSoundLoop", [](TSSFileLocations& s) { s.lSoundLoop = true; }},
        RoundTripCase{"lMute", [](TSSFileLocations& s) { s.lMute = true; }},
        RoundTripCase{"lExitMouseMove", [](TSSFileLocations& s) { s.lExitMouseMove = true; }},
        RoundTripCase{"lExitMouseClick", [](TSSFileLocations& s) { s.lExitMouseClick = true; }},
        RoundTripCase{"lExitKeyPress", [](TSSFileLocations& s) { s.lExitKeyPress = true; }},
        RoundTripCase{"lShowMouseCursor", [](TSSFileLocations& s) { s.lShowMouseCursor = true; }},
        RoundTripCase{"lExitFSCommandQuit",
                      [](TSSFileLocations& s) { s.lExitFSCommandQuit = true; }},
        RoundTripCase{"Title", [](TSSFileLocations& s) { s.Title = std::string(300, 'T'); }},
        RoundTripCase{"Author", [](TSSFileLocations& s) { s.Author = "A. Author"; }},
        RoundTripCase{"Email", [](TSSFileLocations& s) { s.Email = "a@example.org"; }},
        RoundTripCase{"Web", [](TSSFileLocations& s) { s.Web = "http://example.org/"; }},
        RoundTripCase{"Ver", [](TSSFileLocations& s) { s.Ver = "flash"; }},
        RoundTripCase{"Effects", [](TSSFileLocations& s) { s.EffectList = {"0", "127", "64"}; }},
        RoundTripCase{"PicOffsets", [](TSSFileLocations& s) { s.PicList = {"681472", "790593"}; }},
        RoundTripCase{
            "PicNames",
            [](TSSFileLocations& s) { s.PicFileNamesList = {"a b.jpg", "c,d.jpg", "e\"f.jpg"}; }},
        RoundTripCase{"SndOffsets", [](TSSFileLocations& s) { s.SndList = {"1", "2"}; }},
        RoundTripCase{"SndNames",
                      [](TSSFileLocations& s) { s.SndFileNamesList = {"My Song.mp3", ""}; }},
        RoundTripCase{"SndSingleEmptyName", [](TSSFileLocations& s) { s.SndFileNamesList = {""}; }},
        RoundTripCase{"SndSizes", [](TSSFileLocations& s) { s.SndSizesList = {"0", "99"}; }},
        RoundTripCase{"FlashOffsets", [](TSSFileLocations& s) { s.FlashList = {"5"}; }},
        RoundTripCase{"FlashNames",
                      [](TSSFileLocations& s) { s.FlashFileNamesList = {"m\tv.swf"}; }},
        RoundTripCase{"FlashSizes", [](TSSFileLocations& s) { s.FlashSizesList = {"7", "8"}; }},
        RoundTripCase{"Descriptions",
                      [](TSSFileLocations& s) { s.DescriptList = {"first one", "", "third"}; }},
        RoundTripCase{"LongList",
                      [](TSSFileLocations& s) { s.DescriptList.assign(200, "entry"); }}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Paths --------------------------------------------------------------------------

TEST(PathTest, JoinPath) {
  // A slash is added only when the folder lacks one. An empty folder gets none, since "/a.mp3"
  // would turn a relative name into one at the root.
  EXPECT_EQ(JoinPath("/tmp/show/", "a.mp3"), "/tmp/show/a.mp3");
  EXPECT_EQ(JoinPath("/tmp/show", "a.mp3"), "/tmp/show/a.mp3");
  EXPECT_EQ(JoinPath("", "a.mp3"), "a.mp3");
  EXPECT_EQ(JoinPath("/", "a.mp3"), "/a.mp3");
}

// The name is what follows the last slash, backslash or colon, on any system: "a/b\c:d" gives "d".
// What remains may be empty, "." or "..", which would mean the folder itself or its parent, so an
// underscore goes in front. Three dots have no such meaning and stay.
TEST(PathTest, ExtractionNameKeepsOnlyTheLastComponentAndStaysInTheFolder) {
  struct Case {
    const char* listed;
    const char* name;
  };
  const Case cases[] = {
      {"song.mp3", "song.mp3"},
      {"C:\\Music\\song.mp3", "song.mp3"},
      {"C:song.mp3", "song.mp3"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\x.swf", "x.swf"},
      {"/abs/path/movie.swf", "movie.swf"},
      {"a/b\\c:d", "d"},
      {"My Song.mp3", "My Song.mp3"},
      {"", "_"},
      {".", "_."},
      {"..", "_.."},
      {"dir/", "_"},
      {"dir\\..", "_.."},
      {"x:..", "_.."},
      {"...", "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    EXPECT_EQ(ExtractionName(c.listed), c.name);
    // The path must use the same cleaned name, directly under the folder.
    EXPECT_EQ(ExtractionPath("/tmp/show/", c.listed), std::string("/tmp/show/") + c.name);
  }
}

// Device names get an underscore in front, judged by the part before the dot; a trailing dot or
// blank gets one behind, so that it is no longer last; characters that Windows forbids are each
// replaced by one. Names are UTF-8 here, so the superscript digits are two bytes, C2 B9 for 1, and
// ordinary accented letters pass unchanged.
TEST(PathTest, WindowsFileNamesNameAFileOfTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"music.mp3", "music.mp3"},
      {"con", "_con"},                  // a device, in any letter case
      {"NUL.mp3", "_NUL.mp3"},          // with an extension too
      {"Com7.wav", "_Com7.wav"},
      {"lpt1 .mid", "_lpt1 .mid"},      // blanks before the dot are cut off as well
      {"CONOUT$", "_CONOUT$"},
      {"COM0.mp3", "_COM0.mp3"},        // 0 is a port's digit too
      {"lpt0", "_lpt0"},
      {"COM\xC2\xB9.mp3", "_COM\xC2\xB9.mp3"},  // and the superscripts 1, 2 and 3
      {"com\xC2\xB2", "_com\xC2\xB2"},
      {"Lpt\xC2\xB3 .wav", "_Lpt\xC2\xB3 .wav"},
      {"LPT\xC2\xB9", "_LPT\xC2\xB9"},
      {"COM\xC2\xB4.mp3", "COM\xC2\xB4.mp3"},  // an acute accent is no digit
      {"COM10.mp3", "COM10.mp3"},                // nor are two digits
      {"console.mp3", "console.mp3"},
      {"_..", "_.._"},                  // a trailing dot would be cut off
      {"tune.mp3 ", "tune.mp3 _"},
      {"a?b*c|d\"e<f>g.mp3", "a_b_c_d_e_f_g.mp3"},
      {"tab\there", "tab_here"},
      {"caf\xC3\xA9.mp3", "caf\xC3\xA9.mp3"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(WindowsFileName(name), expected) << name;
}

// The listed name is in Windows-1252, where E9 is an accented e and 80 the euro sign; in UTF-8
// they become C3 A9 and E2 82 AC. The folders in the listed name are dropped.
TEST(PathTest, ExtractionFilePathConvertsTheNameToUtf8) {
  // The file goes into the folder under the system's own separator, named in UTF-8.
  const std::filesystem::path file =
      ExtractionFilePath("/tmp/show", "C:\\M\xFAsica\\caf\xE9 \x80.mp3");
  EXPECT_EQ(file.parent_path(), std::filesystem::path("/tmp/show"));
  // Under C++20 u8string() yields char8_t characters, which don't compare with a plain string, so
  // the bytes are copied into one.
  const std::u8string name = file.filename().u8string();
  EXPECT_EQ(std::string(name.begin(), name.end()), "caf\xC3\xA9 \xE2\x82\xAC.mp3");
#ifdef _WIN32
  // Windows' own meanings of names never apply to an extracted file.
  EXPECT_EQ(ExtractionFilePath("/tmp/show", "..").filename(), "_.._");
  // The result is that of both rules in turn: the folder part goes first, leaving "NUL.mp3", which
  // is then recognised as a device name. Likewise ".." becomes "_.." and then "_.._".
  EXPECT_EQ(ExtractionFilePath("/tmp/show", "C:\\x\\NUL.mp3").filename(), "_NUL.mp3");
#else
  // Elsewhere the Windows rules don't apply, so "NUL.mp3" keeps its name and "_.." gets no second
  // underscore; ".." itself still means the parent folder and must be changed.
  EXPECT_EQ(ExtractionFilePath("/tmp/show", "..").filename(), "_..");
  EXPECT_EQ(ExtractionFilePath("/tmp/show", "C:\\x\\NUL.mp3").filename(), "NUL.mp3");
#endif
}

}  // namespace
}  // namespace lanternslide::package
