// The input watch of the show window: which keys, clicks and mouse movements make the exit
// request, the password check's answer, and the mouse positions it keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/show_fixture.h"

namespace lanternslide::show::testing {
namespace {

using platform::NativeEvent;
using surface::RgbColor;

// With a single picture the same slide comes round again every 500 ms interval, so a growing count
// in run.transitions is how the tests tell a show that goes on from one that has stopped.
ShowRecipe OnePictureShow() {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.Interval = 500;
  recipe.pictures.push_back(SolidBmp(8, 6, RgbColor(200, 0, 0)));
  return recipe;
}

// Where the pointer is when the show window appears.
constexpr surface::Point kPointerAtStart{100, 100};

// A run whose show has started and shown its first picture.
void StartShow(ShowRun& run) {
  // The pointer is placed before Start because the window takes its first stored mouse position
  // when it appears; placed later, the movement tables would be measured from another point.
  run.platform.display.SetCursorPosition(kPointerAtStart);
  run.Start();
  run.RunFor(1500);
  // A failed ASSERT here leaves only this helper, not the calling test, which would carry on with
  // a show that is not running.
  ASSERT_TRUE(run.Form().ShowStarted());
  ASSERT_FALSE(run.Ended());
}

// The moves are absolute positions, played in order. The exits flag is the result of the whole
// sequence, not of each movement.
struct MoveCase {
  const char* name;
  std::vector<surface::Point> moves;
  bool exits;
};

class ShowInputMouse : public ::testing::TestWithParam<MoveCase> {};

// A movement asks for the exit only when it is at least three pixels off on both axes, in either
// direction. From (100, 100), (103, 103) and (97, 97) are 3 and 3 off and end the show, while
// (110, 102) is 10 and 2 off and does not.
TEST_P(ShowInputMouse, BothAxesMustMoveThreePixelsFromTheStoredPosition) {
  const MoveCase& c = GetParam();
  ShowRun run(BuildShow(OnePictureShow()));
  StartShow(run);
  // Where the pointer was when the window appeared is the first stored position.
  EXPECT_EQ(run.Form().LastMouseX(), kPointerAtStart.x);
  EXPECT_EQ(run.Form().LastMouseY(), kPointerAtStart.y);
  std::uint32_t at = 10;
  // The time is raised before each use, so the movements come at 20, 30 and so on, and the run
  // below goes 50 ms past the last of them.
  for (const surface::Point p : c.moves) run.MouseMove(at += 10, p.x, p.y);
  run.RunFor(at + 50);
  EXPECT_EQ(run.Ended(), c.exits);
  EXPECT_EQ(run.screenSaver.PasswordChecks(), c.exits ? 1 : 0);
  // A movement that falls short must not become the stored position. That is why StepsAddUp ends
  // the show: (104, 104) is only 2 from the movement before it but 4 from (100, 100).
  if (!c.exits) {
    EXPECT_EQ(run.Form().LastMouseX(), kPointerAtStart.x);
    EXPECT_EQ(run.Form().LastMouseY(), kPointerAtStart.y);
  }
}

// Movements from the pointer's place at the start, (100, 100).
INSTANTIATE_TEST_SUITE_P(
    Table, ShowInputMouse,
    ::testing::Values(MoveCase{"FirstMovementEndsTheShow", {{150, 110}}, true},
                      MoveCase{"OnePixel", {{101, 101}}, false},
                      MoveCase{"To110_102", {{110, 102}}, false},
                      MoveCase{"To102_110", {{102, 110}}, false},
                      MoveCase{"To103_103", {{103, 103}}, true},
                      MoveCase{"To97_97", {{97, 97}}, true},
                      MoveCase{"OneAxisOnly", {{0, 101}, {101, 0}}, false},
                      // Small steps add up only against the stored position.
                      MoveCase{"StepsAddUp", {{102, 102}, {104, 104}}, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A refused movement request has two effects, checked in turn: its own position becomes the stored
// one, and the next five movements are skipped without being measured or stored.
TEST(ShowInput, RefusedCheckSkipsFiveMovesAndMeasuresTheSixthFromTheStoredPosition) {
  ShowRun run(BuildShow(OnePictureShow()));
  // The scripted refusal answers the first check only; the second check, at the end of the test,
  // finds the script empty and is allowed.
  run.screenSaver.ScriptPassword(false);
  StartShow(run);
  // This lands exactly on the stored position, so it is 0 off on both axes and makes no request.
  run.MouseMove(10, 100, 100);
  run.MouseMove(20, 110, 110);  // exit request, refused
  run.RunFor(30);
  ASSERT_FALSE(run.Ended());
  ASSERT_EQ(run.screenSaver.PasswordChecks(), 1);
  EXPECT_EQ(run.Form().LastMouseX(), 110);
  EXPECT_EQ(run.Form().MouseSkipCount(), 5);

  // Five moves far away are ignored.
  const std::vector<surface::Point> far = {{10, 10}, {150, 10}, {10, 115}, {150, 115}, {60, 60}};
  std::uint32_t at = 0;
  // Each of these is at least 3 pixels from (110, 110) on both axes, the closest being (150, 115)
  // at 40 and 5, so only the skip count keeps them from asking for the password again.
  for (const surface::Point p : far) run.MouseMove(at += 10, p.x, p.y);
  run.RunFor(at + 5);
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 1);
  EXPECT_EQ(run.Form().MouseSkipCount(), 0);
  EXPECT_EQ(run.Form().LastMouseX(), 110);

  // The sixth is measured against (110, 110), not against the last ignored one.
  run.MouseMove(10, 112, 112);
  // (112, 112) is 2 off the stored (110, 110) but 52 off the last skipped position (60, 60), so it
  // would end the show if skipped movements were stored.
  run.RunFor(20);
  EXPECT_FALSE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 1);
  run.MouseMove(10, 113, 113);
  run.RunFor(20);
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 2);
}

// A refused key starts the same skipping as a refused movement, but leaves the stored position at
// (100, 100) instead of replacing it.
TEST(ShowInput, RefusedKeyRequestSkipsMovesAndKeepsTheStoredPosition) {
  ShowRun run(BuildShow(OnePictureShow()));
  run.screenSaver.ScriptPassword(false);
  StartShow(run);
  run.MouseMove(10, 100, 100);
  run.KeyDown(20);
  run.RunFor(30);
  ASSERT_FALSE(run.Ended());
  ASSERT_EQ(run.screenSaver.PasswordChecks(), 1);
  std::uint32_t at = 0;
  // The positions run from (10, 10) to (90, 10), all at least 10 and 90 off the stored position,
  // so each would make a request if it were not skipped.
  for (int i = 0; i < 5; ++i) run.MouseMove(at += 10, 10 + 20 * i, 10);
  run.RunFor(at + 5);
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 1);
  EXPECT_EQ(run.Form().LastMouseX(), 100);
  EXPECT_EQ(run.Form().LastMouseY(), 100);
  // The sixth movement is measured again: 3 off on both axes from (100, 100) is just enough.
  run.MouseMove(10, 97, 97);
  run.RunFor(20);
  EXPECT_TRUE(run.Ended());
}

struct ButtonCase {
  const char* name;
  bool key;  // a key press, else a click
  bool settingOn;
};

class ShowInputKeyClick : public ::testing::TestWithParam<ButtonCase> {};

// The key and the click each obey their own setting. With the setting off, the input does not even
// lead to a password check.
TEST_P(ShowInputKeyClick, EndsTheShowOnlyWithItsSettingOn) {
  const ButtonCase& c = GetParam();
  ShowRecipe recipe = OnePictureShow();
  // The setting that is not under test stays on, so a key wrongly governed by the click setting,
  // or the reverse, would end the show in the Off rows.
  recipe.settings.lExitKeyPress = c.key ? c.settingOn : true;
  recipe.settings.lExitMouseClick = c.key ? true : c.settingOn;
  ShowRun run(BuildShow(recipe));
  StartShow(run);
  const std::size_t shown = run.transitions.size();
  if (c.key) {
    run.KeyDown(10, 13);
  } else {
    run.MouseDown(10, 80, 60);
  }
  // Two seconds leave room for another slide after the input, which the count below relies on when
  // the show goes on.
  run.RunFor(2000);
  EXPECT_EQ(run.Ended(), c.settingOn);
  EXPECT_EQ(run.screenSaver.PasswordChecks(), c.settingOn ? 1 : 0);
  if (!c.settingOn) {
    EXPECT_GT(run.transitions.size(), shown);  // the slides go on
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ShowInputKeyClick,
                         ::testing::Values(ButtonCase{"KeyOn", true, true},
                                           ButtonCase{"KeyOff", true, false},
                                           ButtonCase{"ClickOn", false, true},
                                           ButtonCase{"ClickOff", false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// With the setting off the movements are not tracked at all: (10, 10) and (150, 110) would both be
// far enough to exit, yet the stored position stays as it was and no password is asked.
TEST(ShowInput, MoveExitOffIgnoresEveryMovement) {
  ShowRecipe recipe = OnePictureShow();
  recipe.settings.lExitMouseMove = false;
  ShowRun run(BuildShow(recipe));
  StartShow(run);
  run.MouseMove(10, 100, 100);
  run.MouseMove(20, 10, 10);
  run.MouseMove(30, 150, 110);
  run.RunFor(100);
  EXPECT_FALSE(run.Ended());
  EXPECT_EQ(run.Form().LastMouseX(), kPointerAtStart.x);
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 0);
}

struct EnderCase {
  const char* name;
  bool endShowMessage;  // WM_ENDSHOW, else a close request of the window
};

class ShowInputAllOff : public ::testing::TestWithParam<EnderCase> {};

// The first half shows that no input gets through with all three settings off. The second half
// shows that the two remaining ways to end the show do not depend on those settings but still pass
// the password check once.
TEST_P(ShowInputAllOff, OnlyEndShowOrACloseRequestEndsTheShow) {
  ShowRecipe recipe = OnePictureShow();
  recipe.settings.lExitKeyPress = false;
  recipe.settings.lExitMouseMove = false;
  recipe.settings.lExitMouseClick = false;
  ShowRun run(BuildShow(recipe));
  StartShow(run);
  run.KeyDown(10);
  run.MouseDown(20, 50, 50);
  run.MouseMove(30, 100, 100);
  run.MouseMove(40, 10, 10);
  run.MouseMove(50, 150, 110);
  run.RunFor(2000);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 0);

  // The message goes straight into the application's queue for the window, while the close request
  // arrives as a native event, as the platform would deliver it.
  if (GetParam().endShowMessage) {
    run.App().PostMessage(run.Form().Handle(), {WM_ENDSHOW, 0, 0});
  } else {
    run.Script(10, NativeEvent::Of(NativeEvent::Kind::kCloseRequest, run.Form().NativeId()));
  }
  run.RunFor(100);
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowInputAllOff,
                         ::testing::Values(EnderCase{"EndShowMessage", true},
                                           EnderCase{"CloseRequest", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Unlike a refused key or close request, a refused WM_ENDSHOW leaves the slide timer off: the
// window stays open but no further step is due.
TEST(ShowInput, EndShowRefusedStopsTheSlides) {
  ShowRun run(BuildShow(OnePictureShow()));
  run.screenSaver.ScriptPassword(false);
  StartShow(run);
  run.App().PostMessage(run.Form().Handle(), {WM_ENDSHOW, 0, 0});
  run.RunFor(3000);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 1);
  EXPECT_FALSE(run.Form().TimerSlide().Enabled());
}

TEST(ShowInput, RefusedPasswordKeepsTheShowRunning) {
  ShowRun run(BuildShow(OnePictureShow()));
  // One refusal for the key and one for the close request; both requests must use up an answer for
  // the count of 2 below.
  run.screenSaver.ScriptPassword(false);
  run.screenSaver.ScriptPassword(false);
  StartShow(run);
  run.KeyDown(10);
  run.Script(20, NativeEvent::Of(NativeEvent::Kind::kCloseRequest, run.Form().NativeId()));
  run.RunFor(100);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 2);
  EXPECT_TRUE(run.screenSaver.Running());
  EXPECT_TRUE(run.Screen().visible);
  // Counting from here shows that the slide timer survived both refusals.
  const std::size_t shown = run.transitions.size();
  run.RunFor(3000);
  EXPECT_GT(run.transitions.size(), shown);
  // The script is used up: the next request is allowed.
  run.KeyDown(10);
  run.RunFor(100);
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(run.screenSaver.PasswordChecks(), 3);
}

// StartShow is not used, because it would run past the first transition, and the key has to fall
// inside it.
TEST(ShowInput, KeyDuringATransitionEndsTheShowThere) {
  ShowRecipe recipe = OnePictureShow();
  recipe.settings.EffectList = {"5"};
  ShowRun run(BuildShow(recipe));
  run.Start();
  // The first transition runs from about 0 to 1000 ms.
  run.KeyDown(300);
  run.RunFor(5000);
  EXPECT_TRUE(run.Ended());
  // The list receives only completed transitions, so it stays empty when the key breaks off the
  // first one. The clock below 1000 ms shows that the transition was not played to its end first.
  EXPECT_TRUE(run.transitions.empty());
  EXPECT_LT(run.platform.clock.Ticks(), 1000u);
}

}  // namespace
}  // namespace lanternslide::show::testing
