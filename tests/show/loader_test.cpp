// The show window's life: the loader on the first activation, the media files it writes and
// the destroy step that deletes them, the mute switch beside the program, the show kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/content_block.h"
#include "show/show_fixture.h"

namespace lanternslide::show::testing {
namespace {

using surface::RgbColor;

constexpr surface::Color kRed = RgbColor(200, 0, 0);

// The first sound is listed under a full Windows path, so tests can see that only its last part
// names the written file. The contents are short and all different, so a file written from the
// wrong record shows up at once.
ShowRecipe PhotoWithMusic() {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.pictures.push_back(SolidBmp(8, 6, kRed));
  recipe.sounds.push_back({"C:\\Music\\first.mp3", {'o', 'n', 'e'}});
  recipe.sounds.push_back({"second.mp3", {'t', 'w', 'o', '!'}});
  recipe.movies.push_back({"movie.swf", {'F', 'W', 'S'}});
  return recipe;
}

// Binary mode keeps the bytes as they are on every platform. A file that is missing gives an empty
// string, so a comparison with non-empty content also proves that the file exists.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An unreadable settings offset is not treated as an error: the show asks for its own end without
// a message, and the loader still finishes its work on the window.
TEST(ShowLoader, ProgramWithoutContentBlockEndsAfterTheLoader) {
  // The last 40 bytes are no numbers: the settings offset is 0, where no record lies.
  ShowRun run(std::vector<std::uint8_t>(100, 'x'));
  run.Start();
  run.RunFor(5000);
  EXPECT_TRUE(run.Ended());
  EXPECT_FALSE(run.Halted());  // the end request, not the immediate end
  EXPECT_TRUE(run.Messages().empty());
  EXPECT_TRUE(run.media.log.empty());
  // The loader ran to its end before the loop saw the request: the window went full screen.
  EXPECT_EQ(run.Screen().bounds, (surface::Rect{0, 0, 160, 120}));
}

// Thirty bytes cannot hold the 40-byte trailer, so the load breaks off before the window is
// changed. The window stays open, and FirstActivate stays true because the load never completed.
TEST(ShowLoader, FileTooShortForTheTrailerStaysAsDesignedAndStartsNothing) {
  ShowRun run(std::vector<std::uint8_t>(30, '1'), surface::Rect{0, 0, 1024, 768});
  run.Start();
  run.RunFor(5000);
  ASSERT_FALSE(run.Ended());
  EXPECT_TRUE(run.Form().FirstActivate());
  EXPECT_FALSE(run.Form().ShowStarted());
  EXPECT_FALSE(run.Form().TimerSlide().Enabled());
  // Without the idle hook nothing posts WM_STARTSHOW, so the show cannot start later either.
  EXPECT_FALSE(static_cast<bool>(run.App().OnIdle));
  EXPECT_FALSE(run.screenSaver.Running());
  // Designed size, centred, button-face colour, not top-most.
  const auto& screen = run.Screen();
  // The designed window is 423 by 350. Centred on 1024 by 768, its left edge is (1024 - 423) / 2 =
  // 300, rounded down, and its top edge is (768 - 350) / 2 = 209.
  EXPECT_EQ(screen.bounds, (surface::Rect{300, 209, 723, 559}));
  EXPECT_FALSE(screen.topMost);
  EXPECT_FALSE(screen.fullScreen);
  EXPECT_EQ(screen.screen.PixelAt(10, 10), kButtonFaceColor);
  EXPECT_TRUE(run.transitions.empty());
}

TEST(ShowLoader, MediaFilesAreWrittenAtLoadAndDeletedWhenTheWindowGoes) {
  ShowRun run(BuildShow(PhotoWithMusic()));
  run.Start();
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  // The names are compared in alphabetical order, not in the order in which the files were
  // written.
  EXPECT_EQ(run.TempFiles(), (std::vector<std::string>{"first.mp3", "movie.swf", "second.mp3"}));
  EXPECT_EQ(ReadFile(run.TempFolder() / "first.mp3"), "one");
  EXPECT_EQ(ReadFile(run.TempFolder() / "second.mp3"), "two!");
  EXPECT_EQ(ReadFile(run.TempFolder() / "movie.swf"), "FWS");
  EXPECT_TRUE(run.screenSaver.Running());

  run.KeyDown(10);
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  EXPECT_TRUE(run.TempFiles().empty());
  // The clean-up removes the extracted files only; the program file they came from has to remain.
  EXPECT_TRUE(std::filesystem::exists(run.ProgramPath()));
}

// The clean-up goes by the names the show itself wrote, not by what the folder holds, so a foreign
// file of a media type survives both the load and the end.
TEST(ShowLoader, ShowWithoutMediaWritesNothingAndDeletesNothing) {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.pictures.push_back(SolidBmp(8, 6, kRed));
  ShowRun run(BuildShow(recipe));
  // A file that happens to be in the folder is none of the show's business.
  std::ofstream(run.TempFolder() / "other.mp3") << "x";
  run.Start();
  run.RunFor(100);
  EXPECT_EQ(run.TempFiles(), std::vector<std::string>{"other.mp3"});
  run.KeyDown(10);
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.TempFiles(), std::vector<std::string>{"other.mp3"});
}

// The plays flag is the expected outcome after the file and the show's own switch have been
// combined; the loaded settings must then hold its opposite in lMute.
struct MuteCase {
  const char* name;
  const char* controlIni;  // nullptr: no file
  bool lMute;
  bool plays;
};

class ShowLoaderMute : public ::testing::TestWithParam<MuteCase> {};

// CONTROL.INI wins only when mute in [Setup] is a number. With a missing file, section or key, or
// with a value such as "yes", the show's own lMute stands.
TEST_P(ShowLoaderMute, ControlIniOverridesTheShowsSwitch) {
  const MuteCase& c = GetParam();
  ShowRecipe recipe = PhotoWithMusic();
  recipe.settings.lMute = c.lMute;
  ShowRun run(BuildShow(recipe));
  // The file has to be there before Start, since the loader reads it during the first activation.
  if (c.controlIni != nullptr) run.WriteBeside("CONTROL.INI", c.controlIni);
  run.Start();
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.Form().Settings().lMute, !c.plays);
  if (c.plays) {
    // The whole log is compared, so opening a second track or playing the first one twice would
    // fail too.
    EXPECT_EQ(run.media.log, (std::vector<std::string>{"open first.mp3", "play notify"}));
  } else {
    EXPECT_TRUE(run.media.log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowLoaderMute,
    ::testing::Values(MuteCase{"One_Off", "[Setup]\nmute=1\n", false, false},
                      MuteCase{"Zero_On", "[Setup]\nmute=0\n", true, true},
                      MuteCase{"NotANumber_On", "[Setup]\nmute=yes\n", true, false},
                      MuteCase{"NotANumber_Off", "[Setup]\nmute=yes\n", false, true},
                      MuteCase{"KeyMissing_On", "[Setup]\nother=0\n", true, false},
                      MuteCase{"SectionMissing_Off", "[Other]\nmute=1\n", false, true},
                      MuteCase{"NoFile_On", nullptr, true, false},
                      MuteCase{"NoFile_Off", nullptr, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

struct KindCase {
  const char* name;
  const char* ver;
  bool topMost;
  bool music;
  bool listDeleted;
};

class ShowLoaderKind : public ::testing::TestWithParam<KindCase> {};

// The kind is matched with its exact case. "photo" gets music while "Photo" does not, and only
// "powerpoint" gives up the top-most place and deletes the list file; unknown or empty kinds are
// top-most and silent.
TEST_P(ShowLoaderKind, KindDecidesTopMostMusicAndTheListFile) {
  const KindCase& c = GetParam();
  ShowRecipe recipe = PhotoWithMusic();
  // Without a movie, an entry in the media log can only come from a track, so a non-empty log
  // stands for music.
  recipe.movies.clear();
  recipe.settings.Ver = c.ver;
  ShowRun run(BuildShow(recipe));
  // The list is not part of the show's media, so it is put in the folder by hand; whether it is
  // gone afterwards depends on the kind alone.
  std::ofstream(run.TempFolder() / "QorPPTPlay.lst") << "slides";
  run.Start();
  run.RunFor(3000);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.Screen().topMost, c.topMost);
  EXPECT_TRUE(run.Screen().fullScreen);
  EXPECT_EQ(!run.media.log.empty(), c.music);
  // Every kind shows its slides.
  EXPECT_FALSE(run.transitions.empty());

  run.KeyDown(10);
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(std::filesystem::exists(run.TempFolder() / "QorPPTPlay.lst"), !c.listDeleted);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowLoaderKind,
                         ::testing::Values(KindCase{"photo", "photo", true, true, false},
                                           KindCase{"Photo", "Photo", true, false, false},
                                           KindCase{"powerpoint", "powerpoint", false, false, true},
                                           KindCase{"Powerpoint", "Powerpoint", true, false, false},
                                           KindCase{"empty", "", true, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ShowLoader, FlashKindIsTopMostWithoutMusic) {
  ShowRecipe recipe = PhotoWithMusic();
  recipe.settings.Ver = "flash";
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  EXPECT_TRUE(run.Screen().topMost);
  // The log may hold entries for the movie, so it is searched for tracks instead of being expected
  // to be empty.
  for (const std::string& entry : run.media.log)
    EXPECT_EQ(entry.find(".mp3"), std::string::npos) << entry;
  EXPECT_NE(run.Form().FlashPlayer(), nullptr);
}

// No list file is put in the folder here, so the deletion at the end finds nothing and must pass
// without a message to the user.
TEST(ShowLoader, PowerpointListIsDeletedAlsoWhenItWasNeverThere) {
  ShowRecipe recipe = PhotoWithMusic();
  recipe.settings.Ver = "powerpoint";
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  run.KeyDown(10);
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  EXPECT_TRUE(run.TempFiles().empty());
  EXPECT_TRUE(run.Messages().empty());
}

// Only the first activation loads. A second load would leave traces in three places, each checked
// below: the media log, the removed file and the cursor count.
TEST(ShowLoader, SecondActivationLoadsNothing) {
  ShowRun run(BuildShow(PhotoWithMusic()));
  run.Start();
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  const std::vector<std::string> log = run.media.log;
  // A file that a second load would write again.
  std::filesystem::remove(run.TempFolder() / "second.mp3");
  const int cursor = run.platform.display.CursorCount();
  // The handler is called directly, which repeats the activation without depending on the window
  // system to send another one.
  run.Form().FormActivate();
  EXPECT_EQ(run.media.log, log);
  EXPECT_FALSE(std::filesystem::exists(run.TempFolder() / "second.mp3"));
  EXPECT_EQ(run.platform.display.CursorCount(), cursor);
  EXPECT_EQ(run.TempFiles().size(), 2u);  // the first load's files, less the one removed
}

// The message takes effect once only. With the timer out of play, a second step could come from
// nothing but the repeated message, and it would add a transition.
TEST(ShowLoader, StartShowArrivingTwiceRunsOneSlideStep) {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.Interval = 0;  // no timer: only WM_STARTSHOW could run a step
  recipe.pictures.push_back(SolidBmp(8, 6, kRed));
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(3000);
  ASSERT_EQ(run.transitions.size(), 1u);
  EXPECT_TRUE(run.Form().ShowStarted());
  run.App().PostMessage(run.Form().Handle(), {WM_STARTSHOW, 0, 0});
  run.RunFor(3000);
  EXPECT_EQ(run.transitions.size(), 1u);
  EXPECT_EQ(run.Form().PicIndex(), 1);
}

// The idle hook keeps offering WM_STARTSHOW until the show has started and then falls silent;
// otherwise each idle pass would wake the loop again and it would never rest.
TEST(ShowLoader, IdlePassesPostStartShowOnlyUntilTheShowHasStarted) {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.Interval = 0;
  recipe.pictures.push_back(SolidBmp(8, 6, kRed));
  ShowRun run(BuildShow(recipe));
  run.Start();
  // A single message is handled here instead of a timed run, so that the test stops between the
  // load and the start of the show.
  ASSERT_TRUE(run.App().HandleMessage());  // the activation: the loader runs
  ASSERT_TRUE(static_cast<bool>(run.App().OnIdle));
  ASSERT_FALSE(run.Form().ShowStarted());

  // After an idle pass, a wait returns at once when the pass posted something; otherwise the
  // clock runs on to the wait's deadline.
  const auto idlePosts = [&run] {
    bool done = true;
    run.App().OnIdle(done);
    EXPECT_TRUE(done);  // the loop may wait afterwards
    // The clock serves as the detector: if it still reads the same after the wait, a message was
    // waiting; if nothing was posted, it has moved towards the deadline 1000 ms later.
    const std::uint32_t before = run.platform.clock.Ticks();
    run.App().WaitMessage(before + 1000);
    const bool posted = run.platform.clock.Ticks() == before;
    // Handling the message empties the queue for the next call. On the first call it also starts
    // the show and plays the whole first transition, hence the count of 1 below.
    run.App().ProcessMessages();
    return posted;
  };
  EXPECT_TRUE(idlePosts());  // WM_STARTSHOW, which starts the show
  EXPECT_TRUE(run.Form().ShowStarted());
  EXPECT_EQ(run.transitions.size(), 1u);
  // The worker that read the picture may have left a wake-up behind it: the loop takes it.
  run.RunFor(10);
  EXPECT_FALSE(idlePosts());
  EXPECT_FALSE(idlePosts());
  EXPECT_EQ(run.transitions.size(), 1u);
}

struct CursorCase {
  const char* name;
  bool lShowMouseCursor;
  int countWhileRunning;
};

class ShowLoaderCursor : public ::testing::TestWithParam<CursorCase> {};

// The cursor works by a count, as on Windows, where it is visible from 0 upwards. Every hide must
// be matched by a show, or the user's cursor would stay hidden after the show.
TEST_P(ShowLoaderCursor, CursorIsHiddenOnlyWhenTheShowSaysSo) {
  const CursorCase& c = GetParam();
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.lShowMouseCursor = c.lShowMouseCursor;
  recipe.pictures.push_back(SolidBmp(8, 6, kRed));
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(3000);
  EXPECT_EQ(run.platform.display.CursorCount(), c.countWhileRunning);
  // A close request: the password check shows and hides the cursor again, and the close
  // shows it.
  run.Script(10, platform::NativeEvent::Of(platform::NativeEvent::Kind::kCloseRequest,
                                           run.Form().NativeId()));
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  // For a hidden cursor the count goes from -1 to 0 and back to -1 around the password check, then
  // to 0 at the close. For a shown one it goes 0, 1, 0 and ends at 1.
  EXPECT_EQ(run.platform.display.CursorCount(), c.countWhileRunning + 1);
  EXPECT_FALSE(run.screenSaver.Running());
}

INSTANTIATE_TEST_SUITE_P(Table, ShowLoaderCursor,
                         ::testing::Values(CursorCase{"Hidden", false, -1},
                                           CursorCase{"Shown", true, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// There are two sound offsets but only one name, so the first track is written and the second
// lookup fails. The load then counts as not done: FirstActivate stays true, and no slide, music or
// full screen follows.
TEST(ShowLoader, NamesListShorterThanOffsetsIsReportedAndNothingStarts) {
  ShowRecipe recipe = PhotoWithMusic();
  recipe.tamper = [](package::TSSFileLocations& s) { s.SndFileNamesList.pop_back(); };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(5000);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.Messages(), std::vector<std::string>{"Index is out of bounds"});
  EXPECT_TRUE(run.Form().FirstActivate());
  EXPECT_FALSE(run.Form().ShowStarted());
  EXPECT_TRUE(run.transitions.empty());
  EXPECT_TRUE(run.media.log.empty());
  EXPECT_FALSE(run.Screen().fullScreen);
  // The first track was written before the failure; the window's end deletes it.
  EXPECT_EQ(run.TempFiles(), std::vector<std::string>{"first.mp3"});
  // The show never started, so a quit event ends the program here instead of a key; the file left
  // by the broken load must still be deleted.
  run.Script(10, platform::NativeEvent::Of(platform::NativeEvent::Kind::kQuit, 0));
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  EXPECT_TRUE(run.TempFiles().empty());
}

TEST(ShowLoader, MediaListsLargerThanTheProgramAreRefused) {
  ShowRecipe recipe = PhotoWithMusic();
  // Every entry names the whole program file again: a small show that would fill the disk.
  recipe.tamper = [](package::TSSFileLocations& s) {
    // The lists claim 64 times 300 bytes, which is 19200 bytes of media, more than this small
    // program file holds.
    s.SndList.assign(64, "0");
    s.SndFileNamesList.clear();
    // Each entry has its own name, so no file overwrites another and the sum of the sizes below
    // counts everything that was written.
    for (int i = 0; i < 64; ++i) s.SndFileNamesList.push_back("copy" + std::to_string(i) + ".mp3");
    s.SndSizesList.assign(64, "300");
  };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(3000);
  ASSERT_FALSE(run.Ended());
  ASSERT_EQ(run.Messages().size(), 1u);
  EXPECT_EQ(run.Messages()[0], "The show's media files are larger than the show");
  EXPECT_TRUE(run.Form().FirstActivate());
  // The refusal has to come before the limit is passed, not after: whatever is already on the disk
  // may not add up to more than the program file.
  std::uintmax_t written = 0;
  for (const auto& name : run.TempFiles())
    written += std::filesystem::file_size(run.TempFolder() / name);
  EXPECT_LE(written, std::filesystem::file_size(run.ProgramPath()));
}

TEST(ShowLoader, ManyEmptyMediaFilesCountAgainstTheShowsSize) {
  ShowRecipe recipe = PhotoWithMusic();
  // Entries of size 0 write nothing but still make a file each: a small show may not make
  // thousands of them.
  constexpr int kEntries = 20000;
  // At 64 bytes for each file, 20000 entries would need a program file of 1,280,000 bytes, far
  // more than one tiny picture and a few bytes of media make.
  recipe.tamper = [](package::TSSFileLocations& s) {
    s.SndList.assign(kEntries, "0");
    s.SndSizesList.assign(kEntries, "0");
    s.SndFileNamesList.clear();
    for (int i = 0; i < kEntries; ++i) s.SndFileNamesList.push_back(std::to_string(i));
  };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(3000);
  ASSERT_EQ(run.Messages().size(), 1u);
  EXPECT_EQ(run.Messages()[0], "The show's media files are larger than the show");
  // At most one file for every 64 bytes of the program file.
  EXPECT_LE(run.TempFiles().size() * 64, std::filesystem::file_size(run.ProgramPath()));
  // This confirms that the loader stopped partway through the list instead of making every file
  // and complaining afterwards.
  EXPECT_LT(run.TempFiles().size(), static_cast<std::size_t>(kEntries));
}

// A size that is not a number counts as 0, and 0 means an empty file, not the rest of the program.
// Neither is an error, and the file is made so that its name exists.
TEST(ShowLoader, RecordedSizeZeroOrNotANumberWritesAnEmptyFile) {
  ShowRecipe recipe = PhotoWithMusic();
  recipe.movies.clear();
  recipe.tamper = [](package::TSSFileLocations& s) {
    s.SndSizesList[0] = "0";
    s.SndSizesList[1] = "many";
  };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  EXPECT_TRUE(run.Messages().empty());
  EXPECT_EQ(run.TempFiles(), (std::vector<std::string>{"first.mp3", "second.mp3"}));
  EXPECT_EQ(std::filesystem::file_size(run.TempFolder() / "first.mp3"), 0u);
  EXPECT_EQ(std::filesystem::file_size(run.TempFolder() / "second.mp3"), 0u);
}

// Only the last part of a listed name is used, so "../../escape.mp3" becomes "escape.mp3" inside
// the folder. A name of ".." has no usable last part and is given an underscore in front, which
// makes it an ordinary file name.
TEST(ShowLoader, ListedNamesNeverLeaveTheMediaFolder) {
  ShowRecipe recipe = PhotoWithMusic();
  recipe.tamper = [](package::TSSFileLocations& s) {
    s.SndFileNamesList = {"../../escape.mp3", "/tmp/elsewhere/abs.mp3"};
    s.FlashFileNamesList = {".."};
  };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  EXPECT_TRUE(run.Messages().empty());
#ifdef _WIN32
  const std::string parent = "_.._";  // Windows would cut a trailing dot off
#else
  const std::string parent = "_..";
#endif
  EXPECT_EQ(run.TempFiles(), (std::vector<std::string>{parent, "abs.mp3", "escape.mp3"}));
  // The folder around the program is checked as well, since a name that climbed upwards could
  // leave its file there. Directory iteration has no fixed order, so the names are sorted before
  // the comparison.
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(run.ProgramPath().parent_path())) {
    beside.push_back(entry.path().filename().string());
  }
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"show.scr", "tmp"}));
  run.KeyDown(10);
  run.RunFor(100);
  ASSERT_TRUE(run.Ended());
  // The clean-up has to use the same altered names as the writing; with the listed ones it would
  // miss these files.
  EXPECT_TRUE(run.TempFiles().empty());
}

// The second track's offset lies far beyond the end of the file. The read fails with a message,
// and as with the short names list, the load stays undone and no slide is shown.
TEST(ShowLoader, MediaOffsetOutsideTheFileIsReported) {
  ShowRecipe recipe = PhotoWithMusic();
  recipe.tamper = [](package::TSSFileLocations& s) { s.SndList[1] = "99999999"; };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(3000);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.Messages(), std::vector<std::string>{"Stream read error"});
  EXPECT_TRUE(run.Form().FirstActivate());
  EXPECT_TRUE(run.transitions.empty());
}

}  // namespace
}  // namespace lanternslide::show::testing
