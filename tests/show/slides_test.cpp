// The slide step: which picture and which style come next, how a picture is composed into the
// frame, and what a damaged record does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "show/show_fixture.h"

namespace lanternslide::show::testing {
namespace {

using lanternslide::testing::BitmapsEqual;
using surface::Bitmap;
using surface::Color;
using surface::RgbColor;

constexpr Color kBlack = RgbColor(0, 0, 0);
const std::vector<Color> kColors = {RgbColor(200, 0, 0), RgbColor(0, 200, 0), RgbColor(0, 0, 200),
                                    RgbColor(200, 200, 0)};

// A show of `count` small pictures of the colours above, in list order.
ShowRecipe ColourShow(int count) {
  ShowRecipe recipe;
  recipe.settings = PhotoSettings();
  for (int i = 0; i < count; ++i)
    recipe.pictures.push_back(SolidBmp(8, 6, kColors[static_cast<std::size_t>(i)]));
  return recipe;
}

std::vector<Color> Centres(const ShowRun& run) {
  std::vector<Color> centres;
  for (const Transition& t : run.transitions) centres.push_back(t.centre);
  return centres;
}

std::vector<int> Styles(const ShowRun& run) {
  std::vector<int> styles;
  for (const Transition& t : run.transitions) styles.push_back(t.style);
  return styles;
}

// Every pixel of a picture says where it lies.
Color PatternPixel(int x, int y) {
  return RgbColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                  static_cast<std::uint8_t>(((x >> 8) << 4) | (y >> 8) | 0x80));
}

TEST(ShowSlides, NoPicturesLeavesTheTimerOffAndTheScreenBlack) {
  ShowRecipe recipe = ColourShow(0);
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(20000);
  ASSERT_FALSE(run.Ended());
  EXPECT_TRUE(run.Form().ShowStarted());
  EXPECT_FALSE(run.Form().TimerSlide().Enabled());
  EXPECT_TRUE(run.transitions.empty());
  EXPECT_TRUE(BitmapsEqual(run.Screen().screen, Bitmap(160, 120, kBlack), "show_no_pictures"));
}

TEST(ShowSlides, OnePictureComesAgainAndAgain) {
  ShowRecipe recipe = ColourShow(1);
  recipe.settings.Interval = 1000;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(12000);
  ASSERT_GE(run.transitions.size(), 3u);
  for (const Color c : Centres(run)) EXPECT_EQ(c, kColors[0]);
  EXPECT_TRUE(run.Form().TimerSlide().Enabled());
  EXPECT_EQ(run.Form().TimerSlide().Interval(), 1000u);
  // The screen shows the picture in the middle of black.
  EXPECT_EQ(run.Screen().screen.PixelAt(80, 60), kColors[0]);
  EXPECT_EQ(run.Screen().screen.PixelAt(5, 5), kBlack);
}

TEST(ShowSlides, PicturesGoInListOrderAndRoundAgain) {
  ShowRecipe recipe = ColourShow(3);
  recipe.settings.Interval = 500;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(20000);
  ASSERT_GE(run.transitions.size(), 5u);
  const std::vector<Color> centres = Centres(run);
  for (std::size_t i = 0; i < centres.size(); ++i) EXPECT_EQ(centres[i], kColors[i % 3]) << i;
}

TEST(ShowSlides, IntervalZeroShowsOnlyTheFirstPicture) {
  ShowRecipe recipe = ColourShow(3);
  recipe.settings.Interval = 0;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(30000);
  ASSERT_FALSE(run.Ended());
  EXPECT_EQ(Centres(run), std::vector<Color>{kColors[0]});
}

struct EffectCase {
  const char* name;
  std::vector<std::string> effects;
  std::vector<int> styles;
};

class ShowSlidesEffects : public ::testing::TestWithParam<EffectCase> {};

TEST_P(ShowSlidesEffects, StylesFollowTheEffectListInOrder) {
  const EffectCase& c = GetParam();
  ShowRecipe recipe = ColourShow(3);
  recipe.settings.Interval = 500;
  recipe.settings.EffectList = c.effects;
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(static_cast<std::uint32_t>(c.styles.size()) * 1500 + 700);
  std::vector<int> styles = Styles(run);
  ASSERT_GE(styles.size(), c.styles.size());
  styles.resize(c.styles.size());
  EXPECT_EQ(styles, c.styles);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowSlidesEffects,
    ::testing::Values(EffectCase{"TwoEntries", {"5", "7"}, {5, 7, 5, 7}},
                      EffectCase{"Empty", {}, {0, 0, 0}}, EffectCase{"OneEntry", {"9"}, {9, 9, 9}},
                      // Only the low eight bits reach the player; text that is no number is 0.
                      EffectCase{"LowByteAndNotANumber", {"261", "x"}, {5, 0, 5}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShowSlides, RandomPicturesAndStylesDrawFromTheSharedGeneratorPictureFirst) {
  ShowRecipe recipe = ColourShow(4);
  recipe.settings.Interval = 500;
  recipe.settings.lRandomPic = true;
  recipe.settings.lRandomStyle = true;
  const std::vector<int> effects = {5, 7, 9, 11, 13};
  for (const int e : effects) recipe.settings.EffectList.push_back(std::to_string(e));
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(12000);
  ASSERT_GE(run.transitions.size(), 5u);

  transitions::RandomGenerator expected;
  for (std::size_t i = 0; i < run.transitions.size(); ++i) {
    const std::uint32_t picture = expected.NextRandom(4);
    const std::uint32_t style = expected.NextRandom(static_cast<std::uint32_t>(effects.size()));
    EXPECT_EQ(run.transitions[i].centre, kColors[picture]) << "slide " << i;
    EXPECT_EQ(run.transitions[i].style, effects[style]) << "slide " << i;
  }
  EXPECT_EQ(run.random.State(), expected.State());
}

struct CentreCase {
  const char* name;
  int width;
  int height;
  surface::Rect d;  // where the picture lands on a 1024 x 768 screen
};

class ShowSlidesCentred : public ::testing::TestWithParam<CentreCase> {};

TEST_P(ShowSlidesCentred, PictureLandsAtItsCentredRectangleOnBlack) {
  const CentreCase& c = GetParam();
  ShowRecipe recipe = ColourShow(0);
  recipe.pictures.push_back(MakeBmp(c.width, c.height, PatternPixel));
  ShowRun run(BuildShow(recipe), surface::Rect{0, 0, 1024, 768});
  run.Start();
  run.RunFor(1500);
  ASSERT_EQ(run.transitions.size(), 1u);
  // The picture is let go once its transition is over: the frame shows it.
  const Bitmap* frame = &run.Form().PShow().FrameImage();
  ASSERT_NE(frame, nullptr);

  Bitmap expected(1024, 768, kBlack);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const int fx = c.d.left + x;
      const int fy = c.d.top + y;
      if (fx >= 0 && fy >= 0 && fx < 1024 && fy < 768)
        expected.SetPixel(fx, fy, PatternPixel(x, y));
    }
  }
  EXPECT_EQ(c.d.Width(), c.width);
  EXPECT_EQ(c.d.Height(), c.height);
  EXPECT_TRUE(BitmapsEqual(*frame, expected, std::string("show_centred_") + c.name));
  // What the screen shows at the end of the transition is that frame.
  EXPECT_TRUE(
      BitmapsEqual(run.Screen().screen, expected, std::string("show_centred_screen_") + c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowSlidesCentred,
    ::testing::Values(CentreCase{"Larger_1030x770", 1030, 770, {-3, -1, 1027, 769}},
                      CentreCase{"Smaller_801x601", 801, 601, {111, 83, 912, 684}},
                      CentreCase{"Odd_3x3", 3, 3, {510, 382, 513, 385}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShowSlides, StretchedPictureFillsTheScreen) {
  ShowRecipe recipe = ColourShow(0);
  recipe.settings.lStretch = true;
  // Left half red, right half blue: area averaging keeps the halves apart at twice the size.
  recipe.pictures.push_back(
      MakeBmp(80, 60, [](int x, int) { return x < 40 ? kColors[0] : kColors[2]; }));
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(1500);
  // The picture is let go once its transition is over: the frame shows it.
  const Bitmap* frame = &run.Form().PShow().FrameImage();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Width(), 160);
  ASSERT_EQ(frame->Height(), 120);
  EXPECT_EQ(frame->PixelAt(0, 0), kColors[0]);
  EXPECT_EQ(frame->PixelAt(79, 119), kColors[0]);
  EXPECT_EQ(frame->PixelAt(80, 0), kColors[2]);
  EXPECT_EQ(frame->PixelAt(159, 119), kColors[2]);
}

TEST(ShowSlides, TextLineStartsAtHalfTheScreenLessHalfTheText) {
  ShowRecipe recipe = ColourShow(1);
  // BoxTextRenderer: a stored height of -2 goes through 2 points to a height of 3, so every
  // character is a box 1 pixel wide and 3 high: 101 characters are 101 pixels wide.
  recipe.settings.Text = std::string(101, 'A');
  recipe.settings.TextFont.Height = -2;
  recipe.settings.TextFont.Color = RgbColor(0, 255, 0);
  ShowRun run(BuildShow(recipe), surface::Rect{0, 0, 1024, 768});
  run.Start();
  run.RunFor(1500);
  // The picture is let go once its transition is over: the frame shows it.
  const Bitmap* frame = &run.Form().PShow().FrameImage();
  ASSERT_NE(frame, nullptr);
  const Color green = RgbColor(0, 255, 0);
  // 1024 / 2 - 101 / 2 = 462, one further right than (1024 - 101) / 2.
  for (const int y : {765, 767}) {
    EXPECT_EQ(frame->PixelAt(461, y), kBlack) << y;
    EXPECT_EQ(frame->PixelAt(462, y), green) << y;
    EXPECT_EQ(frame->PixelAt(562, y), green) << y;
    EXPECT_EQ(frame->PixelAt(563, y), kBlack) << y;
  }
  EXPECT_EQ(frame->PixelAt(500, 764), kBlack);
  // The picture is still in the middle.
  EXPECT_EQ(frame->PixelAt(512, 384), kColors[0]);
}

struct FontHeightCase {
  const char* name;
  std::int32_t height;
};

class ShowSlidesFontHeight : public ::testing::TestWithParam<FontHeightCase> {};

TEST_P(ShowSlidesFontHeight, AnyStoredHeightGivesALineOverTheFrame) {
  // The stored height is the show's to choose: a line far taller than the screen covers the
  // frame, and no height overflows on its way to the renderer.
  ShowRecipe recipe = ColourShow(1);
  recipe.settings.Text = "A";
  recipe.settings.TextFont.Height = GetParam().height;
  recipe.settings.TextFont.Color = RgbColor(0, 255, 0);
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(1500);
  // The picture is let go once its transition is over: the frame shows it.
  const Bitmap* frame = &run.Form().PShow().FrameImage();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->PixelAt(0, 0), RgbColor(0, 255, 0));
  EXPECT_EQ(frame->PixelAt(159, 119), RgbColor(0, 255, 0));
}

INSTANTIATE_TEST_SUITE_P(Table, ShowSlidesFontHeight,
                         ::testing::Values(FontHeightCase{"Smallest", INT32_MIN},
                                           FontHeightCase{"Largest", INT32_MAX},
                                           FontHeightCase{"MinusMillion", -1000000}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ShowSlides, TextWiderThanTheScreenIsCutAtBothSides) {
  ShowRecipe recipe = ColourShow(1);
  recipe.settings.Text = std::string(201, 'A');  // 201 pixels on a 160-pixel frame
  recipe.settings.TextFont.Height = -2;
  recipe.settings.TextFont.Color = RgbColor(0, 255, 0);
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(1500);
  // The picture is let go once its transition is over: the frame shows it.
  const Bitmap* frame = &run.Form().PShow().FrameImage();
  ASSERT_NE(frame, nullptr);
  // x = 80 - 100 = -20: the line runs from -20 to 181.
  EXPECT_EQ(frame->PixelAt(0, 119), RgbColor(0, 255, 0));
  EXPECT_EQ(frame->PixelAt(159, 119), RgbColor(0, 255, 0));
  EXPECT_EQ(frame->PixelAt(0, 116), kBlack);
}

TEST(ShowSlides, EmptyTextDrawsNothing) {
  ShowRecipe recipe = ColourShow(1);
  recipe.settings.Text = "";
  recipe.settings.TextFont.Height = -40;
  recipe.settings.TextFont.Color = RgbColor(0, 255, 0);
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(1500);
  // The picture is let go once its transition is over: the frame shows it.
  const Bitmap* frame = &run.Form().PShow().FrameImage();
  ASSERT_NE(frame, nullptr);
  Bitmap expected(160, 120, kBlack);
  for (int y = 57; y < 63; ++y) {
    for (int x = 76; x < 84; ++x) expected.SetPixel(x, y, kColors[0]);
  }
  EXPECT_TRUE(BitmapsEqual(*frame, expected, "show_empty_text"));
}

// A damaged picture is reported once and stepped over: a screen saver must not stay black for
// hours because one of its pictures cannot be read.
TEST(ShowSlides, DamagedRecordIsReportedOnceAndTheSlidesGoOnWithoutIt) {
  ShowRecipe recipe = ColourShow(3);
  recipe.settings.Interval = 500;
  // The second offset points into the player's bytes, where no record lies.
  recipe.tamper = [](package::TSSFileLocations& s) { s.PicList[1] = "2"; };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(20000);
  ASSERT_FALSE(run.Ended());
  const std::vector<Color> centres = Centres(run);
  ASSERT_GE(centres.size(), 6u);
  for (std::size_t i = 0; i < centres.size(); ++i) {
    EXPECT_EQ(centres[i], kColors[i % 2 == 0 ? 0 : 2]) << "slide " << i;
  }
  ASSERT_EQ(run.Messages().size(), 1u) << "reported once, not at every round";
  EXPECT_TRUE(run.Form().TimerSlide().Enabled());

  // The input watch ends the show as ever.
  run.KeyDown(10);
  run.RunFor(100);
  EXPECT_TRUE(run.Ended());
}

TEST(ShowSlides, ShowWhosePicturesAllFailReportsOnceAndStaysBlack) {
  ShowRecipe recipe = ColourShow(3);
  recipe.settings.Interval = 500;
  recipe.tamper = [](package::TSSFileLocations& s) {
    for (std::string& offset : s.PicList) offset = "2";
  };
  ShowRun run(BuildShow(recipe));
  run.Start();
  run.RunFor(20000);
  ASSERT_FALSE(run.Ended());
  EXPECT_TRUE(run.transitions.empty());
  EXPECT_EQ(run.Messages().size(), 1u);
  EXPECT_FALSE(run.Form().TimerSlide().Enabled()) << "no picture left to try";
  ASSERT_FALSE(run.Screen().screen.IsEmpty());
  EXPECT_EQ(run.Screen().screen.PixelAt(80, 60), kBlack);
  run.KeyDown(10);
  run.RunFor(100);
  EXPECT_TRUE(run.Ended());
}

TEST(ShowSlides, PictureOfAnUnknownKindShowsABlackFrameAndTheSlidesGoOn) {
  for (const bool stretch : {false, true}) {
    SCOPED_TRACE(stretch ? "stretched" : "centred");
    ShowRecipe recipe = ColourShow(2);
    recipe.settings.Interval = 500;
    recipe.settings.lStretch = stretch;
    recipe.settings.Text = "ABCD";
    recipe.settings.TextFont.Height = -20;
    recipe.settings.TextFont.Color = RgbColor(0, 255, 0);
    std::vector<std::uint8_t> program = BuildShow(recipe);
    // Rename the first record's graphic kind: "TBitmap" becomes a kind the reader does not know.
    const std::string kind = "TBitmap";
    const auto at = std::search(program.begin(), program.end(), kind.begin(), kind.end());
    ASSERT_NE(at, program.end());
    *(at + 1) = 'X';
    ShowRun run(program);
    run.Start();
    run.RunFor(5000);
    ASSERT_GE(run.transitions.size(), 3u);
    EXPECT_TRUE(run.Messages().empty());
    EXPECT_EQ(run.transitions[0].centre, kBlack);
    EXPECT_EQ(run.transitions[1].centre, kColors[1]);
    EXPECT_EQ(run.transitions[2].centre, kBlack);
    // The black frame still carries the text line, and so do the pictures.
    EXPECT_EQ(run.transitions[0].bottom, RgbColor(0, 255, 0));
    EXPECT_EQ(run.transitions[1].bottom, RgbColor(0, 255, 0));
  }
}

struct ClearCase {
  const char* name;
  bool lClearOldImage;
  Color secondStartsFrom;
};

class ShowSlidesClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ShowSlidesClear, SecondTransitionStartsFromTheBackgroundOnlyWhenClearing) {
  const ClearCase& c = GetParam();
  ShowRecipe recipe = ColourShow(1);
  recipe.settings.Interval = 500;
  recipe.settings.lClearOldImage = c.lClearOldImage;
  recipe.settings.EffectList = {"5"};
  ShowRun run(BuildShow(recipe));
  run.Start();
  std::vector<Color> oldCentres;
  run.Form().PShow().OnProgress = [&oldCentres](transitions::TCustomTransitionPlayer& player) {
    if (player.OldImage() != nullptr && player.Progress() <= 4) {
      oldCentres.push_back(player.OldImage()->PixelAt(80, 60));
    }
  };
  run.RunFor(4000);
  ASSERT_GE(oldCentres.size(), 2u);
  EXPECT_EQ(oldCentres[0], kBlack);
  EXPECT_EQ(oldCentres[1], c.secondStartsFrom);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowSlidesClear,
                         ::testing::Values(ClearCase{"On", true, kBlack},
                                           ClearCase{"Off", false, RgbColor(200, 0, 0)}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace lanternslide::show::testing
