// One frame of every style, timed over a whole forward transition (frames at 4, 8, ..., 100),
// beside the baseline of one plain copy of a whole 24-bit frame of the same size. The figure
// that counts is the median frame time divided by the copy time of the same run.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "surface/bitmap.h"
#include "transitions/frame_routine.h"

namespace {

using lanternslide::surface::Bitmap;
using lanternslide::transitions::FrameContext;
using lanternslide::transitions::RandomGenerator;
using lanternslide::transitions::RenderStyleFrame;

struct Size {
  int w;
  int h;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// Pictures with detail everywhere, so no copy can be cheaper than real pixels.
Bitmap Picture(int w, int h, int seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b.Row(y);
    for (int i = 0; i < w * 3; ++i) row[i] = static_cast<std::uint8_t>((i * 7 + y * 13 + seed) ^ (i >> 5));
  }
  return b;
}

struct Images {
  Bitmap old;
  Bitmap picture;
  Bitmap frame;
};

Images& ImagesFor(Size size) {
  static Images small{Picture(1920, 1080, 1), Picture(1920, 1080, 2), Bitmap(1920, 1080)};
  static Images large{Picture(3840, 2160, 1), Picture(3840, 2160, 2), Bitmap(3840, 2160)};
  return size.w == 1920 ? small : large;
}

double Median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Copy(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  Images& images = ImagesFor(size);
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(images.frame.Row(0), images.old.Row(0), images.old.Stride() * images.old.Height());
    benchmark::ClobberMemory();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["median_us"] = Median(times);
  state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h));
}

void BM_Style(benchmark::State& state) {
  const Size size = kSizes[state.range(1)];
  const auto style = static_cast<std::uint8_t>(state.range(0));
  Images& images = ImagesFor(size);
  std::vector<double> times;
  for (auto _ : state) {
    // One whole transition per iteration, from a generator at its starting state.
    RandomGenerator random;
    std::uint8_t progress = 0;
    FrameContext ctx{.frameImage = images.frame,
                     .oldImage = images.old,
                     .newImage = images.picture,
                     .style = style,
                     .step = 4,
                     .progress = progress,
                     .random = random,
                     .painting = false,
                     .invalidateFrameRect = {},
                     .repaintNow = {},
                     .onBeforeNewFrame = {},
                     .onAfterNewFrame = {},
                     .onCustomDraw = {}};
    for (int p = 4; p <= 100; p += 4) {
      progress = static_cast<std::uint8_t>(p);
      const auto t0 = std::chrono::steady_clock::now();
      RenderStyleFrame(ctx);
      benchmark::ClobberMemory();
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      if (progress == 100) break;
    }
  }
  state.counters["median_us"] = Median(times);
  state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h));
}

BENCHMARK(BM_Copy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Style)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 127, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
