/*
 * Builds small shows in memory, moves them onto other players and checks what came through.
 * ShowOnto joins the bytes from Player to a content block, RebaseShow or RunRebase moves that
 * block, and Inspect walks the old and new files so that their records can be compared. Offsets
 * count from the start of the file, so a change in player size must move them by that difference
 * while record bytes stay the same. The refusal tests damage a good show or pass an unfit player,
 * then list the folder to prove that no output was left.
 */
#include "show_rebase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "image_io.h"
#include "package/byte_source.h"
#include "package/content_block.h"
#include "package/number_text.h"
#include "package/show_walk.h"
#include "package/stream_writer.h"
#include "show_builder.h"
#include "support/test_support.h"

namespace lanternslide::tools {
namespace {

namespace fs = std::filesystem;
using lanternslide::testing::TempDir;

std::vector<std::uint8_t> ReadAll(const fs::path& path) { return ReadFileBytes(path); }

// An existing file at the path is truncated first. The damage loop relies on this when it writes
// old.scr again on each turn.
void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A "player" of `size` bytes: no trailer of its own, a different byte at every position so that
// a copy that starts in the wrong place shows.
std::vector<std::uint8_t> Player(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // Neighbouring bytes differ by 7, or by 8 where i reaches a multiple of 251: with seed 3,
  // positions 0 and 1 hold 3 and 10, while 250 and 251 hold 217 and 225. Without the i / 251 term
  // the pattern would repeat every 256 bytes and hide a copy that is off by 256.
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// A show built onto `player`: two pictures (JPEG and bitmap), two music files, one of them
// empty, and a movie, with settings that are not the defaults.
std::vector<std::uint8_t> ShowOnto(const std::vector<std::uint8_t>& player) {
  package::ContentBlockWriter writer(static_cast<std::int64_t>(player.size()));
  // The order of these calls matters to the tests below: they take record 1 to be a picture and
  // expect the movie's bytes to lie just before the settings record.
  writer.AddJpegPicture("photo.jpg",
                        EncodeJpeg(surface::Bitmap(8, 6, surface::RgbColor(9, 99, 199)), 90));
  writer.AddBitmapPicture("drawing.bmp",
                          EncodeBmp(surface::Bitmap(5, 3, surface::RgbColor(200, 10, 10))));
  writer.AddSound("song.wav", std::vector<std::uint8_t>(3000, 0x5A));
  writer.AddSound("silence.wav", {});
  writer.AddFlash("movie.swf", std::vector<std::uint8_t>(700, 0x77));
  package::TSSFileLocations settings;
  // Were these left at their defaults, a rebase that lost the settings and wrote fresh ones could
  // still pass the comparison made through WithoutOffsets.
  settings.Title = "Rebased";
  settings.Text = "over the slides";
  settings.EffectList = {"52", "14", "127"};
  settings.Interval = 1234;
  settings.lStretch = true;
  std::ostringstream out;
  writer.Write(settings, out);
  const std::string block = out.str();
  std::vector<std::uint8_t> file = player;
  // The block follows the player with no gap, so its start equals the player's size, the same
  // number the writer was given above.
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

package::ShowInspection Inspect(std::span<const std::uint8_t> file) {
  package::MemorySource source(file);
  return package::InspectShow(source);
}

// Copies a record's stored bytes. The offset is taken from the start of the file and is not
// checked here, so the record must come from a walk of this same file.
std::vector<std::uint8_t> RecordBytes(std::span<const std::uint8_t> file,
                                      const package::ShowRecordInfo& record) {
  const auto at = file.begin() + record.offset;
  return {at, at + record.length};
}

// The settings with every offset list emptied: what must survive a rebase unchanged.
std::vector<std::uint8_t> WithoutOffsets(package::TSSFileLocations settings) {
  // The settings came in by value, so clearing the lists leaves the caller's inspection whole.
  // What remains is serialised, which lets two settings be compared as plain bytes.
  settings.PicList.clear();
  settings.SndList.clear();
  settings.FlashList.clear();
  return package::WriteComponentStream(settings);
}

// One pair of player sizes, in bytes. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct Sizes {
  const char* name;
  std::size_t oldPlayer;
  std::size_t newPlayer;
};

class RebaseTest : public ::testing::TestWithParam<Sizes> {};

// Goes there and back: rebase onto the new player, compare record by record, then rebase the
// result onto the old player and expect the original file again.
TEST_P(RebaseTest, KeepsEveryRecordAndSettingAndMovesEveryOffset) {
  const Sizes sizes = GetParam();
  TempDir dir;
  const std::vector<std::uint8_t> oldPlayer = Player(sizes.oldPlayer, 3);
  const std::vector<std::uint8_t> newPlayer = Player(sizes.newPlayer, 101);
  const std::vector<std::uint8_t> original = ShowOnto(oldPlayer);
  WriteBytes(dir / "player", newPlayer);

  package::MemorySource source(original);
  const RebaseResult result = RebaseShow(source, dir / "player", dir / "new.scr");
  // Signed, because a smaller player moves the block towards the start: from 120000 to 333 bytes
  // the shift is -119667. Subtracting the unsigned sizes directly would wrap round.
  const std::int64_t shift =
      static_cast<std::int64_t>(sizes.newPlayer) - static_cast<std::int64_t>(sizes.oldPlayer);
  EXPECT_EQ(result.shift, shift);

  const std::vector<std::uint8_t> rebased = ReadAll(dir / "new.scr");
  EXPECT_EQ(result.fileSize, static_cast<std::int64_t>(rebased.size()));
  // Has to stop the test on failure, since std::equal below reads as many bytes from the rebased
  // file as the new player holds.
  ASSERT_GE(rebased.size(), newPlayer.size());
  EXPECT_TRUE(std::equal(newPlayer.begin(), newPlayer.end(), rebased.begin()))
      << "the new show starts with the player it was rebased onto";

  const package::ShowInspection before = Inspect(original);
  const package::ShowInspection after = Inspect(rebased);
  ASSERT_FALSE(before.error) << *before.error;
  ASSERT_FALSE(after.error) << *after.error;
  EXPECT_EQ(after.blockStart, static_cast<std::int64_t>(sizes.newPlayer));
  EXPECT_EQ(WithoutOffsets(*after.settings), WithoutOffsets(*before.settings));

  ASSERT_EQ(after.records.size(), before.records.size());
  ASSERT_EQ(after.records.size(), 6u) << "settings, two pictures, two music files, a movie";
  for (std::size_t i = 0; i < after.records.size(); ++i) {
    const package::ShowRecordInfo& b = before.records[i];
    const package::ShowRecordInfo& a = after.records[i];
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.pictureKind, b.pictureKind);
    EXPECT_EQ(a.pictureWidth, b.pictureWidth);
    EXPECT_EQ(a.pictureHeight, b.pictureHeight);
    // Its offset lists change with the shift, so its bytes cannot match the old ones. The check
    // after the loop covers where it ends instead.
    if (a.kind == package::RecordKind::kSettings) continue;  // written anew
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.offset, b.offset + shift);
    EXPECT_EQ(RecordBytes(rebased, a), RecordBytes(original, b));
  }
  // The settings record closes the block, as the builder writes it.
  const package::ShowRecordInfo& settings = after.records[0];
  // The last 40 bytes of the file are the trailer, so the settings record must end exactly where
  // those begin.
  EXPECT_EQ(settings.offset + settings.length, static_cast<std::int64_t>(rebased.size()) - 40);

  // Back onto the first player, the show is the original byte for byte.
  WriteBytes(dir / "old-player", oldPlayer);
  package::MemorySource again(rebased);
  // This shift is the opposite of the first, so an offset that was missed or moved twice would
  // leave a difference in the final file.
  RebaseShow(again, dir / "old-player", dir / "back.scr");
  EXPECT_EQ(ReadAll(dir / "back.scr"), original);
}

// The shifts are -119667, +119667, +5000 and -5000. An empty player puts the block at offset 0,
// which tests the lower end of the offset range.
INSTANTIATE_TEST_SUITE_P(
    PlayerParts, RebaseTest,
    ::testing::Values(Sizes{"OldPlayerLarger", 120000, 333}, Sizes{"OldPlayerSmaller", 333, 120000},
                      Sizes{"OldPlayerEmpty", 0, 5000}, Sizes{"NewPlayerEmpty", 5000, 0}),
    [](const ::testing::TestParamInfo<Sizes>& p) { return std::string(p.param.name); });

// Files left in a folder: a refused rebase writes nothing, not even its temporary file.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator gives entries in no set order, so the names are sorted before they are
  // compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Rebase, RefusesADamagedShowWithTheReadersMessageAndWritesNothing) {
  TempDir dir;
  WriteBytes(dir / "player", Player(400, 5));
  const std::vector<std::uint8_t> good = ShowOnto(Player(900, 1));
  const package::ShowInspection walk = Inspect(good);
  ASSERT_FALSE(walk.error);
  const package::ShowRecordInfo& picture = walk.records[1];
  ASSERT_EQ(picture.kind, package::RecordKind::kPicture);

  struct Damage {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  std::vector<Damage> damages;
  {
    auto file = good;  // the first picture record's stream signature
    // Flipping all eight bits guarantees a changed byte whatever value was there.
    file[static_cast<std::size_t>(picture.offset)] ^= 0xFF;
    damages.push_back({"picture record", std::move(file)});
  }
  {
    auto file = good;  // the movie's bytes are cut off: the block ends early
    // The settings record starts at its own length plus 40 bytes before the end, and the 10 bytes
    // before it are removed. The trailer is left alone, so its numbers still describe the longer
    // file.
    file.erase(file.end() - 40 - static_cast<std::ptrdiff_t>(walk.records[0].length) - 10,
               file.end() - 40 - static_cast<std::ptrdiff_t>(walk.records[0].length));
    damages.push_back({"cut block", std::move(file)});
  }
  {
    auto file = good;  // the trailer's settings offset points into the player
    // The block size stays correct and only the second field changes. The player is 900 bytes
    // long, so offset 17 falls well before the block.
    const std::string trailer =
        package::FormatTrailerField(walk.trailer->blockSize) + package::FormatTrailerField(17);
    std::copy(trailer.begin(), trailer.end(), file.end() - 40);
    damages.push_back({"settings offset", std::move(file)});
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Supplies the message to look for. The test thus demands that the command pass on what the
    // reader said, without fixing the wording here.
    const package::ShowInspection damaged = Inspect(damage.file);
    ASSERT_TRUE(damaged.error);
    WriteBytes(dir / "old.scr", damage.file);

    std::ostringstream out, err;
    // These strings must be named variables: the argument list holds only views, which would
    // dangle if they pointed into temporaries.
    const std::string oldShow = dir / "old.scr", newShow = dir / "new.scr", player = dir / "player";
    const std::string_view args[] = {oldShow, "-o", newShow, "--player", player};
    EXPECT_EQ(RunRebase(args, out, err), 1);
    EXPECT_NE(err.str().find(*damaged.error), std::string::npos) << err.str();
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"old.scr", "player"}));
  }
}

TEST(Rebase, RefusesRecordsOutsideTheBlockAndAPlayerThatCarriesAShow) {
  TempDir dir;
  const std::vector<std::uint8_t> show = ShowOnto(Player(900, 1));
  const package::ShowInspection walk = Inspect(show);
  ASSERT_FALSE(walk.error);

  // A block size too small leaves the pictures before the block: they would not come along.
  auto shortBlock = show;
  // Makes the block seem to start 2000 bytes later, past the small pictures at its front. The
  // settings offset is kept, so the settings and the pictures they point to can still be found.
  const std::string trailer = package::FormatTrailerField(walk.trailer->blockSize - 2000) +
                              package::FormatTrailerField(walk.trailer->settingsOffset);
  std::copy(trailer.begin(), trailer.end(), shortBlock.end() - 40);
  WriteBytes(dir / "player", Player(400, 5));
  package::MemorySource source(shortBlock);
  // A try block is used because the message matters too: it must name the picture. An exception of
  // another type is not caught here and fails the test.
  try {
    RebaseShow(source, dir / "player", dir / "new.scr");
    ADD_FAILURE() << "a picture outside the block was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("picture 1 lies outside"), std::string::npos) << e.what();
  }

  // A finished show is no player: its own block would sit inside the new show.
  WriteBytes(dir / "show-as-player", show);
  package::MemorySource again(show);
  EXPECT_THROW(RebaseShow(again, dir / "show-as-player", dir / "new.scr"), std::runtime_error);
  // Covers both refusals at once. The shows were read from memory, so the two player files are all
  // the folder should hold.
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"player", "show-as-player"}));
}

TEST(Rebase, CommandLine) {
  std::ostringstream out, err;
  const std::string_view help[] = {"--help"};
  EXPECT_EQ(RunRebase(help, out, err), 0);
  EXPECT_NE(out.str().find("rebase SHOW -o NEW"), std::string::npos);
  // Usage errors give status 2, unlike the 1 of a refused show. The files named here do not exist,
  // so a 1 would mean the command had gone on to open them.
  const std::string_view noOutput[] = {"show.scr"};
  EXPECT_EQ(RunRebase(noOutput, out, err), 2);
  const std::string_view twoShows[] = {"a.scr", "b.scr", "-o", "c.scr"};
  EXPECT_EQ(RunRebase(twoShows, out, err), 2);
}

}  // namespace
}  // namespace lanternslide::tools
