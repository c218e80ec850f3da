// One frame of every style, timed over a whole forward transition (frames at 4, 8, ..., 100),
// drawn in a frame of the window system's 32-bit form as the player draws them, beside the
// baseline of one plain copy of a whole 24-bit frame of the same size. The figure
// that counts is the median frame time divided by the median time of the copies made between
// that style's frames (the counter copy_us), so that both are timed in the same state of the
// machine; BM_Copy times the same copies alone.
//
// The baseline copies one frame-size 24-bit bitmap into another that neither was touched by the
// previous few copies: it rotates over enough pairs of distinct bitmaps (about 100 MB in all)
// that each copy reads and writes memory that has left the caches, as the player's frames do
// (its three working images are 18 MB at 1080p and 72 MB at 4K, and a whole frame period passes
// between two frames). Copying one pair over and over would time a copy between buffers that the
// previous copy left in the cache, which at 1080p is a few times faster than any real frame
// copy; that figure is reported too, as BM_CopyHot, for comparison.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/posix/heap_reserve.h"
#include "surface/bitmap.h"
#include "transitions/frame_routine.h"
#include "transitions/style_catalogue.h"

namespace {

using lanternslide::surface::Bitmap;
using lanternslide::transitions::ComputeFrameQuantities;
using lanternslide::transitions::FrameContext;
using lanternslide::transitions::FrameQuantities;
using lanternslide::transitions::RandomGenerator;
using lanternslide::transitions::RenderStyleFrame;
using lanternslide::transitions::RunStyle;
using lanternslide::transitions::StyleWork;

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
    for (int i = 0; i < w * 3; ++i)
      row[i] = static_cast<std::uint8_t>((i * 7 + y * 13 + seed) ^ (i >> 5));
  }
  return b;
}

struct Images {
  Bitmap old;
  Bitmap picture;
  Bitmap frame;
};

Images MakeImages(int w, int h) {
  // The frame has the window system's 32-bit form: the player draws its frames in the window's
  // own image. It is written once, as the copies' targets are, so that no style's frames pay for
  // mapping its memory.
  Images images{Picture(w, h, 1), Picture(w, h, 2),
                Bitmap(w, h, lanternslide::surface::PixelFormat::kBgrx32)};
  std::memset(images.frame.Row(0), 0, images.frame.Stride() * static_cast<std::size_t>(h));
  return images;
}

Images& ImagesFor(Size size) {
  static Images small = MakeImages(1920, 1080);
  static Images large = MakeImages(3840, 2160);
  return size.w == 1920 ? small : large;
}

double Median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The baseline's bitmaps: pairs of frame-size 24-bit bitmaps, copied in turn.
class CopyRotation {
 public:
  explicit CopyRotation(Size size) {
    constexpr std::size_t kRotation = std::size_t{100} << 20;  // bytes touched before a pair recurs
    const std::size_t frameBytes = static_cast<std::size_t>(size.w) * size.h * 3;
    const std::size_t pairs = std::max<std::size_t>(2, kRotation / (2 * frameBytes));
    for (std::size_t i = 0; i < pairs; ++i) {
      from_.push_back(Picture(size.w, size.h, static_cast<int>(i)));
      to_.emplace_back(size.w, size.h);
      // Written once before the clock runs: a new bitmap's memory is mapped on first touch, and
      // the frames the styles draw into are long-lived, so the baseline must not time that.
      std::memset(to_.back().Row(0), 0, to_.back().Stride() * static_cast<std::size_t>(size.h));
    }
  }

  std::size_t Pairs() const { return from_.size(); }

  // Times one copy of a whole frame, in microseconds.
  double TimeOne() {
    Bitmap& target = to_[next_];
    const Bitmap& source = from_[next_];
    next_ = (next_ + 1) % from_.size();
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(target.Row(0), source.Row(0), source.Stride() * source.Height());
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  std::vector<Bitmap> from_;
  std::vector<Bitmap> to_;
  std::size_t next_ = 0;
};

CopyRotation& RotationFor(Size size) {
  static CopyRotation small(kSizes[0]);
  static CopyRotation large(kSizes[1]);
  return size.w == 1920 ? small : large;
}

void BM_Copy(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  CopyRotation& rotation = RotationFor(size);
  std::vector<double> times;
  for (auto _ : state) times.push_back(rotation.TimeOne());
  state.counters["median_us"] = Median(times);
  state.counters["pairs"] = static_cast<double>(rotation.Pairs());
  state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h));
}

// The same copy between the same two bitmaps every time, which the cache favours.
void BM_CopyHot(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  Images& images = ImagesFor(size);
  Bitmap target(size.w, size.h);
  std::memset(target.Row(0), 0, target.Stride() * static_cast<std::size_t>(size.h));
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(target.Row(0), images.old.Row(0), images.old.Stride() * images.old.Height());
    benchmark::ClobberMemory();
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["median_us"] = Median(times);
  state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h));
}

void BM_Style(benchmark::State& state) {
  const Size size = kSizes[state.range(1)];
  const auto style = static_cast<std::uint8_t>(state.range(0));
  Images& images = ImagesFor(size);
  CopyRotation& rotation = RotationFor(size);
  std::vector<double> times;
  std::vector<double> copies;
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
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      // The baseline is timed between the frames: the machine's memory speed drifts over a
      // run (by a third at times on the development machine), and a copy timed beside the
      // frames drifts with them. It also leaves the caches as the time between two frames
      // does in the player.
      copies.push_back(rotation.TimeOne());
      if (progress == 100) break;
    }
  }
  state.counters["median_us"] = Median(times);
  state.counters["copy_us"] = Median(copies);
  state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h));
}

// Building the region of a region style alone, over a whole transition: the part of the frame
// that does not scale with the pixels but with the rectangles (thousands per frame for the bars,
// fringes and scatter).
void BM_Region(benchmark::State& state) {
  const Size size = kSizes[state.range(1)];
  const auto style = static_cast<int>(state.range(0));
  Images& images = ImagesFor(size);
  std::vector<double> times;
  std::size_t bands = 0;
  for (auto _ : state) {
    RandomGenerator random;
    for (int p = 4; p <= 100; p += 4) {
      const FrameQuantities q = ComputeFrameQuantities(size.w, size.h, p, 4);
      const auto t0 = std::chrono::steady_clock::now();
      StyleWork work = RunStyle(style, q, images.frame, images.picture, random, {}, &images.old);
      // A style may leave its shapes to be united as the frame is composed; here they are
      // united whole.
      if (work.shapes) work.region = work.shapes->Build();
      benchmark::DoNotOptimize(work);
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      if (work.region) bands = std::max(bands, work.region->Bands().size());
    }
  }
  state.counters["median_us"] = Median(times);
  state.counters["max_bands"] = static_cast<double>(bands);
  state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h));
}

BENCHMARK(BM_Copy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_CopyHot)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Region)
    ->ArgsProduct({{58, 60, 65, 71, 86, 90, 94, 98, 99, 100, 104, 108, 109, 110, 116, 117, 123, 125,
                    127},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Style)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 127, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// The player reserves its heap at start (see platform::ReserveHeap): the memory a frame takes
// and gives back (regions, sweeps, copy plans) stays mapped for the next frame instead of being
// faulted in again, which on a virtual machine costs more than many a frame. The benchmark
// does the same, so that its frames cost what the player's do.
int main(int argc, char** argv) {
  lanternslide::platform::ReserveHeap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
