// The next picture is composed during the interval, ahead of its step: the show still picks the
// same pictures and styles in the same order, a picture that cannot be read is still reported
// at its own step, the frame made ahead is the one shown, and the user can end the show while
// a picture is being made ahead.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "show/show_fixture.h"

namespace lanternslide::show::testing {
namespace {

using surface::Color;
using surface::RgbColor;

const std::vector<Color> kColors = {RgbColor(200, 0, 0), RgbColor(0, 200, 0), RgbColor(0, 0, 200),
                                    RgbColor(200, 200, 0)};
// Styles that draw nothing from the generator themselves, so that the show's own draws are the
// only ones.
const std::vector<int> kEffects = {5, 7, 9, 11, 13};

ShowRecipe FourColours() {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  recipe.settings.Interval = 500;
  for (const Color c : kColors) recipe.pictures.push_back(SolidBmp(8, 6, c));
  for (const int e : kEffects) recipe.settings.EffectList.push_back(std::to_string(e));
  return recipe;
}

// Moves the show on until `count` transitions have completed (each step's transition ends
// before its step does, and the next picture is prepared at the end of the step).
void RunUntilTransitions(ShowRun& run, std::size_t count) {
  for (int guard = 0; guard < 2000 && run.transitions.size() < count && !run.Ended(); ++guard) {
    run.RunFor(10);
  }
  ASSERT_EQ(run.transitions.size(), count);
}

struct SequenceCase {
  const char* name;
  bool randomPictures;
  bool randomStyles;
  // Random music: a track ends (and the next is drawn from the shared generator) after these
  // steps, between one step and the next, while the next picture is being prepared.
  std::set<int> trackEndsAfter;
};

class DecodeAheadSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(DecodeAheadSequence, PicturesAndStylesComeInTheOrderTheGeneratorGives) {
  const SequenceCase& c = GetParam();
  ShowRecipe recipe = FourColours();
  recipe.settings.lRandomPic = c.randomPictures;
  recipe.settings.lRandomStyle = c.randomStyles;
  const bool music = !c.trackEndsAfter.empty();
  if (music) {
    recipe.settings.SoundRandom = 2;
    recipe.sounds = {{"a.mp3", {'a'}}, {"b.mp3", {'b'}}, {"c.mp3", {'c'}}};
  }
  ShowRun run(BuildShow(recipe));
  run.Start();

  // The draws as the show makes them without looking ahead: the first track at the start, then
  // per step the picture and the style, and a track whenever one ends.
  transitions::RandomGenerator model;
  if (music) model.NextRandom(3);
  constexpr int kSteps = 8;
  int mispredicted = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    RunUntilTransitions(run, static_cast<std::size_t>(step) + 1);
    const std::uint32_t picture = c.randomPictures ? model.NextRandom(4) : step % 4;
    const int style = kEffects[c.randomStyles ? model.NextRandom(5) : step % 5];
    EXPECT_EQ(run.transitions.back().centre, kColors[picture]);
    EXPECT_EQ(run.transitions.back().style, style);
    if (c.trackEndsAfter.count(step) != 0) {
      // The next picture was foretold before this draw.
      ASSERT_TRUE(run.Form().PreparedIndex().has_value());
      const std::int32_t foretold = *run.Form().PreparedIndex();
      run.media.FinishTrack();
      model.NextRandom(3);
      transitions::RandomGenerator next = model;
      if (static_cast<std::uint32_t>(foretold) != next.NextRandom(4)) ++mispredicted;
    }
  }
  EXPECT_EQ(run.random.State(), model.State()) << "no draw more, no draw less";
  if (music) {
    EXPECT_GT(mispredicted, 0) << "the case must make the show drop a prepared frame";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeAheadSequence,
    ::testing::Values(SequenceCase{"ListOrder", false, false, {}},
                      SequenceCase{"RandomPicturesAndStyles", true, true, {}},
                      SequenceCase{
                          "RandomWithTracksEndingBetweenSteps", true, true, {0, 1, 3, 4, 6}},
                      SequenceCase{"RandomPicturesListStylesWithTracks", true, false, {1, 2, 5}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DecodeAhead, TheFrameMadeAheadIsHandedOverAtTheStep) {
  ShowRecipe recipe = FourColours();
  recipe.settings.Text = "AB";
  recipe.settings.TextFont.Height = -2;
  recipe.settings.TextFont.Color = RgbColor(255, 255, 255);
  ShowRun run(BuildShow(recipe));
  run.Start();
  RunUntilTransitions(run, 1);
  run.RunFor(100);  // well inside the interval of 500 ms
  ASSERT_EQ(run.Form().PreparedIndex(), 1);
  const surface::Bitmap* ahead = run.Form().PreparedFrame();
  ASSERT_NE(ahead, nullptr) << "the worker has made the frame before the step is due";
  EXPECT_EQ(ahead->PixelAt(80, 60), kColors[1]);
  EXPECT_EQ(ahead->PixelAt(80, 119), RgbColor(255, 255, 255)) << "with its text line";
  const std::uint8_t* pixels = ahead->Row(0);

  // The picture the step hands to the player (it is let go again after its transition).
  const std::uint8_t* handed = nullptr;
  run.Form().PShow().OnChange = [&](transitions::TCustomTransitionPlayer& p) {
    if (p.Picture() != nullptr) handed = p.Picture()->Row(0);
  };
  RunUntilTransitions(run, 2);
  run.Form().PShow().OnChange = nullptr;
  EXPECT_EQ(run.Form().PShow().Picture(), nullptr);
  // The very pixels made ahead: nothing was decoded or copied at the step.
  EXPECT_EQ(handed, pixels);
  EXPECT_EQ(run.transitions[1].centre, kColors[1]);
  EXPECT_EQ(run.transitions[1].bottom, RgbColor(255, 255, 255));
  EXPECT_EQ(run.Form().PreparedIndex(), 2) << "and the next one is under way";
}

TEST(DecodeAhead, TheFirstPictureIsPreparedWhileTheWindowAppears) {
  ShowRecipe recipe = FourColours();
  recipe.settings.lRandomPic = true;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.App().ProcessMessages();  // the activation: the loader runs, nothing is shown yet
  ASSERT_TRUE(run.Form().PreparedIndex().has_value());
  transitions::RandomGenerator model;
  EXPECT_EQ(*run.Form().PreparedIndex(), static_cast<std::int32_t>(model.NextRandom(4)));
  EXPECT_EQ(run.random.State(), 0u) << "foretold on a copy of the generator";
  const std::int32_t foretold = *run.Form().PreparedIndex();
  RunUntilTransitions(run, 1);
  EXPECT_EQ(run.transitions[0].centre, kColors[static_cast<std::size_t>(foretold)]);
}

// A damaged record fails when it is read ahead, but the user hears of it at its own step, as
// before: not during the slide before it.
TEST(DecodeAhead, APictureThatCannotBeReadIsReportedAtItsStep) {
  ShowRecipe recipe = FourColours();
  recipe.tamper = [](package::TSSFileLocations& s) { s.PicList[1] = "2"; };
  ShowRun run(BuildShow(recipe));
  run.Start();
  RunUntilTransitions(run, 1);
  run.RunFor(100);
  ASSERT_EQ(run.Form().PreparedIndex(), 1);
  EXPECT_EQ(run.Form().PreparedFrame(), nullptr) << "the reading failed";
  EXPECT_TRUE(run.Messages().empty()) << "not reported before its step";
  EXPECT_EQ(run.Form().PicIndex(), 1);

  RunUntilTransitions(run, 2);
  ASSERT_EQ(run.Messages().size(), 1u);
  EXPECT_EQ(run.transitions[1].centre, kColors[2]) << "the step went on with the next picture";
}

TEST(DecodeAhead, IntervalZeroPreparesNothing) {
  ShowRecipe recipe = FourColours();
  recipe.settings.Interval = 0;
  ShowRun run(BuildShow(recipe));
  run.Start();
  RunUntilTransitions(run, 1);
  run.RunFor(1000);
  EXPECT_FALSE(run.Form().PreparedIndex().has_value()) << "no step follows to use it";
}

// The user ends the show while the next picture is being prepared: the show ends at once and
// its files go, as at any other moment.
TEST(DecodeAhead, InputEndsTheShowWhileTheNextPictureIsPrepared) {
  struct Case {
    const char* name;
    bool key;
  };
  for (const Case c : {Case{"Key", true}, Case{"Click", false}}) {
    SCOPED_TRACE(c.name);
    ShowRecipe recipe = FourColours();
    // Large pictures, so that preparing one takes a while.
    for (auto& picture : recipe.pictures) picture = SolidBmp(1000, 750, kColors[0]);
    recipe.sounds = {{"a.mp3", {'a'}}};
    ShowRun run(BuildShow(recipe), surface::Rect{0, 0, 640, 480});
    run.Start();
    RunUntilTransitions(run, 1);
    ASSERT_TRUE(run.Form().PreparedIndex().has_value());
    if (c.key) {
      run.KeyDown(0);
    } else {
      run.MouseDown(0, 10, 10);
    }
    run.RunFor(1);
    EXPECT_TRUE(run.Ended());
    EXPECT_TRUE(run.TempFiles().empty());
  }
}

}  // namespace
}  // namespace lanternslide::show::testing
