// Music and movies of the show window: the track order, the movie chain on the one-second poll,
// the download prompt when no movie player exists, the movie's quit command and the input hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "show/show_fixture.h"

namespace lanternslide::show::testing {
namespace {

using platform::NativeEvent;
using platform::headless::ScriptedMedia;
using surface::RgbColor;

// The entries of the media log that begin with `prefix`, without it.
std::vector<std::string> Entries(const ScriptedMedia& media, const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& entry : media.log) {
    // The match counts only at position 0, so "open " finds "open a.mp3" and yields "a.mp3" but
    // passes over "play notify". An entry equal to the whole prefix yields an empty string, which
    // still counts towards the size of the result.
    if (entry.rfind(prefix, 0) == 0) names.push_back(entry.substr(prefix.size()));
  }
  return names;
}

// The argument picks how tracks follow one another: 1 is list order, 2 a fresh draw for every
// track, 3 one draw at load that is then repeated. There are no pictures, so a test that needs
// transitions must add its own.
ShowRecipe MusicShow(std::int32_t soundRandom) {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.SoundRandom = soundRandom;
  recipe.sounds = {{"a.mp3", {'a'}}, {"b.mp3", {'b'}}, {"c.mp3", {'c'}}};
  return recipe;
}

// The movie sends a command; like the player's other events it arrives through the loop.
void SendCommand(ShowRun& run, const std::string& command) {
  // The command is captured by value because the lambda runs in a later RunFor, when the caller's
  // string may be gone. The run is captured by reference and must outlive the loop's work.
  run.App().Post([&run, command] { run.media.SendCommand(command, "now"); });
}

// Plays `tracks` tracks to their end, one after another.
void FinishTracks(ShowRun& run, int tracks) {
  for (int i = 0; i < tracks; ++i) {
    run.media.FinishTrack();
    // The short run lets the loop handle the end notice and open the next track. Without it the
    // second FinishTrack would come while the first was still waiting.
    run.RunFor(10);
  }
}

TEST(ShowMusic, TracksPlayInListOrderAndRoundAgain) {
  ShowRun run(BuildShow(MusicShow(1)));
  run.Start();
  run.RunFor(100);
  // The log is pinned exactly here because the check further down counts from its third entry,
  // just after these two.
  ASSERT_EQ(run.media.log, (std::vector<std::string>{"open a.mp3", "play notify"}));
  // Three ends after the opening track make four opens, enough to see c.mp3 followed by a.mp3
  // again.
  FinishTracks(run, 3);
  EXPECT_EQ(Entries(run.media, "open "),
            (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "a.mp3"}));
  // Each notice stops the device before the next track opens.
  EXPECT_EQ(std::vector<std::string>(run.media.log.begin() + 2, run.media.log.begin() + 5),
            (std::vector<std::string>{"stop", "open b.mp3", "play notify"}));
  // The index stands one past the track just opened and starts over with the list: after the
  // second opening of a.mp3 it is 1, not 4.
  EXPECT_EQ(run.Form().SndIndex(), 1);
}

TEST(ShowMusic, SoundRandomTwoDrawsEveryTrackFromTheSharedGenerator) {
  ShowRun run(BuildShow(MusicShow(2)));
  // Both generators get the same state before Start, since a draw made while loading would
  // otherwise leave them out of step.
  run.random.SetState(0x12345678u);
  transitions::RandomGenerator expected;
  expected.SetState(0x12345678u);
  run.Start();
  run.RunFor(100);
  FinishTracks(run, 7);
  const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3"};
  std::vector<std::string> want;
  // Eight draws are wanted: one for the opening track and one for each of the seven finished ones.
  // Any further draw elsewhere in the show would shift the sequence and fail the comparison.
  for (int i = 0; i < 8; ++i) want.push_back(names[expected.NextRandom(3)]);
  // If all eight names were equal, a show that repeats a single track would pass too, so such a
  // seed is rejected.
  ASSERT_NE(std::count(want.begin(), want.end(), want[0]), 8) << "a sequence that tells nothing";
  EXPECT_EQ(Entries(run.media, "open "), want);
}

TEST(ShowMusic, SoundRandomThreeRepeatsTheTrackDrawnAtLoad) {
  ShowRun run(BuildShow(MusicShow(3)));
  // The seed must give a first draw other than 0, which the assertion below checks. Anyone who
  // changes it needs a value that still meets that condition.
  run.random.SetState(0xC0000000u);
  transitions::RandomGenerator expected;
  expected.SetState(0xC0000000u);
  const std::uint32_t track = expected.NextRandom(3);
  ASSERT_NE(track, 0u) << "a draw that list order would give as well";
  run.Start();
  run.RunFor(100);
  FinishTracks(run, 3);
  const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3"};
  // The opening play and three replays make four opens, all of the one drawn track.
  EXPECT_EQ(Entries(run.media, "open "), std::vector<std::string>(4, names[track]));
  EXPECT_EQ(run.random.State(), expected.State());  // one draw only
}

TEST(ShowMusic, SoundRandomThreeDrawsAtLoadEvenWhenNothingPlays) {
  // The loader's draw belongs to the shared sequence whether or not music plays: the random
  // slides that follow are the same with and without sound.
  for (const bool muted : {false, true}) {
    for (const bool tracks : {false, true}) {
      SCOPED_TRACE(std::string(muted ? "muted" : "not muted") +
                   (tracks ? ", tracks" : ", no tracks"));
      ShowRecipe recipe = MusicShow(3);
      recipe.settings.lMute = muted;
      if (!tracks) recipe.sounds.clear();
      ShowRun run(BuildShow(recipe));
      run.Start();
      run.RunFor(100);
      // Neither generator is seeded here, so both begin in the default state, and a single draw on
      // this one must bring them level. Playing music or leaving it out may not add or drop a
      // draw.
      transitions::RandomGenerator expected;
      expected.NextRandom(3);
      EXPECT_EQ(run.random.State(), expected.State());
      // Of the four combinations only the unmuted one with tracks reaches the media player. The
      // other three must leave the log empty although the draw was made.
      EXPECT_EQ(run.media.log.empty(), muted || !tracks);
    }
  }
}

TEST(ShowMusic, FirstTrackThatCannotPlayLeavesSilenceAndTheShowGoesOn) {
  ShowRecipe recipe = MusicShow(1);
  // The picture gives the show something to go on with, so that the transitions can prove it did
  // not stop with the music.
  recipe.pictures.push_back(SolidBmp(8, 6, RgbColor(200, 0, 0)));
  recipe.settings.Interval = 500;
  ShowRun run(BuildShow(recipe));
  run.media.unplayable.insert("a.mp3");
  run.Start();
  run.RunFor(100);
  FinishTracks(run, 3);
  run.RunFor(5000);
  // The failed open is logged, but no "play notify" follows and b.mp3 is not tried. The
  // FinishTracks calls add nothing either, as no track is playing that could end.
  EXPECT_EQ(run.media.log, std::vector<std::string>{"open a.mp3"});
  EXPECT_TRUE(run.Messages().empty());
  // At 500 ms between slides, five seconds leave ample room for three transitions. With a single
  // picture this also means the show comes round to it again.
  EXPECT_GE(run.transitions.size(), 3u);
  EXPECT_FALSE(run.Ended());
}

TEST(ShowMusic, MutedShowNeverOpensATrack) {
  ShowRecipe recipe = MusicShow(1);
  recipe.settings.lMute = true;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  FinishTracks(run, 2);
  // Muting has to hold for a direct call as well, not just for the start and the end notices.
  run.Form().PlayNextSound();
  EXPECT_TRUE(run.media.log.empty());
  // The tracks are written out all the same.
  EXPECT_EQ(run.TempFiles(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
}

TEST(ShowMusic, OneTrackInListOrderIsOpenedAgainForEveryReplay) {
  ShowRecipe recipe = MusicShow(1);
  // Only a.mp3 is left, so the next track in the list is the same one again.
  recipe.sounds.resize(1);
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  FinishTracks(run, 3);
  // Each replay goes through the full stop, open and play sequence. The device is not rewound or
  // left looping, even though the file does not change.
  EXPECT_EQ(run.media.log,
            (std::vector<std::string>{"open a.mp3", "play notify", "stop", "open a.mp3",
                                      "play notify", "stop", "open a.mp3", "play notify", "stop",
                                      "open a.mp3", "play notify"}));
  EXPECT_EQ(run.Form().SndIndex(), 1);
}

TEST(ShowMusic, OnlyThePhotoKindPlaysMusic) {
  // "Photo" is in the list because the kind is compared with regard to case: only the lower-case
  // "photo" of PhotoSettings plays music.
  for (const char* kind : {"flash", "powerpoint", "Photo"}) {
    SCOPED_TRACE(kind);
    ShowRecipe recipe = MusicShow(1);
    recipe.settings.Ver = kind;
    ShowRun run(BuildShow(recipe));
    run.Start();
    run.RunFor(100);
    // No track is open, so this end notice must not start one either.
    run.media.FinishTrack();
    run.RunFor(100);
    EXPECT_EQ(Entries(run.media, "open "), std::vector<std::string>{});
    // The tracks are written out all the same, and go with the show.
    EXPECT_EQ(run.TempFiles(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
  }
}

// --- Movies

ShowRecipe MovieShow(int pictures, int movies) {
  // A movie show is the photo settings with another kind, so all three input exits stay on unless
  // a test turns them off. The quit command is allowed too, and the short interval keeps picture
  // runs brief.
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.Ver = "flash";
  recipe.settings.Interval = 500;
  recipe.settings.lExitFSCommandQuit = true;
  for (int i = 0; i < pictures; ++i) recipe.pictures.push_back(SolidBmp(8, 6, RgbColor(200, 0, 0)));
  for (int i = 0; i < movies; ++i) {
    // Movies are named from zero, m0.swf, m1.swf and so on, and the log checks rely on these names
    // to tell the order.
    recipe.movies.push_back({"m" + std::to_string(i) + ".swf", {'F', 'W', 'S'}});
  }
  return recipe;
}

struct PromptCase {
  const char* name;
  const char* languageFile;  // nullptr: none
  platform::MessageBoxResult answer;
  // The prompt is expected in UTF-8: the byte E9 in the language file comes back as the two bytes
  // C3 A9.
  std::string text;
  bool opens;
};

class ShowMoviesPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(ShowMoviesPrompt, NoMoviePlayerOffersTheDownloadAndEnds) {
  const PromptCase& c = GetParam();
  ShowRun run(BuildShow(MovieShow(1, 2)));
  // The missing player, the language file and the answer are all set before Start, because the
  // prompt comes up during the first run of the loop.
  run.media.movies = false;
  if (c.languageFile != nullptr) run.WriteBeside("Qorscr.ini", c.languageFile);
  run.platform.messageBox.ScriptAnswer(c.answer);
  run.Start();
  run.RunFor(100);
  // The show ends whichever answer is given; Yes only adds the opening of the download address.
  ASSERT_TRUE(run.Ended());
  ASSERT_EQ(run.platform.messageBox.History().size(), 1u);
  EXPECT_EQ(run.platform.messageBox.History()[0].text, c.text);
  EXPECT_EQ(run.platform.messageBox.History()[0].buttons, platform::MessageBoxButtons::kYesNo);
  EXPECT_EQ(run.screenSaver.OpenedAddresses(),
            c.opens ? std::vector<std::string>{"https://example.org/player"}
                    : std::vector<std::string>{});
  // The recipe holds a picture, yet it is not shown first: the check for a player comes before any
  // slide.
  EXPECT_TRUE(run.transitions.empty());
  // The movies written before the prompt are gone with the window.
  EXPECT_TRUE(run.TempFiles().empty());
}

// The last argument names each case after its row. GoogleTest accepts only letters, digits and
// underscores there and needs the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowMoviesPrompt,
    ::testing::Values(
        PromptCase{"DefaultNo", nullptr, platform::MessageBoxResult::kNo,
                   std::string(kDefaultDownloadPrompt), false},
        PromptCase{"DefaultYes", nullptr, platform::MessageBoxResult::kYes,
                   std::string(kDefaultDownloadPrompt), true},
        // The language file is Windows-1252 text.
        PromptCase{"LanguageFile", "[Language]\r\nDownloadSWF=Installez le lecteur \xe9\r\n",
                   platform::MessageBoxResult::kNo, "Installez le lecteur \xc3\xa9", false},
        PromptCase{"LanguageFileWithoutKey", "[Language]\r\nTitle=Titre\r\n",
                   platform::MessageBoxResult::kYes, std::string(kDefaultDownloadPrompt), true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShowMovies, ThreeMoviesWithoutPicturesFollowOneAnotherOnThePoll) {
  ShowRun run(BuildShow(MovieShow(0, 3)));
  run.Start();
  run.RunFor(100);
  // All movies are announced in one "prepare" entry, and the player is stopped before the first is
  // loaded and played.
  ASSERT_EQ(run.media.log, (std::vector<std::string>{"prepare m0.swf m1.swf m2.swf", "stop movie",
                                                     "load m0.swf", "play movie"}));
  ASSERT_NE(run.Form().FlashPlayer(), nullptr);
  EXPECT_TRUE(run.Form().FlashPlayer()->Visible());
  EXPECT_FALSE(run.Form().PShow().Visible());
  EXPECT_TRUE(run.Form().TimerFlash().Enabled());

  // A movie that has not reached its end keeps playing.
  run.RunFor(5000);
  EXPECT_EQ(Entries(run.media, "load "), std::vector<std::string>{"m0.swf"});

  for (int i = 0; i < 3; ++i) {
    run.media.FinishMovie();
    // The end of a movie is noticed by the one-second poll, not by an event, so each finished
    // movie needs a full second of clock before the next one loads.
    run.RunFor(1000);
  }
  // Three finished movies lead through m1.swf and m2.swf back to m0.swf, so the chain is a ring.
  EXPECT_EQ(Entries(run.media, "load "),
            (std::vector<std::string>{"m0.swf", "m1.swf", "m2.swf", "m0.swf"}));
  EXPECT_TRUE(run.transitions.empty());
}

TEST(ShowMovies, PicturesComeFirstThenTheMoviesForGood) {
  ShowRun run(BuildShow(MovieShow(3, 2)));
  run.Start();
  run.RunFor(100);
  EXPECT_TRUE(Entries(run.media, "load ").empty());
  // The player is told the movies at load, so that it gets ready while the pictures show.
  EXPECT_EQ(Entries(run.media, "prepare "), std::vector<std::string>{"m0.swf m1.swf"});
  // Six seconds cover the three pictures at 500 ms intervals with their transitions and leave time
  // for the first movie to load.
  run.RunFor(6000);
  // Exactly three transitions: the pictures are shown once and do not start over before the
  // movies.
  EXPECT_EQ(run.transitions.size(), 3u);
  EXPECT_EQ(Entries(run.media, "load "), std::vector<std::string>{"m0.swf"});
  EXPECT_FALSE(run.Form().PShow().Visible());
  EXPECT_TRUE(run.Form().FlashPlayer()->Visible());
  EXPECT_FALSE(run.Form().TimerSlide().Enabled());
  // The index has reached the number of pictures, which marks the list as used up.
  EXPECT_EQ(run.Form().PicIndex(), 3);

  run.media.FinishMovie();
  // Ten more seconds would be enough for further slides if the slide timer had been started again.
  // Only the next movie follows, and it stays because it has not finished.
  run.RunFor(10000);
  EXPECT_EQ(run.transitions.size(), 3u);
  EXPECT_EQ(Entries(run.media, "load "), (std::vector<std::string>{"m0.swf", "m1.swf"}));
}

TEST(ShowMovies, RandomPicturesNeverRunOutSoTheMoviesNeverStart) {
  ShowRecipe recipe = MovieShow(2, 2);
  recipe.settings.lRandomPic = true;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(15000);
  // Five transitions from two pictures show that a random draw goes past the length of the list,
  // so the point where the movies would take over is not reached.
  EXPECT_GE(run.transitions.size(), 5u);
  EXPECT_TRUE(Entries(run.media, "load ").empty());
  EXPECT_TRUE(run.Form().PShow().Visible());
  // The player exists, since this is the movie kind, but stays hidden as long as the pictures run.
  EXPECT_FALSE(run.Form().FlashPlayer()->Visible());
}

struct QuitCase {
  const char* name;
  std::string command;
  bool setting;
  bool ends;
};

class ShowMoviesQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(ShowMoviesQuit, MovieQuitCommandEndsTheShowWhenAllowed) {
  const QuitCase& c = GetParam();
  ShowRecipe recipe = MovieShow(0, 1);
  recipe.settings.lExitFSCommandQuit = c.setting;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(100);
  SendCommand(run, c.command);
  run.RunFor(100);
  EXPECT_EQ(run.Ended(), c.ends);
  // Each "stopplay" entry equals the prefix and comes back as an empty string, so only the number
  // of entries is of interest.
  EXPECT_EQ(Entries(run.media, "stopplay").size(), c.ends ? 1u : 0u);
  // An accepted quit goes through the password check like any other exit. A command that is turned
  // down must not get as far as asking.
  EXPECT_EQ(run.screenSaver.PasswordChecks(), c.ends ? 1 : 0);
}

// The comparison ignores case but takes the whole string: "QUIT" ends the show, while "quit " with
// its trailing space does not.
INSTANTIATE_TEST_SUITE_P(Table, ShowMoviesQuit,
                         ::testing::Values(QuitCase{"Lower", "quit", true, true},
                                           QuitCase{"Upper", "QUIT", true, true},
                                           QuitCase{"Mixed", "Quit", true, true},
                                           QuitCase{"SettingOff", "quit", false, false},
                                           QuitCase{"TrailingSpace", "quit ", true, false},
                                           QuitCase{"Other", "fullscreen", true, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ShowMovies, QuitRefusedLeavesTheMovieStoppedAndTheShowRunning) {
  ShowRun run(BuildShow(MovieShow(0, 1)));
  // One refusal is scripted, and the single quit below uses it up.
  run.screenSaver.ScriptPassword(false);
  run.Start();
  run.RunFor(100);
  SendCommand(run, "quit");
  run.RunFor(100);
  EXPECT_FALSE(run.Ended());
  // The movie is stopped before the password is asked, and a refusal does not set it going again,
  // so this stays the last entry.
  EXPECT_EQ(run.media.log.back(), "stopplay");
}

// --- The input hook of the movie kind

struct HookCase {
  const char* name;
  NativeEvent event;
  surface::Point cursorThen;  // where the cursor is when the event comes
  // Whether the event asks for a close. The close itself is refused in this test, so what is
  // counted is the password check and not the end of the show.
  bool closes;
};

// The cursor is put here before Start, so later positions are measured against it. The rows with
// (51, 40) and (50, 39) are one pixel off along one axis each, and that is enough to count as a
// movement.
constexpr surface::Point kCursorAtInstall{50, 40};

class ShowMoviesHook : public ::testing::TestWithParam<HookCase> {};

TEST_P(ShowMoviesHook, QualifyingEventsCloseTheWindowOnce) {
  const HookCase& c = GetParam();
  ShowRun run(BuildShow(MovieShow(0, 1)));
  run.screenSaver.ScriptPassword(false);  // the first close is refused: the show goes on
  run.platform.display.SetCursorPosition(kCursorAtInstall);
  run.Start();
  run.RunFor(100);
  ASSERT_TRUE(run.screenSaver.Watching());
  ASSERT_TRUE(run.Form().InputHookInstalled());

  // The cursor is moved before the event is fed, because a move is judged by where the cursor is
  // when it is handled.
  run.platform.display.SetCursorPosition(c.cursorThen);
  run.screenSaver.FeedInput(c.event);
  run.RunFor(100);
  EXPECT_EQ(run.screenSaver.PasswordChecks(), c.closes ? 1 : 0);
  // A qualifying event takes the hook away even though the close is then refused; other events
  // leave it in place.
  EXPECT_EQ(run.screenSaver.Watching(), !c.closes);
  EXPECT_FALSE(run.Ended());

  // Once gone, the hook asks for nothing more; while held, a key press still qualifies.
  run.screenSaver.FeedInput(NativeEvent::Key(NativeEvent::Kind::kKeyDown, 0, 65));
  run.RunFor(100);
  // The total is 1 in every row. Where the first event qualified, the hook is gone and this key
  // press goes unnoticed; where it did not, the key press makes the first request.
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 1);
  EXPECT_FALSE(run.screenSaver.Watching());
  EXPECT_FALSE(run.Ended());  // the one close request met the scripted refusal
}

// The events carry window 0 and not the show window's id, so they reach the show through the hook
// and not through the window's own handlers. Releases of a key or button do not qualify, only
// presses do.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowMoviesHook,
    ::testing::Values(
        HookCase{"KeyDown", NativeEvent::Key(NativeEvent::Kind::kKeyDown, 0, 65), kCursorAtInstall,
                 true},
        HookCase{"KeyUp", NativeEvent::Key(NativeEvent::Kind::kKeyUp, 0, 65), kCursorAtInstall,
                 false},
        HookCase{"Click", NativeEvent::Mouse(NativeEvent::Kind::kMouseDown, 0, {1, 1}),
                 kCursorAtInstall, true},
        HookCase{"Release", NativeEvent::Mouse(NativeEvent::Kind::kMouseUp, 0, {1, 1}),
                 kCursorAtInstall, false},
        HookCase{"MoveOnePixel",
                 NativeEvent::Mouse(NativeEvent::Kind::kMouseMove, 0, {0, 0}),
                 {51, 40},
                 true},
        HookCase{"MoveInY",
                 NativeEvent::Mouse(NativeEvent::Kind::kMouseMove, 0, {0, 0}),
                 {50, 39},
                 true},
        // The cursor read now decides, not the event's own position.
        HookCase{"MoveWhereItWas", NativeEvent::Mouse(NativeEvent::Kind::kMouseMove, 0, {90, 90}),
                 kCursorAtInstall, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShowMovies, HookFollowsTheExitSettings) {
  ShowRecipe recipe = MovieShow(0, 1);
  recipe.settings.lExitKeyPress = false;
  recipe.settings.lExitMouseClick = false;
  recipe.settings.lExitMouseMove = false;
  ShowRun run(BuildShow(recipe));
  run.platform.display.SetCursorPosition(kCursorAtInstall);
  run.Start();
  run.RunFor(100);
  // The cursor really is elsewhere by now, so the move event is ignored because of its setting and
  // not for want of movement.
  run.platform.display.SetCursorPosition({120, 100});
  run.screenSaver.FeedInput(NativeEvent::Key(NativeEvent::Kind::kKeyDown, 0, 65));
  run.screenSaver.FeedInput(NativeEvent::Mouse(NativeEvent::Kind::kMouseDown, 0, {1, 1}));
  run.screenSaver.FeedInput(NativeEvent::Mouse(NativeEvent::Kind::kMouseMove, 0, {120, 100}));
  run.RunFor(100);
  EXPECT_FALSE(run.Ended());
  // Events that are switched off do not use up the hook, which stays installed without a password
  // check.
  EXPECT_TRUE(run.screenSaver.Watching());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 0);
}

TEST(ShowMovies, HookAllowedCloseEndsTheShowAndDeletesTheMovies) {
  ShowRun run(BuildShow(MovieShow(0, 2)));
  run.Start();
  run.RunFor(100);
  // Both files must be there first, or the empty folder at the end would prove nothing.
  ASSERT_EQ(run.TempFiles().size(), 2u);
  run.screenSaver.FeedInput(NativeEvent::Key(NativeEvent::Kind::kKeyDown, 0, 65));
  run.RunFor(100);
  EXPECT_TRUE(run.Ended());
  EXPECT_FALSE(run.screenSaver.Running());  // the close ran
  EXPECT_TRUE(run.TempFiles().empty());
}

TEST(ShowMovies, AfterARefusedHookCloseTheWindowsOwnHandlersStillWatch) {
  ShowRun run(BuildShow(MovieShow(0, 1)));
  // Only the first close is refused. The second one, asked for by the window itself, goes through
  // and ends the show.
  run.screenSaver.ScriptPassword(false);
  run.Start();
  run.RunFor(100);
  run.screenSaver.FeedInput(NativeEvent::Key(NativeEvent::Kind::kKeyDown, 0, 65));
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  ASSERT_FALSE(run.screenSaver.Watching());
  // The slides are hidden under the movie: movements reach the window itself.
  ASSERT_FALSE(run.Form().PShow().Visible());
  run.MouseMove(10, 100, 100);
  run.MouseMove(20, 110, 110);
  run.RunFor(100);
  EXPECT_TRUE(run.Ended());
  // One check comes from the hook's refused close and one from the window's own handler.
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 2);
}

TEST(ShowMovies, NoMoviesAndNoPicturesLeaveThePlayerEmptyOnScreen) {
  ShowRun run(BuildShow(MovieShow(0, 0)));
  run.Start();
  run.RunFor(5000);
  ASSERT_FALSE(run.Ended());
  ASSERT_NE(run.Form().FlashPlayer(), nullptr);
  EXPECT_TRUE(run.Form().FlashPlayer()->Visible());
  EXPECT_FALSE(run.Form().PShow().Visible());
  // With no movie to follow, the poll is not started, and the empty log shows that the player was
  // not even told to prepare or stop.
  EXPECT_FALSE(run.Form().TimerFlash().Enabled());
  EXPECT_TRUE(run.media.log.empty());
  EXPECT_TRUE(run.transitions.empty());
}

TEST(ShowMovies, NoHookOutsideTheMovieKind) {
  ShowRun run(BuildShow(MusicShow(1)));
  run.Start();
  run.RunFor(100);
  EXPECT_FALSE(run.screenSaver.Watching());
  // The photo kind creates no movie player at all, so code shared by both kinds has to expect a
  // null pointer here.
  EXPECT_EQ(run.Form().FlashPlayer(), nullptr);
}

}  // namespace
}  // namespace lanternslide::show::testing
