#include "transitions/transition_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "support/test_support.h"
#include "ui/application.h"

namespace lanternslide::transitions {
namespace {

using platform::headless::HeadlessPlatform;
using surface::Bitmap;
using surface::Rect;
using surface::RgbColor;

// A picture whose every pixel tells where it came from, so misplaced copies show.
Bitmap Pattern(int w, int h, int seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.SetPixel(
          x, y,
          RgbColor(static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 5 + seed),
                   static_cast<std::uint8_t>(seed)));
    }
  }
  return b;
}

// from, from + step, ... below `to`, then `to`.
std::vector<int> Steps(int from, int to, int step) {
  std::vector<int> v;
  for (int p = from; p < to; p += step) v.push_back(p);
  v.push_back(to);
  return v;
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() : PlayerTest(false) {}
  // With `surfaces`, the window offers its image for frames to be drawn in, in the 32-bit form.
  explicit PlayerTest(bool surfaces) : surfaces_(surfaces) {
    window_.SetColor(RgbColor(0, 0, 0));
    window_.Show();
    player_.SetAlign(ui::Align::alClient);
    player_.SetThreaded(false);
    player_.OnProgress = [this](TCustomTransitionPlayer& p) { frames_.push_back(p.Progress()); };
    player_.OnComplete = [this](TCustomTransitionPlayer&) { ++completed_; };
    app_.ProcessMessages();
  }

  // Runs one transition to `picture` and returns the frames it drew.
  std::vector<int> Run(const Bitmap& picture) {
    frames_.clear();
    player_.SetPicture(&picture);
    player_.StartTransition();
    while (player_.Busy() && !player_.Manual()) app_.HandleMessage();
    return frames_;
  }

  void CheckNextTransitionStartsFromWhatTheScreenShows();
  void CheckEveryFrameShowsItsChangedRectangleAtThePicturePlace();

  const platform::headless::MemoryWindowRecord& Screen() {
    return *platform_.display.Find(window_.NativeId());
  }

  bool surfaces_;
  HeadlessPlatform platform_{Rect{0, 0, 1024, 768}};
  bool surfacesSet_ = (platform_.display.SetPixelSurfaces(surfaces_), true);
  ui::Application app_{platform_.GetServices()};
  ui::Window& window_ = app_.CreateWindow<ui::Window>(Rect{0, 0, 120, 80}, "show");
  RandomGenerator random_;
  TTransitionPlayer player_{window_, random_};
  std::vector<int> frames_;
  int completed_ = 0;
  const Bitmap first_ = Pattern(120, 80, 1);
  const Bitmap second_ = Pattern(120, 80, 99);
};

TEST_F(PlayerTest, NewControlHasTheDocumentedDefaults) {
  TTransitionPlayer fresh(window_, random_);
  EXPECT_EQ(fresh.style, 51);
  EXPECT_EQ(fresh.Step(), 4);
  EXPECT_EQ(fresh.Delay(), 40);
  EXPECT_EQ(fresh.BgMode(), TBackgroundMode::bmTiled);
  EXPECT_TRUE(fresh.Threaded());
  EXPECT_TRUE(fresh.AutoSize());
  EXPECT_FALSE(fresh.Reverse() || fresh.Manual() || fresh.Center() || fresh.Stretch() ||
               fresh.StretchFine());
  EXPECT_EQ(fresh.ThreadPriority(), TThreadPriority::tpNormal);
  EXPECT_EQ(fresh.BoundsRect(), (Rect{0, 0, 100, 100}));
  EXPECT_EQ(fresh.GetAlign(), ui::Align::alNone);
  EXPECT_TRUE(fresh.ParentColor());
  EXPECT_EQ(fresh.Progress(), 0);
  EXPECT_TRUE(fresh.FrameImage().IsEmpty());
}

struct StepCase {
  const char* name;
  std::uint16_t step;
  std::vector<int> firstRun;
  std::vector<int> secondRun;
};

class PlayerStepTest : public PlayerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PlayerStepTest, ForwardRunsDrawTheDocumentedFrames) {
  player_.SetStep(GetParam().step);
  EXPECT_EQ(Run(first_), GetParam().firstRun);
  EXPECT_EQ(completed_, 1);
  EXPECT_EQ(Run(second_), GetParam().secondRun);
  EXPECT_EQ(completed_, 2);
  EXPECT_FALSE(player_.Busy());
  EXPECT_EQ(player_.OldImage(), nullptr);
  EXPECT_EQ(player_.NewImage(), nullptr);
  EXPECT_TRUE(testing::BitmapsEqual(player_.FrameImage(), second_, GetParam().name));
}

std::vector<int> With0(const std::vector<int>& v) {
  std::vector<int> out{0};
  for (int p : v) out.push_back(p);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PlayerStepTest,
    ::testing::Values(StepCase{"step4", 4, Steps(4, 100, 4), With0(Steps(4, 100, 4))},
                      StepCase{"step3", 3, Steps(3, 100, 3), With0(Steps(3, 100, 3))},
                      StepCase{"step100", 100, {100}, {0, 100}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PlayerTest, StepsAreCountedFromTheStartAndEndExactlyOnTheLastValue) {
  // Independent of the helper: the documented Step 3 run ends 96, 99, 100.
  player_.SetStep(3);
  const std::vector<int> frames = Run(first_);
  ASSERT_EQ(frames.size(), 34u);
  EXPECT_EQ(std::vector<int>(frames.end() - 3, frames.end()), (std::vector<int>{96, 99, 100}));
}

TEST_F(PlayerTest, SecondRunMarksTheWholePictureBeforeItsFirstFrame) {
  Run(first_);
  Rect markedAtFrame0;
  player_.OnBeforeNewFrame = [&](TCustomTransitionPlayer& p, Bitmap&, Bitmap&) {
    if (p.Progress() == 0) markedAtFrame0 = window_.InvalidArea();
  };
  Run(second_);
  EXPECT_EQ(markedAtFrame0, window_.ClientRect());
}

TEST_F(PlayerTest, ReverseRunGoesDownAndAStepLargerThanProgressGoesToZero) {
  player_.SetStep(30);
  player_.SetReverse(true);
  // From a new control (Progress 0) the first frame drawn is at 100.
  EXPECT_EQ(Run(first_), (std::vector<int>{100, 70, 40, 10, 0}));
  EXPECT_EQ(completed_, 1);
  EXPECT_EQ(player_.Progress(), 0);
}

TEST_F(PlayerTest, StepSetterKeepsStepBetweenOneAndHundred) {
  const struct {
    std::uint16_t in;
    std::uint16_t stored;
  } cases[] = {{0, 1}, {1, 1}, {50, 50}, {100, 100}, {101, 100}, {250, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    player_.SetStep(c.in);
    EXPECT_EQ(player_.Step(), c.stored);
  }
}

TEST_F(PlayerTest, ManualRunIsHeldAndMovedByTheHost) {
  player_.SetManual(true);
  player_.SetPicture(&first_);
  player_.StartTransition();
  EXPECT_TRUE(player_.Busy());
  EXPECT_TRUE(frames_.empty());  // Progress was 0 already: no frame at 0

  // The run shows Picture itself, not a copy of it.
  EXPECT_EQ(player_.NewImage(), player_.Picture());
  // Start while busy changes nothing: the run keeps the picture it started with, while
  // Picture takes the new one.
  player_.SetPicture(&second_);
  player_.StartTransition();
  EXPECT_NE(player_.NewImage(), player_.Picture());
  EXPECT_TRUE(testing::BitmapsEqual(*player_.NewImage(), first_, "held_new_image"));
  EXPECT_TRUE(testing::BitmapsEqual(*player_.Picture(), second_, "next_picture"));

  player_.SetProgress(150);
  EXPECT_EQ(frames_, std::vector<int>{100});
  EXPECT_TRUE(player_.Busy());
  EXPECT_EQ(completed_, 0);
  EXPECT_TRUE(testing::BitmapsEqual(player_.FrameImage(), first_, "manual_at_100"));
  player_.SetProgress(100);  // same value: nothing
  EXPECT_EQ(frames_.size(), 1u);

  player_.SetManual(false);  // resumes: already at the end, so it finishes at once
  EXPECT_FALSE(player_.Busy());
  EXPECT_EQ(completed_, 1);
  EXPECT_EQ(frames_, std::vector<int>{100});
}

// A run shows Picture without copying it, but a host handler that draws on NewImage draws on
// the run's own copy: Picture, and so the next run, stays as it was given.
TEST_F(PlayerTest, HandlerDrawingOnNewImageLeavesPictureAsGiven) {
  player_.style = 52;
  player_.SetStep(50);
  player_.OnBeforeNewFrame = [](TCustomTransitionPlayer&, Bitmap& picture, Bitmap&) {
    picture.SetPixel(0, 0, 0x123456);
  };
  player_.SetPicture(&first_);
  player_.StartTransition();
  EXPECT_FALSE(player_.Busy());
  EXPECT_EQ(player_.FrameImage().PixelAt(0, 0), 0x123456u);
  EXPECT_TRUE(testing::BitmapsEqual(*player_.Picture(), first_, "picture_as_given"));
}

TEST_F(PlayerTest, ManualSwitchedWhileIdleResetsProgressWithoutDrawing) {
  Run(first_);
  ASSERT_EQ(player_.Progress(), 100);
  frames_.clear();
  player_.SetManual(true);
  EXPECT_EQ(player_.Progress(), 0);
  player_.SetReverse(true);
  player_.SetManual(false);
  EXPECT_EQ(player_.Progress(), 100);
  player_.SetProgress(50);  // idle: nothing
  EXPECT_TRUE(frames_.empty());
  EXPECT_EQ(player_.Progress(), 100);
}

TEST_F(PlayerTest, ManualSwitchedOnDuringARunHoldsItAndOffResumesIt) {
  player_.OnProgress = [this](TCustomTransitionPlayer& p) {
    frames_.push_back(p.Progress());
    if (p.Progress() == 20) p.SetManual(true);
  };
  player_.SetPicture(&first_);
  player_.StartTransition();  // returns held
  EXPECT_TRUE(player_.Busy());
  EXPECT_EQ(frames_.back(), 20);
  EXPECT_EQ(completed_, 0);
  player_.OnProgress = [this](TCustomTransitionPlayer& p) { frames_.push_back(p.Progress()); };
  player_.SetManual(false);  // runs to the end from 20 (unthreaded: returns at the end)
  EXPECT_EQ(frames_, Steps(4, 100, 4));
  EXPECT_EQ(completed_, 1);
}

TEST_F(PlayerTest, StartWithoutPictureDoesNothing) {
  player_.StartTransition();
  EXPECT_FALSE(player_.Busy());
  EXPECT_TRUE(frames_.empty());
  EXPECT_TRUE(player_.FrameImage().IsEmpty());
}

// A bitmap without pixels (what a picture record of an unknown graphic kind gives) is no
// graphic: the screen keeps the last picture and AutoSize keeps the control's size.
TEST_F(PlayerTest, AnEmptyBitmapIsNoGraphic) {
  Run(first_);
  ASSERT_EQ(completed_, 1);
  const Bitmap shown = Screen().screen;
  TTransitionPlayer sized(window_, random_);  // Align alNone, AutoSize on
  sized.SetVisible(false);
  sized.SetPicture(&first_);
  ASSERT_EQ(sized.BoundsRect(), (Rect{0, 0, 120, 80}));

  for (const Bitmap& empty : {Bitmap(), Bitmap(0, 80), Bitmap(120, 0)}) {
    SCOPED_TRACE(::testing::Message() << empty.Width() << "x" << empty.Height());
    int changes = 0;
    player_.OnChange = [&](TCustomTransitionPlayer&) { ++changes; };
    player_.SetPicture(&second_);
    player_.SetPicture(&empty);
    EXPECT_EQ(player_.Picture(), nullptr);
    EXPECT_EQ(changes, 2) << "emptying the holder is a change";
    frames_.clear();
    player_.StartTransition();
    app_.ProcessMessages();
    EXPECT_FALSE(player_.Busy());
    EXPECT_TRUE(frames_.empty());
    EXPECT_EQ(completed_, 1);
    EXPECT_TRUE(testing::BitmapsEqual(player_.FrameImage(), first_, "empty_picture_frame"));
    EXPECT_TRUE(testing::BitmapsEqual(Screen().screen, shown, "empty_picture_screen"));

    sized.SetPicture(&empty);
    EXPECT_EQ(sized.BoundsRect(), (Rect{0, 0, 120, 80}));
    sized.SetPicture(&first_);

    // Handed over instead of copied, the same.
    player_.SetPicture(Bitmap(second_));
    ASSERT_NE(player_.Picture(), nullptr);
    EXPECT_TRUE(testing::BitmapsEqual(*player_.Picture(), second_, "moved_picture"));
    player_.SetPicture(Bitmap(empty));
    EXPECT_EQ(player_.Picture(), nullptr);
    sized.SetPicture(Bitmap(empty));
    EXPECT_EQ(sized.BoundsRect(), (Rect{0, 0, 120, 80}));
  }
}

TEST_F(PlayerTest, StopFromOnProgressEndsAfterThatFrameWithoutOnComplete) {
  player_.StopTransition();  // idle: nothing
  Bitmap atStop;
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    frames_.push_back(p.Progress());
    if (p.Progress() == 48) {
      atStop = p.FrameImage();
      p.StopTransition();
      EXPECT_FALSE(p.Busy());
    }
  };
  player_.SetPicture(&first_);
  player_.StartTransition();
  EXPECT_EQ(frames_.back(), 48);
  EXPECT_FALSE(player_.Busy());
  EXPECT_EQ(completed_, 0);
  EXPECT_EQ(player_.OldImage(), nullptr);
  EXPECT_TRUE(testing::BitmapsEqual(player_.FrameImage(), atStop, "stopped_frame"));
  app_.ProcessMessages();
  EXPECT_TRUE(testing::BitmapsEqual(Screen().screen, atStop, "stopped_screen"));
}

// Stops from inside the frame routine's own events: the routine still holds the working
// images, which must outlive it (the sanitizers catch a use after release here).
TEST_F(PlayerTest, StopFromInsideTheFrameKeepsTheImagesUntilTheFrameEnds) {
  for (const char* where : {"before", "after"}) {
    SCOPED_TRACE(where);
    TCustomDrawEvent stop = [&](TCustomTransitionPlayer& p, Bitmap&, Bitmap&) {
      if (p.Progress() == 12) p.StopTransition();
    };
    player_.OnBeforeNewFrame = std::string(where) == "before" ? stop : nullptr;
    player_.OnAfterNewFrame = std::string(where) == "after" ? stop : nullptr;
    frames_.clear();
    player_.SetPicture(where[0] == 'b' ? &first_ : &second_);
    player_.StartTransition();
    EXPECT_FALSE(player_.Busy());
    EXPECT_EQ(frames_.back(), 12);
    EXPECT_EQ(player_.NewImage(), nullptr);
  }
  EXPECT_EQ(completed_, 0);
}

TEST_F(PlayerTest, ClearScreenOnlyWhenIdleAndTheNextPaintShowsTheBackground) {
  player_.SetManual(true);
  player_.SetPicture(&first_);
  player_.StartTransition();
  player_.SetProgress(100);
  player_.ClearScreen();
  EXPECT_FALSE(player_.FrameImage().IsEmpty());
  player_.StopTransition();
  player_.ClearScreen();
  EXPECT_TRUE(player_.FrameImage().IsEmpty());
  app_.ProcessMessages();
  EXPECT_TRUE(
      testing::BitmapsEqual(Screen().screen, Bitmap(120, 80, RgbColor(0, 0, 0)), "cleared_screen"));
}

TEST_F(PlayerTest, CenteredLargerPictureIsCutEquallyOnBothSides) {
  player_.SetAlign(ui::Align::alNone);
  player_.SetAutoSize(false);
  player_.SetBounds({10, 10, 110, 70});  // client 100 x 60
  player_.SetCenter(true);
  player_.SetStep(100);
  const Bitmap big = Pattern(141, 81, 5);
  Run(big);
  EXPECT_EQ(player_.PictureRect(), (Rect{-20, -10, 121, 71}));  // (100-141)/2 = -20 toward zero
  app_.ProcessMessages();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{99, 59}, std::pair{50, 30}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(Screen().screen.PixelAt(10 + x, 10 + y), big.PixelAt(x + 20, y + 10));
  }
}

TEST(ProportionalRect, FitsAndCentresKeepingProportions) {
  const struct {
    const char* name;
    Rect source;
    Rect target;
    Rect expected;
  } cases[] = {
      {"wide 400x300", {0, 0, 400, 300}, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
      {"tall 300x400", {0, 0, 300, 400}, {0, 0, 1024, 768}, {224, 0, 800, 768}},
      {"panorama", {0, 0, 200, 50}, {0, 0, 1024, 768}, {0, 256, 1024, 512}},
      {"offset target", {5, 5, 105, 105}, {10, 20, 60, 120}, {10, 45, 60, 95}},
      {"no area", {0, 0, 0, 0}, {0, 0, 100, 50}, {50, 25, 50, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCustomTransitionPlayer::ProportionalRect(c.source, c.target), c.expected);
  }
}

TEST_F(PlayerTest, StretchFineShowsThePictureInItsProportionalRectangle) {
  window_.SetClientSize(160, 80);
  player_.SetStretch(true);
  player_.SetStretchFine(true);
  player_.SetStep(100);
  const Bitmap tall = Pattern(40, 80, 3);
  Run(tall);
  app_.ProcessMessages();
  // 40 x 80 fits 160 x 80 as 40 wide from x = 60; outside it is the black background.
  EXPECT_EQ(Screen().screen.PixelAt(59, 40), RgbColor(0, 0, 0));
  EXPECT_EQ(Screen().screen.PixelAt(60, 0), tall.PixelAt(0, 0));
  EXPECT_EQ(Screen().screen.PixelAt(99, 79), tall.PixelAt(39, 79));
  EXPECT_EQ(Screen().screen.PixelAt(100, 40), RgbColor(0, 0, 0));
}

TEST_F(PlayerTest, TiledBackgroundRepeatsFromTheTopLeftCorner) {
  window_.SetClientSize(250, 120);
  const Bitmap tile = Pattern(100, 100, 7);
  player_.SetBgPicture(&tile);
  app_.ProcessMessages();
  Bitmap expected(250, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 250; ++x) expected.SetPixel(x, y, tile.PixelAt(x % 100, y % 100));
  }
  EXPECT_TRUE(testing::BitmapsEqual(Screen().screen, expected, "tiled_background"));
  EXPECT_TRUE(testing::BitmapsEqual(player_.PaintBuffer(), expected, "tiled_buffer"));
}

TEST_F(PlayerTest, TimerFiresDuringThePacingWaitAndFramesKeepTheirPace) {
  std::vector<std::uint32_t> frameTicks;
  std::vector<std::uint32_t> timerTicks;
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    frames_.push_back(p.Progress());
    frameTicks.push_back(app_.Ticks());
  };
  ui::Timer timer(app_);
  timer.SetInterval(100);
  timer.SetOnTimer([&](ui::Timer&) {
    EXPECT_TRUE(player_.Busy());
    timerTicks.push_back(app_.Ticks());
  });
  player_.SetStep(20);
  player_.SetPicture(&first_);
  player_.StartTransition();
  // Each frame starts Delay + 1 ms after the one before; the loop slept, not polled, to get there.
  EXPECT_EQ(frameTicks, (std::vector<std::uint32_t>{0, 41, 82, 123, 164}));
  EXPECT_EQ(timerTicks, (std::vector<std::uint32_t>{100}));
}

// A frame fingerprint: the sum of all bytes weighted by position.
std::uint64_t Fingerprint(const Bitmap& b) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t v : b.Bytes()) h = (h ^ v) * 1099511628211ull;
  return h;
}

TEST_F(PlayerTest, ThreadedAndUnthreadedRunsDrawTheSameFrames) {
  const auto record = [&](bool threaded, std::uint8_t style) {
    RandomGenerator random;
    TTransitionPlayer player(window_, random);
    player.SetAlign(ui::Align::alClient);
    player.SetThreaded(threaded);
    player.SetStep(10);
    player.style = style;
    std::vector<std::uint64_t> frames;
    int complete = 0;
    player.OnProgress = [&](TCustomTransitionPlayer& p) {
      frames.push_back(Fingerprint(p.FrameImage()));
    };
    player.OnComplete = [&](TCustomTransitionPlayer&) { ++complete; };
    for (const Bitmap* picture : {&first_, &second_}) {
      player.SetPicture(picture);
      player.StartTransition();
      while (player.Busy()) app_.HandleMessage();
    }
    EXPECT_EQ(complete, 2);
    EXPECT_FALSE(player.HasAnimationThread());
    return frames;
  };
  for (std::uint8_t style : {13, 52, 127}) {
    SCOPED_TRACE(static_cast<int>(style));
    const auto unthreaded = record(false, style);
    EXPECT_EQ(unthreaded.size(), 21u);
    EXPECT_EQ(record(true, style), unthreaded);
  }
}

TEST_F(PlayerTest, ThreadedStopFromInsideAFrameStepDoesNotDeadlock) {
  player_.SetThreaded(true);
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    frames_.push_back(p.Progress());
    if (p.Progress() == 40) p.StopTransition();
  };
  player_.SetPicture(&first_);
  player_.StartTransition();
  EXPECT_TRUE(player_.Busy());
  while (player_.Busy()) app_.HandleMessage();
  EXPECT_EQ(frames_.back(), 40);
  EXPECT_EQ(completed_, 0);
  EXPECT_EQ(player_.NewImage(), nullptr);
  // Later messages still run; no frame of the let-go worker arrives.
  platform_.clock.Advance(500);
  app_.ProcessMessages();
  EXPECT_EQ(frames_.back(), 40);
  // And the control can run again.
  player_.OnProgress = nullptr;
  player_.SetPicture(&second_);
  player_.StartTransition();
  while (player_.Busy()) app_.HandleMessage();
  EXPECT_EQ(completed_, 1);
}

TEST_F(PlayerTest, ThreadedStopFromATimerWaitsForTheWorker) {
  player_.SetThreaded(true);
  ui::Timer timer(app_);
  timer.SetEnabled(false);
  timer.SetInterval(100);
  timer.SetOnTimer([&](ui::Timer& t) {
    t.SetEnabled(false);
    player_.StopTransition();
    EXPECT_FALSE(player_.Busy());
    EXPECT_FALSE(player_.HasAnimationThread());
  });
  // Armed by the first frame, so that the stop finds a worker that has drawn.
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    frames_.push_back(p.Progress());
    timer.SetEnabled(true);
  };
  player_.SetPicture(&first_);
  player_.StartTransition();
  while (player_.Busy()) app_.HandleMessage();
  EXPECT_EQ(completed_, 0);
  ASSERT_FALSE(frames_.empty());
  EXPECT_LT(frames_.back(), 100);
}

TEST_F(PlayerTest, DestroyingAControlWhileItsWorkerRunsEndsTheWorkerQuietly) {
  int complete = 0;
  {
    RandomGenerator random;
    TTransitionPlayer player(window_, random);
    player.OnComplete = [&](TCustomTransitionPlayer&) { ++complete; };
    player.SetPicture(&first_);
    player.StartTransition();
    app_.HandleMessage();
    EXPECT_TRUE(player.Busy());
  }
  EXPECT_EQ(complete, 0);
  app_.ProcessMessages();
}

TEST_F(PlayerTest, FailureInAThreadedFrameStepIsReportedAndStopsTheRun) {
  player_.SetThreaded(true);
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    frames_.push_back(p.Progress());
    if (p.Progress() == 8) throw std::runtime_error("frame failed");
  };
  player_.SetPicture(&first_);
  player_.StartTransition();
  while (player_.Busy()) app_.HandleMessage();
  EXPECT_EQ(frames_.back(), 8);
  EXPECT_EQ(completed_, 0);
  ASSERT_EQ(platform_.messageBox.History().size(), 1u);
  EXPECT_EQ(platform_.messageBox.History()[0].text, "frame failed");
}

// Style 52 grows the whole picture from the centre; its changed rectangle at P is
// ((W - px) / 2, (H - py) / 2, (W + px) / 2, (H + py) / 2) with px = round(W P / 100) and
// py = round(px H / W).
TEST_F(PlayerTest, FullTransitionOfStyle52RepaintsTheGrowingRectangle) {
  player_.SetAlign(ui::Align::alNone);
  player_.SetBounds({20, 10, 120, 70});
  player_.SetAutoSize(true);
  player_.style = 52;
  player_.SetStep(25);
  std::vector<std::string> events;
  player_.OnBeforeNewFrame = [&](TCustomTransitionPlayer& p, Bitmap& picture, Bitmap& screen) {
    events.push_back("before " + std::to_string(p.Progress()));
    EXPECT_EQ(&picture, p.NewImage());
    EXPECT_EQ(&screen, &p.FrameImage());
  };
  player_.OnAfterNewFrame = [&](TCustomTransitionPlayer& p, Bitmap&, Bitmap&) {
    events.push_back("after " + std::to_string(p.Progress()));
  };
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    events.push_back("progress " + std::to_string(p.Progress()));
  };
  const Bitmap picture = Pattern(100, 60, 11);
  player_.SetPicture(&picture);
  EXPECT_EQ(player_.BoundsRect(), (Rect{20, 10, 120, 70}));  // AutoSize: the picture's size
  app_.ProcessMessages();
  const std::size_t before = Screen().presented.size();
  player_.StartTransition();

  std::vector<std::string> expectedEvents;
  std::vector<Rect> expectedAreas;
  for (int p : {25, 50, 75, 100}) {
    for (const char* e : {"before ", "after ", "progress "}) {
      expectedEvents.push_back(e + std::to_string(p));
    }
    const int px = surface::MulDiv(100, p, 100);
    const int py = surface::MulDiv(px, 60, 100);
    expectedAreas.push_back(
        Rect{(100 - px) / 2, (60 - py) / 2, (100 + px) / 2, (60 + py) / 2}.Offset(20, 10));
  }
  EXPECT_EQ(events, expectedEvents);
  const std::vector<Rect> presented(Screen().presented.begin() + before, Screen().presented.end());
  EXPECT_EQ(presented, expectedAreas);
  Bitmap shown(100, 60);
  ui::Canvas(shown).CopyRect({0, 0, 100, 60}, Screen().screen, {20, 10, 120, 70});
  EXPECT_TRUE(testing::BitmapsEqual(shown, picture, "style52_end"));
  EXPECT_EQ(completed_, 1);
}

}  // namespace
}  // namespace lanternslide::transitions

namespace lanternslide::transitions {
namespace {

// The player's client area as the screen shows it.
Bitmap ShownArea(const platform::headless::MemoryWindowRecord& screen, const Rect& inWindow) {
  Bitmap shown(inWindow.Width(), inWindow.Height());
  ui::Canvas(shown).CopyRect(shown.Bounds(), screen.screen, inWindow);
  return shown;
}

// OldImage is what the screen showed where the new picture goes, also when FrameImage no longer
// holds it: after a stop midway, after a frame that was drawn but not painted, after frames
// that went to the screen straight from FrameImage.
void PlayerTest::CheckNextTransitionStartsFromWhatTheScreenShows() {
  const struct {
    const char* name;
    std::function<void(TTransitionPlayer&)> leave;  // runs on a held style 52 transition
  } cases[] = {
      {"held at 60", [](TTransitionPlayer& p) { p.SetProgress(60); }},
      {"frame not painted",
       [](TTransitionPlayer& p) {
         p.SetProgress(60);
         p.style = 200;  // draws the old picture into FrameImage, paints nothing
         p.SetProgress(30);
         p.style = 52;
       }},
      {"at the end", [](TTransitionPlayer& p) { p.SetProgress(100); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player_.style = 52;
    player_.SetManual(true);
    player_.SetPicture(&first_);
    player_.StartTransition();
    c.leave(player_);
    player_.StopTransition();
    const Bitmap shown = ShownArea(Screen(), player_.BoundsRect());
    player_.SetPicture(&second_);
    player_.StartTransition();  // held again: no message ran in between
    ASSERT_NE(player_.OldImage(), nullptr);
    EXPECT_TRUE(testing::BitmapsEqual(*player_.OldImage(), shown, c.name));
    player_.StopTransition();
    player_.SetManual(false);
    app_.ProcessMessages();
  }
}

// Frames drawn 1:1 go to the screen straight from FrameImage. With the picture centred in a
// player that sits inside a larger window, each frame must show FrameImage's changed rectangle
// at the right place, and the colour around the picture must stay.
void PlayerTest::CheckEveryFrameShowsItsChangedRectangleAtThePicturePlace() {
  window_.SetClientSize(140, 100);
  player_.SetAlign(ui::Align::alNone);
  player_.SetAutoSize(false);
  player_.SetBounds({10, 5, 130, 85});  // 120 x 80
  player_.SetCenter(true);
  player_.style = 53;
  player_.SetStep(10);
  app_.ProcessMessages();
  const Bitmap picture = Pattern(100, 60, 21);
  const surface::Point at{10 + 10, 5 + 10};  // picture origin in the window
  std::size_t checked = 0;
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    const auto& screen = Screen();
    ASSERT_FALSE(screen.presented.empty());
    const Rect area = screen.presented.back();
    SCOPED_TRACE(p.Progress());
    const int px = surface::MulDiv(100, p.Progress(), 100);
    const int py = surface::MulDiv(px, 60, 100);
    EXPECT_EQ(
        area,
        Rect((100 - px) / 2, (60 - py) / 2, (100 + px) / 2, (60 + py) / 2).Offset(at.x, at.y));
    Bitmap expected(area.Width(), area.Height());
    ui::Canvas(expected).CopyRect(expected.Bounds(), p.FrameImage(), area.Offset(-at.x, -at.y));
    EXPECT_TRUE(testing::BitmapsEqual(ShownArea(screen, area), expected,
                                      "frame_" + std::to_string(p.Progress())));
    EXPECT_EQ(screen.screen.PixelAt(at.x - 1, at.y + 30), RgbColor(0, 0, 0));
    ++checked;
  };
  Run(picture);
  EXPECT_EQ(checked, 10u);
  EXPECT_TRUE(testing::BitmapsEqual(ShownArea(Screen(), Rect{at.x, at.y, at.x + 100, at.y + 60}),
                                    picture, "style53_end"));
}

TEST_F(PlayerTest, NextTransitionStartsFromWhatTheScreenShows) {
  CheckNextTransitionStartsFromWhatTheScreenShows();
}

TEST_F(PlayerTest, EveryFrameShowsItsChangedRectangleAtThePicturePlace) {
  CheckEveryFrameShowsItsChangedRectangleAtThePicturePlace();
}

// The same player on a window that offers its own image: frames placed 1:1 are drawn there, and
// everything the screen shows must stay as it is without that.
class SurfacePlayerTest : public PlayerTest {
 protected:
  SurfacePlayerTest() : PlayerTest(true) {}
};

TEST_F(SurfacePlayerTest, NextTransitionStartsFromWhatTheScreenShows) {
  CheckNextTransitionStartsFromWhatTheScreenShows();
}

TEST_F(SurfacePlayerTest, EveryFrameShowsItsChangedRectangleAtThePicturePlace) {
  CheckEveryFrameShowsItsChangedRectangleAtThePicturePlace();
}

// A frame drawn and not presented (a style beyond the last draws the old picture and paints
// nothing) must not be drawn in the window's image, or the next transition would start from it
// instead of from what the screen shows.
TEST_F(SurfacePlayerTest, AFrameThatIsNotPresentedLeavesTheWindowImageAlone) {
  player_.style = 52;
  player_.SetManual(true);
  player_.SetPicture(&first_);
  player_.StartTransition();
  player_.SetProgress(60);
  const Bitmap shown = ShownArea(Screen(), player_.BoundsRect());
  player_.style = 200;
  player_.SetProgress(30);
  player_.StopTransition();
  player_.SetPicture(&second_);
  player_.StartTransition();
  ASSERT_NE(player_.OldImage(), nullptr);
  EXPECT_TRUE(testing::BitmapsEqual(*player_.OldImage(), shown, "not_presented"));
}

TEST_F(SurfacePlayerTest, FramesAreDrawnInTheWindowImageAndPresentedFromThere) {
  player_.style = 52;
  player_.SetStep(20);
  int inWindow = 0;
  player_.OnProgress = [&](TCustomTransitionPlayer& p) {
    // The frame is the window's image: what the screen shows of it is the frame itself.
    if (p.FrameImage().Memory() != nullptr) ++inWindow;
    EXPECT_TRUE(testing::BitmapsEqual(ShownArea(Screen(), player_.BoundsRect()), p.FrameImage(),
                                      "surface_frame_" + std::to_string(p.Progress())));
  };
  Run(first_);
  EXPECT_EQ(inWindow, 5);
  EXPECT_TRUE(testing::BitmapsEqual(ShownArea(Screen(), player_.BoundsRect()), first_, "end"));
  // A host handler gets a 24-bit frame of the player's own, which the screen then shows.
  player_.OnAfterNewFrame = [](TCustomTransitionPlayer&, Bitmap&, Bitmap& screen) {
    EXPECT_EQ(screen.Format(), surface::PixelFormat::kBgr24);
  };
  inWindow = 0;
  Run(second_);
  EXPECT_EQ(inWindow, 0);
  EXPECT_TRUE(testing::BitmapsEqual(ShownArea(Screen(), player_.BoundsRect()), second_, "own"));
}

}  // namespace
}  // namespace lanternslide::transitions

namespace lanternslide::transitions {
namespace {

// A threaded run on the virtual clock: the clock must not jump to a timer's deadline while the
// worker is between its frame and its sleep, or the next frame comes at the timer's tick
// instead of Delay after the last one. The race is short, so the run is repeated.
TEST(ThreadedPlayerOnTheVirtualClock, FramesKeepTheirTicksWhateverTheTimersDo) {
  const Bitmap picture = Pattern(40, 30, 5);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    HeadlessPlatform platform{Rect{0, 0, 200, 100}};
    ui::Application app{platform.GetServices()};
    ui::Window& window = app.CreateWindow<ui::Window>(Rect{0, 0, 40, 30}, "show");
    window.Show();
    RandomGenerator random;
    TTransitionPlayer player(window, random);
    player.SetAlign(ui::Align::alClient);
    player.SetStep(20);
    std::vector<std::string> log;
    player.OnProgress = [&](TCustomTransitionPlayer& p) {
      log.push_back("frame " + std::to_string(p.Progress()) + " at " + std::to_string(app.Ticks()));
    };
    ui::Timer timer(app);
    timer.SetInterval(130);
    timer.SetOnTimer([&](ui::Timer&) { log.push_back("timer at " + std::to_string(app.Ticks())); });
    player.SetPicture(&picture);
    player.StartTransition();
    while (player.Busy()) app.HandleMessage();
    timer.SetEnabled(false);
    ASSERT_EQ(log,
              (std::vector<std::string>{"frame 20 at 0", "frame 40 at 40", "frame 60 at 80",
                                        "frame 80 at 120", "timer at 130", "frame 100 at 160"}));
  }
}

}  // namespace
}  // namespace lanternslide::transitions
