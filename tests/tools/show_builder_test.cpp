/*
 * Takes the show builder from picture preparation and description parsing to finished show files,
 * then reads those files back to check what was stored. The picture tests feed generated
 * four-colour images to the EXIF reader, PreparePicture and FitWithin, and judge the results by
 * size, bytes or the colour at chosen points. The BuiltShow fixture fills a temporary folder with
 * a player, media files and a description; its tests build from that folder, then inspect,
 * extract, damage or obstruct the result. Its SetUp must be repeatable, because the failed-build
 * test runs it again before every case.
 */
#include "show_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands.h"
#include "image_io.h"
#include "package/byte_source.h"
#include "package/content_block.h"
#include "package/image_codecs.h"
#include "package/show_walk.h"
#include "show_description.h"
#include "support/test_support.h"

namespace lanternslide::tools {
namespace {

namespace fs = std::filesystem;
using lanternslide::testing::TempDir;
using surface::Bitmap;
using surface::RgbColor;

// Binary mode keeps the bytes free of newline translation, and opening for output truncates, so a
// shorter file can replace a longer one of the same name. An empty span leaves an existing,
// zero-length file.
void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, std::string_view text) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement and
  // can be read as soon as the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

// A picture of four solid quarters, so that where each quarter lands survives JPEG coding.
Bitmap Quarters(int w, int h) {
  Bitmap b(w, h);
  const surface::Color colors[4] = {RgbColor(255, 0, 0), RgbColor(0, 255, 0), RgbColor(0, 0, 255),
                                    RgbColor(255, 255, 255)};
  // The two comparisons act as 0 or 1 and form the colour index: red top left, green top right,
  // blue bottom left, white bottom right. In a 64x32 picture the pixel (40, 20) gives 1 * 2 + 1 =
  // 3, white.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, colors[(y >= h / 2) * 2 + (x >= w / 2)]);
  return b;
}

// The colour nearest to the middle of a quarter, as the index used by Quarters().
int QuarterColorAt(const Bitmap& b, int x, int y) {
  const surface::Color c = b.PixelAt(x, y);
  const int r = surface::RedOf(c), g = surface::GreenOf(c), bl = surface::BlueOf(c);
  // White has to be tested first, because it would also pass the red test below. The threshold of
  // 200 leaves room for JPEG loss, and blue is the fall-through, so any colour without a strong
  // red or green reports 2.
  if (r > 200 && g > 200 && bl > 200) return 3;
  if (r > 200) return 0;
  if (g > 200) return 1;
  return 2;
}

// Puts an EXIF block with one orientation entry right after the JPEG's SOI marker.
std::vector<std::uint8_t> WithExifOrientation(std::vector<std::uint8_t> jpeg, int orientation,
                                              bool littleEndian) {
  // The segment length 0x22 is 34: two length bytes, six for the Exif tag with its zeros, and the
  // 26 bytes of either TIFF block below. A change to the size of those blocks must change this
  // length too.
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0};
  // Both variants carry the same single entry and differ just in byte order. The orientation is
  // cast to a byte without a range check, which lets a test store an invalid value such as 9.
  const std::vector<std::uint8_t> tiff =
      littleEndian ? std::vector<std::uint8_t>{'I',
                                               'I',
                                               0x2A,
                                               0,
                                               8,
                                               0,
                                               0,
                                               0,
                                               1,
                                               0,
                                               0x12,
                                               0x01,
                                               3,
                                               0,
                                               1,
                                               0,
                                               0,
                                               0,
                                               static_cast<std::uint8_t>(orientation),
                                               0,
                                               0,
                                               0,
                                               0,
                                               0,
                                               0,
                                               0}
                   : std::vector<std::uint8_t>{
                         'M',  'M',  0, 0x2A, 0, 0, 0, 8, 0, 1,
                         0x01, 0x12, 0, 3,    0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
                         0,    0,    0, 0,    0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The offset of 2 skips the two-byte SOI marker. The JPEG was taken by value, so the caller's
  // copy stays unmarked and can be reused for the next case.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

TEST(ExifOrientation, IsReadFromEitherByteOrderAndDefaultsToUpright) {
  // The encoder's output carries no orientation, so it stands for the picture without EXIF, which
  // must read as 1, the upright value.
  const auto plain = EncodeJpeg(Quarters(16, 16), 90);
  EXPECT_EQ(ReadExifOrientation(plain), 1);
  EXPECT_EQ(ReadExifOrientation(WithExifOrientation(plain, 6, true)), 6);
  EXPECT_EQ(ReadExifOrientation(WithExifOrientation(plain, 8, false)), 8);
  EXPECT_EQ(ReadExifOrientation(WithExifOrientation(plain, 9, false)), 1) << "out of range";
  auto cut = WithExifOrientation(plain, 6, true);
  // The marker and the 34 declared bytes make a 36-byte segment after the SOI. Keeping 20 bytes
  // leaves 18 of them, so the reader must check the declared length against the data and fall back
  // to 1.
  cut.resize(20);  // the EXIF block runs past the end
  EXPECT_EQ(ReadExifOrientation(cut), 1);
}

// Orientation 6 means the camera stored the picture turned a quarter to the left: upright, the
// stored top-left quarter is at the top right. Both the lossless path (sizes a multiple of the
// 16-pixel block) and the re-encoding path (partial blocks) must turn it the same way.
TEST(PreparePicture, TurnsExifRotatedPhotosUpright) {
  // 64x32 consists of whole 16-pixel blocks and takes the lossless path; 60x28 does not and takes
  // the re-encoding path.
  for (const auto& [w, h] : {std::pair{64, 32}, std::pair{60, 28}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ShowDescription show;
    const auto input = WithExifOrientation(EncodeJpeg(Quarters(w, h), 95), 6, false);
    const PreparedPicture picture = PreparePicture(input, "photo.jpg", show);
    EXPECT_FALSE(picture.isBitmap);
    EXPECT_EQ(ReadExifOrientation(picture.file), 1) << "the EXIF turn must not apply twice";
    const Bitmap upright = package::DecodeJpeg(picture.file);
    // A quarter turn swaps the sides. These two checks are fatal because the sample points below
    // are computed for the swapped size.
    ASSERT_EQ(upright.Width(), h);
    ASSERT_EQ(upright.Height(), w);
    // The samples lie in the middle of a quarter, away from the edges that JPEG coding blurs. For
    // 64x32 the upright picture is 32x64 and this point is (24, 16). Three quarters in their
    // places are enough to tell the turn from a mirror image or a turn the other way.
    EXPECT_EQ(QuarterColorAt(upright, h * 3 / 4, w / 4), 0) << "stored top-left -> top-right";
    EXPECT_EQ(QuarterColorAt(upright, h * 3 / 4, w * 3 / 4), 1)
        << "stored top-right -> bottom-right";
    EXPECT_EQ(QuarterColorAt(upright, h / 4, w / 4), 2) << "stored bottom-left -> top-left";
  }
}

TEST(PreparePicture, StoresJpegUnchangedAndConvertsOrScalesOthers) {
  // One description serves the whole test and is changed step by step, so the order of the checks
  // matters: defaults first, then bitmap storage, then a size limit on top of it.
  ShowDescription show;
  const auto jpeg = EncodeJpeg(Quarters(40, 30), 90);
  // The whole file is compared, so decoding and encoding the picture again would fail here even if
  // it looked the same.
  EXPECT_EQ(PreparePicture(jpeg, "a.jpg", show).file, jpeg);

  const auto bmp = EncodeBmp(Quarters(40, 30));
  const PreparedPicture asJpeg = PreparePicture(bmp, "a.bmp", show);
  EXPECT_FALSE(asJpeg.isBitmap);
  EXPECT_EQ(package::ReadJpegHeader(asJpeg.file).width, 40);

  show.storeAs = StoreAs::kBitmap;
  const PreparedPicture kept = PreparePicture(bmp, "a.bmp", show);
  EXPECT_TRUE(kept.isBitmap);
  EXPECT_EQ(kept.file, bmp) << "a bitmap stored as a bitmap keeps its own file";

  // The limit of 20x20 halves the 40x30 picture, as its width is the tighter side, and gives
  // 20x15. Bitmap storage is still selected, so this also shows that the setting does not turn a
  // JPEG into a bitmap.
  show.maxWidth = 20;
  show.maxHeight = 20;
  const PreparedPicture scaled = PreparePicture(jpeg, "a.jpg", show);
  EXPECT_FALSE(scaled.isBitmap) << "a JPEG stays a JPEG when it is scaled";
  const Bitmap small = package::DecodeJpeg(scaled.file);
  EXPECT_EQ(small.Width(), 20);
  EXPECT_EQ(small.Height(), 15);
}

TEST(PreparePicture, RejectsFilesNoDecoderAccepts) {
  ShowDescription show;
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_THROW(PreparePicture(text, "notes.txt", show), std::runtime_error);
  auto jpeg = EncodeJpeg(Quarters(16, 16), 90);
  jpeg.resize(30);  // the headers are cut off
  // The exception is caught by hand, since its text has to name the offending file; EXPECT_THROW
  // would check just the type.
  try {
    PreparePicture(jpeg, "cut.jpg", show);
    ADD_FAILURE() << "a cut JPEG was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cut.jpg"), std::string::npos) << e.what();
  }
}

TEST(FitWithin, KeepsProportionsAndAveragesColours) {
  const Bitmap big(400, 300, RgbColor(10, 200, 30));
  // The width decides: 200 / 400 is a half, so 300 rows become 150. A solid colour must come
  // through the averaging with no rounding drift.
  const Bitmap fitted = FitWithin(big, 200, 200);
  EXPECT_EQ(fitted.Width(), 200);
  EXPECT_EQ(fitted.Height(), 150);
  EXPECT_EQ(fitted.PixelAt(100, 75), RgbColor(10, 200, 30));
  EXPECT_EQ(FitWithin(big, 500, 500).Width(), 400) << "a picture that fits is left alone";

  // Columns 0 and 2 are black, 1 and 3 white, so each pixel of the 2x1 result covers two black and
  // two white ones.
  Bitmap stripes(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) stripes.SetPixel(x, y, x % 2 ? RgbColor(255, 255, 255) : 0);
  // The mean of 0 and 255 is 127.5, and the expected 128 fixes the rounding as upward. Picking a
  // single source pixel would give pure black or white instead.
  EXPECT_EQ(FitWithin(stripes, 2, 1).PixelAt(0, 0), RgbColor(128, 128, 128));
}

// One faulty description and the text its error must contain. The name becomes part of a test
// name, so it has to be unique and made of letters, digits or underscores.
struct DescriptionError {
  const char* name;
  const char* toml;
  const char* message;  // part of the expected message
};

const DescriptionError kDescriptionErrors[] = {
    {"UnknownKey", "[show]\ntitel = \"x\"\n", "desc.toml:2:9: unknown key \"titel\" in [show]"},
    {"UnknownTable", "[shwo]\ntitle = \"x\"\n", "unknown key \"title\" in [shwo]"},
    {"WrongType", "[show]\ninterval = \"fast\"\n", "interval must be a whole number"},
    {"NegativeInterval", "[show]\ninterval = -5\n", "interval must be from 0"},
    {"EffectOutOfRange", "[show]\neffects = [1, 300]\n", "effects must be from 0 to 255"},
    {"UnknownColour", "[text]\ncolor = \"clPink\"\n", "color: unknown name \"clPink\""},
    {"BadMaxSize", "[build]\nmax_size = \"big\"\n", "max_size must be WIDTHxHEIGHT"},
    {"BadOrder", "[music]\norder = \"shuffle\"\n", "order must be"},
    {"Syntax", "[show\n", "desc.toml:1:"},
    {"TopLevelValue", "title = \"x\"\n", "\"title\" must be a [table]"},
};

class DescriptionErrorTest : public ::testing::TestWithParam<DescriptionError> {};

TEST_P(DescriptionErrorTest, NamesThePlaceAndTheProblem) {
  try {
    ParseShowDescription(GetParam().toml, "desc.toml", "/shows");
    // Reached when parsing succeeds. The failure is recorded without throwing, so it does not end
    // up in the handler below.
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

// The lambda puts the row's name in place of a running index, so a failing case is reported as,
// for example, UnknownKey.
INSTANTIATE_TEST_SUITE_P(ShowDescription, DescriptionErrorTest,
                         ::testing::ValuesIn(kDescriptionErrors),
                         [](const auto& row) { return std::string(row.param.name); });

// A show made with every setting away from its default; used by the round-trip tests.
constexpr std::string_view kFullDescription = R"(
[show]
kind = "flash"
title = "Tïtle"
author = "Author, \"quoted\""
email = "a@example.org"
web = "https://example.org"
interval = 2500
effects = [0, 52, 127, 200]
random_effects = true
random_pictures = true
clear_old_image = true
stretch = true
show_mouse_cursor = true
descriptions = ["one", "two, with comma", ""]

[text]
line = "Hello — world"
font = "DejaVu Serif"
height = -31
color = "#FF8000"
charset = "GREEK_CHARSET"
style = ["fsItalic", "fsStrikeOut"]
pitch = "fpFixed"

[pictures]
files = ["a.png", { file = "b.jpg", name = "dir\\renamed.jpg" }]

[music]
files = ["song one.wav", "empty.wav"]
order = "random-once"
loop = true
mute = true

[movies]
files = ["intro.swf"]
quit_command_exits = true

[exit]
mouse_move = true
mouse_click = true
key_press = true

[build]
jpeg_quality = 80
)";

// Gives each test a complete folder to build from, and keeps the player, song and movie bytes in
// memory as the expected contents for later comparison.
class BuiltShow : public ::testing::Test {
 protected:
  // Every file is written whole and every member is given its full value again, so a second call
  // repairs a folder whose files were removed, overwritten or replaced.
  void SetUp() override {
    // Any file serves as the player for the builder; it is copied byte for byte.
    player_.resize(4321);
    // The cast wraps the product modulo 256. As 7 is odd, each run of 256 bytes holds every value
    // once, so a shifted copy of the player would not compare equal.
    for (std::size_t i = 0; i < player_.size(); ++i) player_[i] = static_cast<std::uint8_t>(i * 7);
    WriteBytes(dir_ / "player", player_);
    // This replaces the whole mode, whatever the umask gave. The round-trip test compares the
    // finished show's permissions with it.
    fs::permissions(dir_ / "player",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    WriteBytes(dir_ / "a.png", {});  // replaced below
    SavePngFile(Quarters(64, 48), dir_ / "a.png");
    WriteBytes(dir_ / "b.jpg", EncodeJpeg(Quarters(32, 32), 90));
    // Nine bytes that are no playable sound: the tests expect music to be stored byte for byte.
    // The empty file beside it covers an entry of size zero.
    song_ = {'R', 'I', 'F', 'F', 1, 2, 3, 0, 4};
    WriteBytes(dir_ / "song one.wav", song_);
    WriteBytes(dir_ / "empty.wav", {});
    movie_ = {'F', 'W', 'S', 9, 9, 9};
    WriteBytes(dir_ / "intro.swf", movie_);
    WriteText(dir_ / "show.toml", kFullDescription);
  }

  TempDir dir_;
  std::vector<std::uint8_t> player_, song_, movie_;
};

TEST_F(BuiltShow, EverySettingReadsBackTheSame) {
  const ShowDescription show = LoadShowDescription(dir_ / "show.toml");
  BuildShow(show, dir_ / "player", dir_ / "show.scr");

  const auto bytes = ReadFileBytes(dir_ / "show.scr");
  // Besides showing that something was appended, this guards the comparison below, which reads as
  // many bytes from the show as the player has.
  ASSERT_GT(bytes.size(), player_.size());
  EXPECT_TRUE(std::equal(player_.begin(), player_.end(), bytes.begin())) << "player copied as is";
  EXPECT_EQ(fs::status(dir_ / "show.scr").permissions(), fs::status(dir_ / "player").permissions())
      << "the show keeps the player's run bits";

  package::MemorySource source(bytes);
  const package::ShowInspection inspection = package::InspectShow(source);
  // The streamed text is evaluated just when the check fails, that is when an error is present, so
  // the dereference is valid.
  ASSERT_FALSE(inspection.error) << *inspection.error;
  ASSERT_TRUE(inspection.settings);
  const package::TSSFileLocations& got = *inspection.settings;
  // The values in want come from the parser. Title and Text are compared with literals instead,
  // because their UTF-8 is converted when stored; the remaining strings taken from want are plain
  // ASCII and stay the same.
  const package::TSSFileLocations& want = show.settings;
  EXPECT_EQ(inspection.blockStart, static_cast<std::int64_t>(player_.size()));

  EXPECT_EQ(got.Ver, "flash");
  // The two UTF-8 bytes C3 AF become the single byte EF. In the next line the three-byte dash
  // becomes 97.
  EXPECT_EQ(got.Title, "T\xEFtle") << "UTF-8 text is stored in Windows-1252";
  EXPECT_EQ(got.Text, "Hello \x97 world");
  EXPECT_EQ(got.Author, want.Author);
  EXPECT_EQ(got.Email, want.Email);
  EXPECT_EQ(got.Web, want.Web);
  EXPECT_EQ(got.Interval, 2500);
  EXPECT_EQ(got.SoundRandom, 3);
  // Pointers to members let one loop check all these flags. A new flag is covered after it is
  // added here and switched on in kFullDescription.
  for (auto flag :
       {&package::TSSFileLocations::lRandomStyle, &package::TSSFileLocations::lRandomPic,
        &package::TSSFileLocations::lClearOldImage, &package::TSSFileLocations::lStretch,
        &package::TSSFileLocations::lSoundLoop, &package::TSSFileLocations::lMute,
        &package::TSSFileLocations::lExitMouseMove, &package::TSSFileLocations::lExitMouseClick,
        &package::TSSFileLocations::lExitKeyPress, &package::TSSFileLocations::lShowMouseCursor,
        &package::TSSFileLocations::lExitFSCommandQuit}) {
    EXPECT_TRUE(got.*flag);
  }
  // Equality with want shows that writing and reading agree, but a parsing mistake would appear on
  // both sides. The literal checks that follow catch that.
  EXPECT_EQ(got.TextFont, want.TextFont);
  EXPECT_EQ(got.TextFont.Name, "DejaVu Serif");
  EXPECT_EQ(got.TextFont.Color, RgbColor(0xFF, 0x80, 0x00));
  EXPECT_EQ(got.TextFont.Charset, 161);
  EXPECT_EQ(got.TextFont.Height, -31);
  EXPECT_EQ(got.EffectList, (std::vector<std::string>{"0", "52", "127", "200"}));
  EXPECT_EQ(got.DescriptList, (std::vector<std::string>{"one", "two, with comma", ""}));

  // The counts are checked fatally before any entry is read by index.
  ASSERT_EQ(got.PicCount(), 2);
  EXPECT_EQ(got.PicFileNamesList, (std::vector<std::string>{"a.png", "dir\\renamed.jpg"}));
  EXPECT_EQ(got.GetPicOffset(0), static_cast<std::int32_t>(player_.size()))
      << "the block begins with the first picture";
  ASSERT_EQ(got.SndCount(), 2);
  EXPECT_EQ(got.GetSndFileName(0), "song one.wav");
  EXPECT_EQ(got.GetSndSize(0), static_cast<std::int32_t>(song_.size()));
  // An empty file keeps its place in the list, so the numbering of the songs does not shift.
  EXPECT_EQ(got.GetSndSize(1), 0);
  // The offset counts from the start of the show file, player included, so it is applied to the
  // whole byte vector.
  EXPECT_TRUE(std::equal(song_.begin(), song_.end(), bytes.begin() + got.GetSndOffset(0)));
  ASSERT_EQ(got.FlashCount(), 1);
  EXPECT_TRUE(std::equal(movie_.begin(), movie_.end(), bytes.begin() + got.GetFlashOffset(0)));
}

TEST_F(BuiltShow, InspectAndExtractGiveBackTheFiles) {
  BuildShow(LoadShowDescription(dir_ / "show.toml"), dir_ / "player", dir_ / "show.scr");
  // The argument lists hold views, so these strings must stay alive until the last command has
  // run.
  const std::string show = (dir_ / "show.scr").string();
  const std::string folder = (dir_ / "out").string();

  std::ostringstream out, err;
  const std::vector<std::string_view> inspectArgs = {show, "--json"};
  EXPECT_EQ(RunInspect(inspectArgs, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("\"kind\": \"picture\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"Title\": \"Tïtle\""), std::string::npos) << "JSON is UTF-8";

  const std::vector<std::string_view> extractArgs = {show, "-o", folder};
  ASSERT_EQ(RunExtract(extractArgs, out, err), 0) << err.str();
  EXPECT_EQ(ReadFileBytes(dir_ / "out" / "song one.wav"), song_);
  EXPECT_TRUE(fs::exists(dir_ / "out" / "empty.wav"));
  EXPECT_EQ(fs::file_size(dir_ / "out" / "empty.wav"), 0u);
  EXPECT_EQ(ReadFileBytes(dir_ / "out" / "intro.swf"), movie_);
  // The stored name is dir\renamed.jpg, yet the file lands directly in the output folder: the
  // directory part is dropped. Equal bytes also show that the JPEG quality setting did not cause a
  // new encoding.
  EXPECT_EQ(ReadFileBytes(dir_ / "out" / "renamed.jpg"), ReadFileBytes(dir_ / "b.jpg"));
  // The PNG was stored as a JPEG, so it is extracted with the extension .jpg although the list
  // still calls it a.png.
  EXPECT_EQ(package::ReadJpegHeader(ReadFileBytes(dir_ / "out" / "a.jpg")).width, 64);

  // The first run's files are still in place, so the same arguments must now fail. A fresh stream
  // keeps this run's message apart from earlier output.
  std::ostringstream again;
  EXPECT_EQ(RunExtract(extractArgs, out, again), 1) << "existing files are not replaced";
  EXPECT_NE(again.str().find("already exists"), std::string::npos);
}

TEST_F(BuiltShow, DamagedShowsAreReportedWithExitStatusOne) {
  BuildShow(LoadShowDescription(dir_ / "show.toml"), dir_ / "player", dir_ / "show.scr");
  const auto good = ReadFileBytes(dir_ / "show.scr");
  // Looks up where the settings start in the intact file, for the case that damages the first byte
  // there.
  const auto settingsOffset = [&] {
    package::MemorySource source(good);
    return *package::ReadSettingsOffset(source);
  }();
  // One way to spoil a good show: apply edits the bytes in place, and message is part of the error
  // that inspection must then print.
  struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* message;
  };
  const Damage damages[] = {
      {"CutInTheFirstPicture",
       [&](auto& b) {
         // Keep the trailer but drop most of the block: the records now run past the end.
         std::vector<std::uint8_t> trailer(b.end() - 40, b.end());
         // The trailer has to be copied before this cut. Just 100 bytes of the block remain, while
         // the restored trailer still holds the old positions.
         b.resize(player_.size() + 100);
         b.insert(b.end(), trailer.begin(), trailer.end());
       },
       "Stream read error"},
      {"SettingsOffsetZero",
       [](auto& b) {
         // The last 20 bytes are overwritten with the text 0 and 19 spaces, so the field still
         // reads as a number, but one that cannot be where the settings start.
         for (std::size_t i = b.size() - 20; i < b.size(); ++i) b[i] = ' ';
         b[b.size() - 20] = '0';
       },
       "Invalid stream format"},
      {"NoTrailerNumbers", [](auto& b) { b.resize(b.size() - 40); }, "Invalid stream format"},
      {"SignatureDamaged", [&](auto& b) { b[static_cast<std::size_t>(settingsOffset)] = 'X'; },
       "Invalid stream format"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Each case starts from the intact bytes, so damage does not add up.
    auto bytes = good;
    damage.apply(bytes);
    WriteBytes(dir_ / "bad.scr", bytes);
    std::ostringstream out, err;
    const std::string path = (dir_ / "bad.scr").string();
    const std::vector<std::string_view> args = {path};
    // The command must turn the damage into a status and a message, not let an exception escape.
    EXPECT_EQ(RunInspect(args, out, err), 1);
    EXPECT_NE(err.str().find(damage.message), std::string::npos) << err.str();
  }
}

TEST_F(BuiltShow, AFailedBuildLeavesNoOutputFile) {
  // One obstacle to a build: prepare changes the folder after SetUp has filled it, and message
  // names what the error must mention.
  struct Failure {
    const char* name;
    std::function<void()> prepare;
    const char* message;
  };
  const Failure failures[] = {
      {"MissingPicture", [&] { fs::remove(dir_ / "b.jpg"); }, "b.jpg"},
      {"UndecodablePicture", [&] { WriteText(dir_ / "b.jpg", "not a picture"); }, "b.jpg"},
      {"MissingMusic", [&] { fs::remove(dir_ / "song one.wav"); }, "song one.wav"},
      {"PlayerAlreadyCarriesAShow",
       [&] {
         // Builds a valid show under another name and moves it over the player, so the next build
         // starts from a file that already ends in a show.
         BuildShow(LoadShowDescription(dir_ / "show.toml"), dir_ / "player", dir_ / "built");
         fs::rename(dir_ / "built", dir_ / "player");
       },
       "already carries a show"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    // Undoes the previous case, for instance by writing b.jpg again after it was removed or
    // overwritten.
    SetUp();
    failure.prepare();
    // Makes sure that an output file found afterwards comes from this build. Removing a file that
    // is absent is no error.
    fs::remove(dir_ / "show.scr");
    try {
      BuildShow(LoadShowDescription(dir_ / "show.toml"), dir_ / "player", dir_ / "show.scr");
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(failure.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir_ / "show.scr"));
    // The output name alone is not enough: a build that stopped halfway must not leave a partial
    // file under a temporary name either.
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
          << "left behind: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace lanternslide::tools
