/*
 * Checks how a show is laid out behind a player program: picture, music and movie records, then
 * the settings record, then a trailer of two 20-character fields giving the block's size and the
 * settings record's offset. Trailer parsing is tested alone first. MakeShow then has
 * ContentBlockWriter write a small show and keeps the original media beside it, so later tests can
 * read it back, list it with InspectShow or damage it. Readers go from the trailer to the settings
 * and from there to the media, so a test that moves the settings record must write a matching
 * trailer.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "package/byte_source.h"
#include "package/content_block.h"
#include "package/errors.h"
#include "package/show_walk.h"
#include "package/stream_writer.h"
#include "package_fixtures.h"
#include "stream_bytes.h"
#include "support/test_support.h"

namespace lanternslide::package {
namespace {

using testing::StreamBytes;

// Gives a trailer field with the text on the left and spaces after it. The resize also cuts: text
// longer than the field would lose its end without notice, so callers pass at most 20 characters.
std::vector<std::uint8_t> Field(std::string_view text) {
  std::vector<std::uint8_t> f(text.begin(), text.end());
  f.resize(kTrailerFieldWidth, ' ');
  return f;
}

// ---- Trailer fields ---------------------------------------------------------------------

TEST(TrailerTest, FieldForms) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> field;
    std::int32_t value;
  };
  // The three fields made by hand cover paddings that Field() does not produce: zero bytes after
  // the digits, spaces before them, and a zero byte in the middle.
  std::vector<std::uint8_t> zeroPadded(20, 0);
  std::copy_n("657113", 6, zeroPadded.begin());
  std::vector<std::uint8_t> rightAligned(20, ' ');
  std::copy_n("1337290", 7, rightAligned.end() - 7);
  std::vector<std::uint8_t> zeroInside = Field("12");
  // The second digit of "12" becomes a zero byte, which ends the text although spaces follow it,
  // so the value is 1 and not 12.
  zeroInside[1] = 0;
  // Tab, line ends and a 0x01 byte stand around the 42; they are trimmed like spaces. A space
  // between digits is different: "12 34" below is no number and reads as 0.
  std::vector<std::uint8_t> controls = Field("\t\r\n 42 \x01");
  const Case cases[] = {
      {"LeftAligned", Field("657113"), 657113},
      {"RightAligned", rightAligned, 1337290},
      {"ZeroPadded", zeroPadded, 657113},
      {"ZeroEndsText", zeroInside, 1},
      {"ControlCharactersTrimmed", controls, 42},
      {"AllSpaces", Field(""), 0},
      {"AllZero", std::vector<std::uint8_t>(20, 0), 0},
      {"NotANumber", Field("MZ\x90"), 0},
      {"BlankInside", Field("12 34"), 0},
      {"Hex", Field("$FF"), 255},
      {"Negative", Field("-5"), -5},
      {"TwentyDigits", std::vector<std::uint8_t>(20, '9'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A field that is no number gives 0 and not an error, and so do twenty nines, which are too
    // large for 32 bits. A caller therefore cannot tell a bad field from a written 0 by the value
    // alone.
    EXPECT_EQ(ParseTrailerField(c.field), c.value);
  }
}

// The largest 32-bit value has ten digits, so a non-negative offset fits the field with at least
// ten spaces to spare.
TEST(TrailerTest, WrittenFieldsAreLeftAlignedAndPadded) {
  EXPECT_EQ(FormatTrailerField(657113), "657113              ");
  EXPECT_EQ(FormatTrailerField(0), "0                   ");
  EXPECT_EQ(FormatTrailerField(2147483647), "2147483647          ");
}

// A program file of 1,338,585 bytes followed by a trailer, as in a real show.
std::vector<std::uint8_t> FileWithTrailer(std::vector<std::uint8_t> first,
                                          std::vector<std::uint8_t> second) {
  // The length matters to the expected numbers: with the 40 bytes of trailer the file has
  // 1,338,625 bytes, and the block start is counted back from there.
  std::vector<std::uint8_t> file(1338585, 0x90);
  file.insert(file.end(), first.begin(), first.end());
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

TEST(TrailerTest, LocatesBlockAndSettings) {
  std::vector<std::uint8_t> zero1(20, 0), zero2(20, 0);
  std::copy_n("657113", 6, zero1.begin());
  std::copy_n("1337290", 7, zero2.begin());
  std::vector<std::uint8_t> right1(20, ' '), right2(20, ' ');
  std::copy_n("657113", 6, right1.end() - 6);
  std::copy_n("1337290", 7, right2.end() - 7);
  // The same two numbers in three paddings must give the same trailer, as the reader may not
  // depend on which one a writer chose.
  for (const auto& [name, file] :
       {std::pair{"Spaces", FileWithTrailer(Field("657113"), Field("1337290"))},
        std::pair{"Zeros", FileWithTrailer(zero1, zero2)},
        std::pair{"RightAligned", FileWithTrailer(right1, right2)}}) {
    SCOPED_TRACE(name);
    MemorySource source(file);
    const std::optional<Trailer> t = ReadTrailer(source);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->blockSize, 657113);
    EXPECT_EQ(t->settingsOffset, 1337290);
    // The block size leaves out the trailer: 1338625 - 40 - 657113 = 681472. Counting the trailer
    // into the block would put the start 40 bytes too late.
    EXPECT_EQ(BlockStart(source, t->blockSize), 681472);
    EXPECT_EQ(ReadSettingsOffset(source), 1337290);
  }
}

// A file too short for a field gives an empty optional, which is distinct from a field that reads
// as 0.
TEST(TrailerTest, ShortFilesGiveNoFields) {
  const std::vector<std::uint8_t> ten(10, '1');
  MemorySource source(ten);
  EXPECT_FALSE(ReadBlockSize(source));
  EXPECT_FALSE(ReadSettingsOffset(source));
  EXPECT_FALSE(ReadTrailer(source));
  // Thirty bytes have room for one field, but the block size begins 40 bytes before the end, so
  // neither it nor the whole trailer can be read. The bytes are digits, so the length is the sole
  // reason to refuse them.
  const std::vector<std::uint8_t> thirty(30, '1');
  MemorySource thirtySource(thirty);
  EXPECT_FALSE(ReadBlockSize(thirtySource));
  EXPECT_FALSE(ReadTrailer(thirtySource));
}

TEST(TrailerTest, ProgramWithoutBlockReadsZerosAndFailsAtTheFirstRecord) {
  std::vector<std::uint8_t> program(5000);
  // The pattern fills the last 40 bytes with values that do not form numbers, so both fields are
  // present but read as 0.
  for (std::size_t i = 0; i < program.size(); ++i)
    program[i] = static_cast<std::uint8_t>(i * 7 + 3);
  program[0] = 'M';
  program[1] = 'Z';
  MemorySource source(program);
  const std::optional<Trailer> t = ReadTrailer(source);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (Trailer{0, 0}));
  TSSFileLocations settings;
  // Offset 0 leads to the program's own "MZ", which opens no component stream. A player without a
  // show is thus found out at its first record and not at its trailer.
  EXPECT_EQ(MessageOf([&] { ReadSettingsRecord(source, t->settingsOffset, settings); }),
            kInvalidStreamFormat);
  // A block size of 0 puts the block start at 5000 - 40 = 4960, the trailer itself, where no
  // picture record begins either.
  EXPECT_EQ(MessageOf([&] { ReadPictureRecord(source, BlockStart(source, t->blockSize)); }),
            kInvalidStreamFormat);
}

// ---- A whole show, written by the block writer and read back --------------------------------

std::vector<std::uint8_t> SmallJpeg(int size, std::uint8_t shade) {
  return MakeJpeg(size, size, true, false,
                  [shade](int, int) { return surface::RgbColor(shade, shade, shade); });
}

// A 2 by 2, 24-bit bitmap file.
std::vector<std::uint8_t> SmallBmp() {
  StreamBytes b;
  // The file size is 14 bytes of file header, 40 of info header and 16 of pixels; the pixels start
  // at 14 + 40 = 54.
  b.Text("BM").I32(14 + 40 + 16).I32(0).I32(54);
  b.I32(40).I32(2).I32(2).I16(1).I16(24).I32(0).I32(16).I32(0).I32(0).I32(0).I32(0);
  // Pixels are stored blue, green, red, with the bottom row first. Two pixels take 6 bytes and a
  // row is padded to a multiple of 4, so each row has 8 bytes and the two rows have 16.
  b.Raw({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
  return b.Bytes();
}

// A written show together with what went into it, so a test can compare the bytes read back with
// the originals. Tests that damage it change the file and leave the media vectors alone.
struct Show {
  std::vector<std::uint8_t> file;
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<std::vector<std::uint8_t>> sounds;
  std::vector<std::vector<std::uint8_t>> flashes;
  // The settings as the writer returned them, with the media lists filled in. ReplaceSettings
  // starts from this copy, so a change to one entry leaves the others valid.
  TSSFileLocations written;
  // Also the index in the file at which the block begins.
  std::size_t playerSize = 0;
};

Show MakeShow(std::size_t playerSize = 3000) {
  Show show;
  show.playerSize = playerSize;
  // The filler stands for the player. Its bytes open no record, so an offset that wrongly leads
  // into it fails.
  show.file.assign(playerSize, 0xCC);
  show.pictures = {SmallJpeg(16, 40), SmallBmp(), SmallJpeg(24, 200)};
  // The middle music file is empty on purpose: a record of length 0 shares its offset with the one
  // after it and must not count as an overlap. The 70,000-byte one makes repeated reads costly
  // enough to measure.
  show.sounds = {std::vector<std::uint8_t>(777, 0x11), {}, std::vector<std::uint8_t>(70000, 0x22)};
  show.flashes = {std::vector<std::uint8_t>(333, 0x33)};
  // Offsets in the settings count from the start of the whole file, so the writer must know the
  // player's size before it lays anything out. A wrong size here would shift every offset it
  // stores.
  ContentBlockWriter writer(static_cast<std::int64_t>(playerSize));
  writer.AddJpegPicture("first.jpg", show.pictures[0]);
  writer.AddBitmapPicture("second picture.bmp", show.pictures[1]);
  writer.AddJpegPicture("third.jpg", show.pictures[2]);
  writer.AddSound("C:\\Music\\One Song.mp3", show.sounds[0]);
  writer.AddSound("empty.wav", show.sounds[1]);
  writer.AddSound("three.mp3", show.sounds[2]);
  writer.AddFlash("movie.swf", show.flashes[0]);
  TSSFileLocations settings;
  settings.Ver = "photo";
  settings.Title = "Holiday";
  settings.Interval = 5000;
  settings.SetEffectCommaList("1,2,127");
  settings.SetPicCommaList("1,2,3,4,5");  // replaced by the writer
  std::ostringstream out;
  show.written = writer.Write(settings, out);
  const std::string block = out.str();
  // The writer's output already ends with the settings record and the trailer, so appending it to
  // the player completes the file.
  show.file.insert(show.file.end(), block.begin(), block.end());
  return show;
}

TEST(ContentBlockTest, WrittenShowReadsBack) {
  const Show show = MakeShow();
  MemorySource file(show.file);
  const std::optional<Trailer> trailer = ReadTrailer(file);
  ASSERT_TRUE(trailer);
  EXPECT_EQ(BlockStart(file, trailer->blockSize), static_cast<std::int64_t>(show.playerSize));

  TSSFileLocations settings;
  ReadSettingsRecord(file, trailer->settingsOffset, settings);
  // Reading must stop exactly at the trailer; a position before or after it would mean that the
  // record was read with a wrong length.
  EXPECT_EQ(file.Position(), file.Size() - kTrailerSize)
      << "the settings record ends at the trailer";
  EXPECT_EQ(settings.Ver, "photo");
  EXPECT_EQ(settings.Title, "Holiday");
  EXPECT_EQ(settings.Interval, 5000);
  EXPECT_EQ(settings.EffectCount(), 3);
  EXPECT_EQ(settings.PicFileNamesList,
            (std::vector<std::string>{"first.jpg", "second picture.bmp", "third.jpg"}));

  ASSERT_EQ(settings.PicCount(), 3);
  EXPECT_EQ(settings.GetPicOffset(0), static_cast<std::int32_t>(show.playerSize))
      << "the first picture opens the block";
  // Each picture must begin where reading the one before it stopped, which shows that there is no
  // gap between the records and that the reader consumes a record completely.
  std::int64_t expectedNext = settings.GetPicOffset(0);
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(settings.GetPicOffset(i), expectedNext) << "pictures follow one another";
    const std::unique_ptr<TImage> image = ReadPictureRecord(file, settings.GetPicOffset(i));
    // Taken right after the read, while the source still stands at the record's end.
    expectedNext = file.Position();
    const auto bytes = image->Picture.FileBytes();
    // The picture's bytes come back as they were given, not encoded anew, so a JPEG loses nothing
    // on its way through a show.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              show.pictures[static_cast<std::size_t>(i)]);
    // The record's own size properties, as stored, against the sizes the pictures were made at.
    const int side[] = {16, 2, 24};
    EXPECT_EQ(image->Width, side[i]);
    EXPECT_EQ(image->Height, side[i]);
    EXPECT_EQ(image->Picture.Width(), side[i]);
    EXPECT_EQ(image->Picture.Height(), side[i]);
  }

  ASSERT_EQ(settings.SndCount(), 3);
  EXPECT_EQ(settings.GetSndFileName(0), "C:\\Music\\One Song.mp3");
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The empty music file gives a size of 0 here, and copying it below must succeed with no
    // output.
    EXPECT_EQ(settings.GetSndSize(i),
              static_cast<std::int32_t>(show.sounds[static_cast<std::size_t>(i)].size()));
    std::ostringstream copy;
    CopyRawFile(file, settings.GetSndOffset(i), settings.GetSndSize(i), copy);
    const std::string s = copy.str();
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin(), s.end()),
              show.sounds[static_cast<std::size_t>(i)]);
  }
  ASSERT_EQ(settings.FlashCount(), 1);
  EXPECT_EQ(settings.GetFlashFileName(0), "movie.swf");
  std::ostringstream movie;
  CopyRawFile(file, settings.GetFlashOffset(0), settings.GetFlashSize(0), movie);
  EXPECT_EQ(movie.str(), std::string(333, '\x33'));
}

// What a program says when it holds no show it could play: nothing for a whole show, "no show"
// for a bare player or a file cut short, "damaged" when the settings record cannot be read.
TEST(MissingShowMessageTest, TellsABarePlayerAndADamagedShowApart) {
  const Show show = MakeShow();
  MemorySource whole(show.file);
  const std::int32_t settingsAt = ReadTrailer(whole)->settingsOffset;
  std::vector<std::uint8_t> damaged = show.file;
  // The record's first four bytes are overwritten and the trailer stays intact. The offset
  // therefore still leads to the place where a show should be, which is what separates a damaged
  // show from none.
  std::fill_n(damaged.begin() + settingsAt, 4, 'X');
  std::vector<std::uint8_t> bare(5000);
  for (std::size_t i = 0; i < bare.size(); ++i) bare[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // The 100 bytes cut off are the 40-byte trailer and 60 bytes of the settings record, so settings
  // text now stands where the trailer is read.
  const std::vector<std::uint8_t> cut(show.file.begin(), show.file.end() - 100);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The start of the expected message; for a damaged show the reader's own reason follows the
    // bracket.
    const char* says;  // nullptr: no message
  };
  const std::vector<Case> cases = {
      {"a whole show", show.file, nullptr},
      {"a bare player", bare, "This program holds no show."},
      {"a file of ten bytes", std::vector<std::uint8_t>(10, '7'), "This program holds no show."},
      {"a show cut short", cut, "This program holds no show."},
      {"a damaged settings record", damaged, "The show in this program is damaged ("},
  };
  lanternslide::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir.Path() / "show.scr";
    // The cases share one path, so the file is truncated each time; otherwise the ten-byte case
    // could keep the tail of the longer file before it.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    const std::optional<std::string> message = MissingShowMessage(file);
    if (c.says == nullptr) {
      EXPECT_FALSE(message) << *message;
      continue;
    }
    ASSERT_TRUE(message);
    // rfind with position 0 can match at the start alone, so this tests a prefix.
    EXPECT_EQ(message->rfind(c.says, 0), 0u) << *message;
    EXPECT_NE(message->find("lanternslide-tool build"), std::string::npos) << *message;
  }
}

TEST(ContentBlockTest, InspectListsEveryRecord) {
  const Show show = MakeShow();
  MemorySource file(show.file);
  const ShowInspection inspection = InspectShow(file);
  EXPECT_FALSE(inspection.error) << *inspection.error;
  ASSERT_TRUE(inspection.settings);
  EXPECT_EQ(inspection.blockStart, static_cast<std::int64_t>(show.playerSize));
  // The settings come first in the list although they are last in the file; then pictures at 1 to
  // 3, music at 4 to 6 and the movie at 7.
  ASSERT_EQ(inspection.records.size(), 1u + 3 + 3 + 1);
  EXPECT_EQ(inspection.records[0].kind, RecordKind::kSettings);
  EXPECT_EQ(inspection.records[0].offset + inspection.records[0].length,
            static_cast<std::int64_t>(show.file.size()) - kTrailerSize);
  EXPECT_EQ(inspection.records[1].pictureKind, GraphicKind::kJpeg);
  EXPECT_EQ(inspection.records[1].pictureWidth, 16);
  EXPECT_EQ(inspection.records[2].pictureKind, GraphicKind::kBitmap);
  EXPECT_EQ(inspection.records[2].pictureFileSize,
            static_cast<std::int64_t>(show.pictures[1].size()));
  EXPECT_EQ(inspection.records[2].name, "second picture.bmp");
  EXPECT_EQ(inspection.records[5].kind, RecordKind::kSound);
  // Index 5 is the second music file, the empty one: it is listed with length 0 and not left out.
  EXPECT_EQ(inspection.records[5].length, 0);
  EXPECT_EQ(inspection.records[7].kind, RecordKind::kFlash);
  // The records tile the block: every byte from the block start to the trailer is in one.
  std::int64_t covered = 0;
  for (const ShowRecordInfo& r : inspection.records) covered += r.length;
  // The sum of the lengths equals the block without its trailer. A gap between records would make
  // it smaller, and a record counted too long would make it larger.
  EXPECT_EQ(covered, static_cast<std::int64_t>(show.file.size() - show.playerSize) - kTrailerSize);
}

TEST(ContentBlockTest, ShowWithoutMedia) {
  // With no player and no media the settings record is the first thing in the file, so a settings
  // offset of 0 is valid here. In a show with a player the same 0 leads to the player's bytes and
  // fails.
  ContentBlockWriter writer(0);
  std::ostringstream out;
  writer.Write(TSSFileLocations{}, out);
  const std::string block = out.str();
  const std::vector<std::uint8_t> file(block.begin(), block.end());
  MemorySource source(file);
  const ShowInspection inspection = InspectShow(source);
  EXPECT_FALSE(inspection.error);
  EXPECT_EQ(inspection.records.size(), 1u);
  EXPECT_EQ(inspection.trailer->settingsOffset, 0);
}

// Each row damages a written show; reading it must fail with the given message (a prefix of it
// for wrapped messages) and never crash.
struct DamageCase {
  const char* name;
  // Changes the show in place before it is inspected. It may alter raw bytes or go through
  // ReplaceSettings, which writes a consistent trailer again.
  std::function<void(Show&)> damage;
  std::string message;
};

// Needed as the fixture of the TEST_P rows. The plain TESTs below may use the same suite name
// because the rows run as "Damage/DamagedShowTest", which GoogleTest treats as another suite.
class DamagedShowTest : public ::testing::TestWithParam<DamageCase> {};

// Overwrites one trailer field: 0 is the block size and 1 the settings offset. Field 1 starts at
// 40 - 20 = 20 bytes before the end. The file must still have its whole trailer.
void SetField(std::vector<std::uint8_t>& file, int which, std::string_view text) {
  const std::vector<std::uint8_t> f = Field(text);
  std::copy(f.begin(), f.end(), file.end() - kTrailerSize + which * kTrailerFieldWidth);
}

void ReplaceSettings(Show& show, const std::function<void(TSSFileLocations&)>& change) {
  // Rebuilds the file with the changed settings appended in place of the original record.
  MemorySource source(show.file);
  // Must be read before the file is cut below, and needs an intact trailer, as the optional is
  // used without a check.
  const std::int32_t offset = *ReadSettingsOffset(source);
  TSSFileLocations s = show.written;
  change(s);
  const std::vector<std::uint8_t> record = WriteComponentStream(s);
  // Cuts the old settings record and the trailer in one go. The media before them do not move, so
  // the offsets in the copied settings stay right.
  show.file.resize(static_cast<std::size_t>(offset));
  show.file.insert(show.file.end(), record.begin(), record.end());
  // The block size is computed while the trailer is not yet appended, because it does not count
  // it. It has to be computed anew since the changed record may be longer or shorter than the old
  // one.
  const std::string trailer =
      FormatTrailerField(static_cast<std::int32_t>(show.file.size() - show.playerSize)) +
      FormatTrailerField(offset);
  show.file.insert(show.file.end(), trailer.begin(), trailer.end());
}

TEST_P(DamagedShowTest, ReportsTheFailure) {
  Show show = MakeShow();
  GetParam().damage(show);
  MemorySource file(show.file);
  // InspectShow puts the failure in its result, so a damaged file needs no exception handling
  // here.
  const ShowInspection inspection = InspectShow(file);
  ASSERT_TRUE(inspection.error);
  // Cutting the error to the expected length compares the start, so a row may leave out details
  // such as a JPEG error's number and text.
  EXPECT_EQ(inspection.error->substr(0, GetParam().message.size()), GetParam().message);
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedShowTest,
    ::testing::Values(
        DamageCase{"SettingsOffsetZero", [](Show& s) { SetField(s.file, 1, "0"); },
                   kInvalidStreamFormat},
        DamageCase{"SettingsOffsetNotANumber", [](Show& s) { SetField(s.file, 1, "abc"); },
                   kInvalidStreamFormat},
        DamageCase{"SettingsOffsetNegative", [](Show& s) { SetField(s.file, 1, "-100"); },
                   kStreamReadError},
        DamageCase{"SettingsOffsetBeyondFile", [](Show& s) { SetField(s.file, 1, "99999999"); },
                   kStreamReadError},
        DamageCase{"SettingsOffsetIntoTrailer",
                   [](Show& s) { SetField(s.file, 1, std::to_string(s.file.size() - 30)); },
                   kInvalidStreamFormat},
        DamageCase{"TooShortForATrailer", [](Show& s) { s.file.resize(20); }, kStreamReadError},
        DamageCase{"ShiftedByOneByte", [](Show& s) { s.file.insert(s.file.begin(), 0); },
                   kInvalidStreamFormat},
        DamageCase{"SettingsCut",
                   [](Show& s) {
                     // The trailer is put back after the cut, so the settings offset still leads
                     // to the record's start. Reading begins well and fails where the last five
                     // bytes are missing, which is why the message names the component.
                     const std::string trailer(s.file.end() - kTrailerSize, s.file.end());
                     s.file.resize(s.file.size() - kTrailerSize - 5);
                     s.file.insert(s.file.end(), trailer.begin(), trailer.end());
                   },
                   "Error reading TSSFileLocations."},
        DamageCase{"PictureOffsetInsideAPicture",
                   [](Show& s) {
                     ReplaceSettings(s, [](TSSFileLocations& ts) {
                       // Three bytes past the start of the second picture is inside its record,
                       // where the opening bytes of a component stream are not found.
                       ts.PicList[1] = std::to_string(ts.GetPicOffset(1) + 3);
                     });
                   },
                   kInvalidStreamFormat},
        DamageCase{"PictureOffsetAtASound",
                   [](Show& s) {
                     // The offset leads to music data, a run of 0x11 bytes, and not to a record.
                     ReplaceSettings(s,
                                     [](TSSFileLocations& ts) { ts.PicList[0] = ts.SndList[0]; });
                   },
                   kInvalidStreamFormat},
        DamageCase{"PictureRecordIsSettings",
                   [](Show& s) {
                     ReplaceSettings(s, [](TSSFileLocations& ts) {
                       // The third music file is followed by the 333-byte movie and then by the
                       // settings record, so this offset is the settings record's own. It reads as
                       // a well-formed component, and the class is what gets it refused.
                       ts.PicList[0] = std::to_string(ts.GetSndOffset(2) + ts.GetSndSize(2) + 333);
                     });
                   },
                   "The record is not a picture"},
        DamageCase{"SoundSizeBeyondFile",
                   [](Show& s) {
                     ReplaceSettings(
                         s, [](TSSFileLocations& ts) { ts.SndSizesList[2] = "999999999"; });
                   },
                   kStreamReadError},
        DamageCase{"SoundSizeNegative",
                   [](Show& s) {
                     ReplaceSettings(s, [](TSSFileLocations& ts) { ts.SndSizesList[0] = "-1"; });
                   },
                   kStreamReadError},
        DamageCase{"SoundSizeMissing",
                   [](Show& s) {
                     // Three music offsets are left with two sizes. The lists are matched by
                     // index, so the third file's size is out of bounds.
                     ReplaceSettings(s, [](TSSFileLocations& ts) { ts.SndSizesList.pop_back(); });
                   },
                   kIndexOutOfBounds},
        DamageCase{"FlashNameMissing",
                   [](Show& s) {
                     ReplaceSettings(s,
                                     [](TSSFileLocations& ts) { ts.FlashFileNamesList.clear(); });
                   },
                   kIndexOutOfBounds},
        DamageCase{"PictureListedTwice",
                   [](Show& s) {
                     // The list counts from 0 and the message from 1: entry 2 is "picture 3". The
                     // later entry is named first, then the one that already holds the bytes.
                     ReplaceSettings(s,
                                     [](TSSFileLocations& ts) { ts.PicList[2] = ts.PicList[0]; });
                   },
                   std::string(kRecordsOverlap) + " (picture 3 and picture 1)"},
        DamageCase{"PictureAfterTheStartOfAnother",
                   [](Show& s) {
                     // A picture record may be found inside another record's bytes; the two
                     // records still may not share them.
                     ReplaceSettings(s, [](TSSFileLocations& ts) {
                       // With the first picture at 3000 the list becomes 2999 and then the old
                       // second, third and third: each assignment copies a later entry before that
                       // entry is overwritten. The first entry fails before the doubled last one
                       // matters.
                       ts.PicList.insert(ts.PicList.begin(),
                                         std::to_string(ts.GetPicOffset(0) - 1));
                       ts.PicList[1] = std::to_string(ts.GetPicOffset(2));
                       ts.PicList[2] = std::to_string(ts.GetPicOffset(3));
                     });
                     // Picture 1 now starts one byte early in the player's 0xCC bytes.
                   },
                   kInvalidStreamFormat},
        DamageCase{"SoundInsideAPicture",
                   [](Show& s) {
                     ReplaceSettings(s, [](TSSFileLocations& ts) {
                       ts.SndList[0] = std::to_string(ts.GetPicOffset(1) + 10);
                       // Five bytes from byte 10 stay inside picture 2, whose bitmap file alone
                       // has 70 bytes, so there is one record to name in the message.
                       ts.SndSizesList[0] = "5";
                     });
                   },
                   std::string(kRecordsOverlap) + " (music file 1 and picture 2)"},
        DamageCase{"SoundListedTwice",
                   [](Show& s) {
                     ReplaceSettings(s, [](TSSFileLocations& ts) {
                       ts.SndList[2] = ts.SndList[0];
                       // A single shared byte is enough to count as an overlap.
                       ts.SndSizesList[2] = "1";
                     });
                   },
                   std::string(kRecordsOverlap) + " (music file 3 and music file 1)"},
        DamageCase{"MovieOverTheSettings",
                   [](Show& s) {
                     // The movie has 333 bytes and ends where the settings record begins, so a
                     // size of 334 takes in the first byte of that record.
                     ReplaceSettings(s, [](TSSFileLocations& ts) { ts.FlashSizesList[0] = "334"; });
                   },
                   std::string(kRecordsOverlap) + " (movie 1 and the settings record)"},
        DamageCase{"JpegBytesDamaged",
                   [](Show& s) {
                     MemorySource src(s.file);
                     TSSFileLocations settings;
                     ReadSettingsRecord(src, *ReadSettingsOffset(src), settings);
                     // The JPEG's SOI marker sits after the record's header and the payload's name.
                     const std::uint8_t soi[] = {0xFF, 0xD8};
                     // The search starts at the first picture's record, so it finds that picture's
                     // marker. Just one byte inside the image data changes; the record around it
                     // still reads, and the failure comes from the JPEG decoder.
                     auto at = std::search(s.file.begin() + settings.GetPicOffset(0), s.file.end(),
                                           std::begin(soi), std::end(soi));
                     *at = 0x00;
                   },
                   "Error reading TImage.Picture.Data: JPEG error #"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DamagedShowTest, CutBeforeTheTrailerIsNotANumber) {
  // Cutting into the settings record leaves its bytes where the trailer is read: the fields
  // are not numbers and read as 0, and the stream at offset 0 is not a component stream.
  Show show = MakeShow();
  // Removes the 40-byte trailer and one byte of the settings record.
  show.file.resize(show.file.size() - 41);
  MemorySource file(show.file);
  const ShowInspection inspection = InspectShow(file);
  ASSERT_TRUE(inspection.error);
  EXPECT_TRUE(*inspection.error == kInvalidStreamFormat || *inspection.error == kStreamReadError)
      << *inspection.error;
}

TEST(DamagedShowTest, EveryFlippedByteOfTheBlockFailsCleanlyOrReads) {
  // No single damaged byte may crash a reader; ASan and UBSan watch every walk.
  const Show show = MakeShow(64);
  // Starts at the block, as the player's bytes are not under test, and takes every third byte, one
  // at a time.
  for (std::size_t i = show.playerSize; i < show.file.size(); i += 3) {
    std::vector<std::uint8_t> damaged = show.file;
    // An exclusive or with a value other than 0 changes the byte whatever it was: 0x22 becomes
    // 0x87.
    damaged[i] ^= 0xA5;
    MemorySource file(damaged);
    const ShowInspection inspection = InspectShow(file);
    // Having no error is also accepted, since a changed byte within music data need not disturb
    // the structure. When there is an error, it must have a text.
    if (inspection.error) {
      EXPECT_FALSE(inspection.error->empty());
    }
  }
}

// Counts the bytes delivered, to hold a walk to the work its file justifies.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
  std::int64_t Size() const override { return inner_.Size(); }
  std::int64_t Position() const override { return inner_.Position(); }
  void Seek(std::int64_t position) override { inner_.Seek(position); }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    // Counts what was delivered and not what was asked for, so short reads at the end of the file
    // do not inflate the total.
    const std::size_t n = inner_.Read(buffer);
    delivered += static_cast<std::int64_t>(n);
    return n;
  }
  std::int64_t delivered = 0;

 private:
  MemorySource inner_;
};

// Lists that name one region again and again: 20,000 entries for the 70,000-byte music file,
// or for one picture, would have a walk read 1.4 GB from a file of a few hundred kilobytes.
TEST(DamagedShowTest, EntriesNamingOneRegionAgainAreRefusedWithinTheFilesSize) {
  const std::function<void(TSSFileLocations&)> repeats[] = {
      [](TSSFileLocations& ts) {
        for (int i = 0; i < 20000; ++i) {
          // Offsets, sizes and names grow together. If one list stayed short, the walk could fail
          // with an index error and the overlap would go untested.
          ts.SndList.push_back(ts.SndList[2]);
          ts.SndSizesList.push_back(ts.SndSizesList[2]);
          ts.SndFileNamesList.push_back("again.mp3");
        }
      },
      [](TSSFileLocations& ts) {
        // Offsets alone are added here, and the expected failure is still the overlap.
        for (int i = 0; i < 20000; ++i) ts.PicList.push_back(ts.PicList[2]);
      },
  };
  for (const auto& repeat : repeats) {
    Show show = MakeShow();
    ReplaceSettings(show, repeat);
    CountingSource file(show.file);
    const ShowInspection inspection = InspectShow(file);
    ASSERT_TRUE(inspection.error);
    EXPECT_EQ(inspection.error->rfind(kRecordsOverlap, 0), 0u) << *inspection.error;
    // The limit follows the file's size, which includes the settings record that the added entries
    // have lengthened. Reading the region again for the repeated entries would go far past it.
    EXPECT_LE(file.delivered, 2 * file.Size());
  }
}

TEST(ContentBlockWriterTest, RefusesShowsReachingTwoGiB) {
  // The block would start at 2147483648, one more than a 32-bit offset can hold, so even a show
  // without media is refused.
  ContentBlockWriter writer(std::int64_t{1} << 31);
  std::ostringstream out;
  EXPECT_EQ(MessageOf([&] { writer.Write(TSSFileLocations{}, out); }),
            "The show is too large: offsets must stay below 2 GiB");
  EXPECT_TRUE(out.str().empty());

  // The music file itself still fits: 900 of the 1000 bytes left are taken. What must follow it
  // does not fit in the remaining 100, so the check has to cover more than the media.
  ContentBlockWriter nearLimit((std::int64_t{1} << 31) - 1000);
  nearLimit.AddSound("a.mp3", std::vector<std::uint8_t>(900, 1));
  EXPECT_EQ(MessageOf([&] { nearLimit.Write(TSSFileLocations{}, out); }),
            "The show is too large: offsets must stay below 2 GiB");
  EXPECT_TRUE(out.str().empty()) << "nothing is written when the layout does not fit";
}

// The picture is examined when it is added. Write is not called here, so a wrong file is reported
// while the caller still knows which one it was.
TEST(ContentBlockWriterTest, RejectsPicturesThatAreNotTheirKind) {
  ContentBlockWriter writer(0);
  EXPECT_EQ(MessageOf([&] {
              writer.AddJpegPicture("x.jpg", {1, 2, 3});
            }).rfind("JPEG error #", 0),
            0u);
  EXPECT_EQ(MessageOf([&] { writer.AddBitmapPicture("x.bmp", {1, 2, 3}); }), kBitmapNotValid);
}

TEST(CopyRawFileTest, SizesAndRanges) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  MemorySource file(bytes);
  std::ostringstream out;
  CopyRawFile(file, 1, 3, out);
  EXPECT_EQ(out.str(), "\x02\x03\x04");
  std::ostringstream empty;
  // Position 5 is the end of the five bytes, and an empty range there is valid. Position 6 below
  // is refused although its size is 0 as well.
  CopyRawFile(file, 5, 0, empty);
  EXPECT_TRUE(empty.str().empty());
  // The ranges are, in order: one byte past the end (3 + 3 = 6), a negative start, a negative
  // size, a start beyond the end, and a size whose sum with the start, 2147483648, no longer fits
  // in 32 bits.
  for (const auto& range : std::initializer_list<std::pair<std::int64_t, std::int32_t>>{
           {3, 3}, {-1, 2}, {0, -1}, {6, 0}, {1, 0x7FFFFFFF}}) {
    SCOPED_TRACE(::testing::Message() << range.first << "," << range.second);
    std::ostringstream none;
    EXPECT_EQ(MessageOf([&] { CopyRawFile(file, range.first, range.second, none); }),
              kStreamReadError);
    // The range is checked before copying starts, so a refused one leaves no partial output
    // behind.
    EXPECT_TRUE(none.str().empty());
  }
}

TEST(FileSourceTest, ReadsAFileAndReportsMissingOnes) {
  lanternslide::testing::TempDir dir;
  const Show show = MakeShow();
  const auto path = dir / "show.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(show.file.data()),
             static_cast<std::streamsize>(show.file.size()));
  FileSource file(path);
  EXPECT_EQ(file.Size(), static_cast<std::int64_t>(show.file.size()));
  const ShowInspection inspection = InspectShow(file);
  EXPECT_FALSE(inspection.error);
  EXPECT_EQ(inspection.records.size(), 8u);

  file.Seek(file.Size() - 3);
  std::uint8_t three[5] = {};
  // The buffer has five bytes and the file three more, so Read gives a short count and does not
  // fail.
  EXPECT_EQ(file.Read(three), 3u);
  file.Seek(-5);
  // Seeking before the start is not refused at once; the read after it delivers nothing. A caller
  // has to look at the count and not rely on Seek to report a bad offset.
  EXPECT_EQ(file.Read(three), 0u);

  // The constructor itself fails for a missing file, and the message holds the full path in
  // quotes.
  EXPECT_EQ(MessageOf([&] { FileSource missing(dir / "none.bin"); }),
            "Cannot open file \"" + (dir / "none.bin").string() + "\"");
}

}  // namespace
}  // namespace lanternslide::package
