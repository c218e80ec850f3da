// What the application loop and the transition player cost on their own.
//
// IdleLoopCpu: the loop runs on the real clock with a blocking event source and nothing to do
// but one timer that ends it after the wall time asked for; the figure is the process CPU time
// used meanwhile (counter "cpu_ms"). An idle screen saver must stay near zero.
//
// FrameRoutineOnly / PlayerFrame: one frame of a style at 1920x1080, first through the frame
// routine alone (the baseline), then through the player's SetProgress with its window, paint
// buffer and repaint; the difference is the player's own cost per frame.

#include <benchmark/benchmark.h>

#include <ctime>

#include "platform/headless/headless_platform.h"
#include "platform/queue_event_source.h"
#include "platform/steady_clock.h"
#include "transitions/frame_routine.h"
#include "transitions/transition_player.h"
#include "ui/application.h"

namespace {

using namespace lanternslide;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void IdleLoopCpu(benchmark::State& state) {
  const auto wallMs = static_cast<std::uint32_t>(state.range(0));
  platform::SteadyClock clock;
  platform::QueueEventSource events;
  platform::headless::MemoryDisplay display;
  platform::headless::ScriptedMessageBox messageBox;
  for (auto _ : state) {
    ui::Application app(platform::Services{clock, events, display, messageBox});
    ui::Timer end(app);
    end.SetInterval(wallMs);
    end.SetOnTimer([&](ui::Timer&) { app.Terminate(); });
    const double cpu0 = ProcessCpuSeconds();
    app.Run();
    state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1e3;
  }
}
BENCHMARK(IdleLoopCpu)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

surface::Bitmap Picture(int seed) {
  surface::Bitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = b.Row(y);
    for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<std::uint8_t>(x * seed + y);
  }
  return b;
}

// Progress values walked through, one per iteration: the frames of a Step 4 run.
std::uint8_t NextProgress(std::uint8_t p) { return p >= 96 ? 4 : static_cast<std::uint8_t>(p + 4); }

void FrameRoutineOnly(benchmark::State& state) {
  const surface::Bitmap oldImage = Picture(1);
  const surface::Bitmap newImage = Picture(3);
  surface::Bitmap frame = oldImage;
  transitions::RandomGenerator random;
  std::uint8_t progress = 0;
  transitions::FrameContext ctx{.frameImage = frame,
                                .oldImage = oldImage,
                                .newImage = newImage,
                                .style = static_cast<std::uint8_t>(state.range(0)),
                                .step = 4,
                                .progress = progress,
                                .random = random,
                                .painting = false,
                                .invalidateFrameRect = [](const surface::Rect&) {},
                                .repaintNow = [] {},
                                .onBeforeNewFrame = {},
                                .onAfterNewFrame = {},
                                .onCustomDraw = {}};
  for (auto _ : state) {
    progress = NextProgress(progress);
    transitions::RenderStyleFrame(ctx);
    benchmark::DoNotOptimize(frame.Row(0));
  }
}
BENCHMARK(FrameRoutineOnly)->Arg(53)->Unit(benchmark::kMillisecond);

// The least a frame costs on screen: the frame routine, then its changed rectangle handed
// straight from the frame to a headless window of the picture's size (one copy into the
// in-memory screen). What PlayerFrame adds beyond this is the player's own work.
void FrameAndPresent(benchmark::State& state) {
  platform::headless::MemoryDisplay display(surface::Rect{0, 0, kWidth, kHeight});
  const auto window = display.CreateNativeWindow(surface::Rect{0, 0, kWidth, kHeight}, "bench");
  const surface::Bitmap oldImage = Picture(1);
  const surface::Bitmap newImage = Picture(3);
  surface::Bitmap frame = oldImage;
  transitions::RandomGenerator random;
  std::uint8_t progress = 0;
  surface::Rect changed;
  transitions::FrameContext ctx{.frameImage = frame,
                                .oldImage = oldImage,
                                .newImage = newImage,
                                .style = static_cast<std::uint8_t>(state.range(0)),
                                .step = 4,
                                .progress = progress,
                                .random = random,
                                .painting = false,
                                .invalidateFrameRect = [&](const surface::Rect& r) { changed = r; },
                                .repaintNow =
                                    [&] {
                                      window->Present(frame, {0, 0}, changed);
                                    },
                                .onBeforeNewFrame = {},
                                .onAfterNewFrame = {},
                                .onCustomDraw = {}};
  for (auto _ : state) {
    progress = NextProgress(progress);
    transitions::RenderStyleFrame(ctx);
    benchmark::DoNotOptimize(frame.Row(0));
  }
}
BENCHMARK(FrameAndPresent)->Arg(53)->Unit(benchmark::kMillisecond);

void PlayerFrame(benchmark::State& state) {
  platform::headless::HeadlessPlatform platform(surface::Rect{0, 0, kWidth, kHeight});
  ui::Application app(platform.GetServices());
  auto& window = app.CreateWindow<ui::Window>(surface::Rect{0, 0, kWidth, kHeight}, "bench");
  window.Show();
  transitions::RandomGenerator random;
  transitions::TTransitionPlayer player(window, random);
  player.SetAlign(ui::Align::alClient);
  player.SetCenter(true);
  player.SetStretch(true);
  player.SetThreaded(false);
  player.SetManual(true);
  player.style = static_cast<std::uint8_t>(state.range(0));
  const surface::Bitmap first = Picture(1);
  const surface::Bitmap second = Picture(3);
  player.SetPicture(&first);
  player.StartTransition();
  player.SetProgress(100);
  player.StopTransition();
  player.SetPicture(&second);
  player.StartTransition();
  app.ProcessMessages();
  std::uint8_t progress = 0;
  for (auto _ : state) {
    progress = NextProgress(progress);
    player.SetProgress(progress);
  }
}
BENCHMARK(PlayerFrame)->Arg(53)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
