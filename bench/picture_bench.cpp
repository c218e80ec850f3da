// Drawing a camera-size picture at screen size, beside the baseline of one plain copy of a whole
// 1920x1080 24-bit frame in the same run: the area-averaging resampler alone (4000x3000 to
// 1920x1080), a JPEG of that size rendered through a DCT-scaled decode, and the same JPEG decoded
// at full size and then resampled, the path a render replaces. The last two time a few hundred
// bytes claiming 16384x16384 pixels, drawn at screen size: the work stops where the data do.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/package/package_fixtures.h"
#include "package/image_codecs.h"
#include "surface/bitmap.h"
#include "surface/resample.h"

namespace {

using lanternslide::surface::Bitmap;
namespace package = lanternslide::package;

// Detail everywhere, so that neither scaling nor JPEG coding has an easy picture.
Bitmap Picture(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b.Row(y);
    for (int i = 0; i < w * 3; ++i) row[i] = static_cast<std::uint8_t>((i * 7 + y * 13) ^ (i >> 5));
  }
  return b;
}

const Bitmap& Camera() {
  static const Bitmap picture = Picture(4000, 3000);
  return picture;
}

const std::vector<std::uint8_t>& CameraJpeg() {
  static const std::vector<std::uint8_t> jpeg = package::MakeJpeg(
      4000, 3000, false, false, [](int x, int y) { return Camera().PixelAt(x, y); });
  return jpeg;
}

std::vector<std::uint8_t> Bomb() {
  std::vector<std::uint8_t> jpeg =
      package::MakeJpeg(16, 16, false, false, [](int x, int y) { return x * 16 + y; });
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = 0x40;  // 16384
      jpeg[i + 6] = jpeg[i + 8] = 0;
      break;
    }
  }
  return jpeg;
}

void BM_Copy(benchmark::State& state) {
  const Bitmap from = Picture(1920, 1080);
  Bitmap to(1920, 1080);
  for (auto _ : state) {
    for (int y = 0; y < 1080; ++y) std::memcpy(to.Row(y), from.Row(y), from.Stride());
    benchmark::DoNotOptimize(to.Row(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

void BM_Resample(benchmark::State& state) {
  const Bitmap& source = Camera();
  for (auto _ : state)
    benchmark::DoNotOptimize(lanternslide::surface::Resample(source, 1920, 1080));
}
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond);

void BM_RenderJpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& jpeg = CameraJpeg();
  for (auto _ : state) benchmark::DoNotOptimize(package::RenderJpeg(jpeg, 1920, 1080));
}
BENCHMARK(BM_RenderJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegThenResample(benchmark::State& state) {
  const std::vector<std::uint8_t>& jpeg = CameraJpeg();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lanternslide::surface::Resample(package::DecodeJpeg(jpeg), 1920, 1080));
  }
}
BENCHMARK(BM_DecodeJpegThenResample)->Unit(benchmark::kMillisecond);

void BM_RenderJpegBomb(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = Bomb();
  for (auto _ : state) benchmark::DoNotOptimize(package::RenderJpeg(jpeg, 1920, 1080));
}
BENCHMARK(BM_RenderJpegBomb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
