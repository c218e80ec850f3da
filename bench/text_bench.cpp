// What the text line costs on a 1920x1080 frame, against one plain copy of the whole frame in
// the same run (BM_FrameCopy, the baseline).
//
// BM_TextDraw: one 40-character line at an em of 28 pixels drawn by the FreeType renderer with
// its caches warm, as on every slide after the first. BM_TextMeasure: the show window measures
// the line before it places it. BM_TextFirstDraw: a fresh renderer, so the face lookup, the
// face's opening and every glyph's rendering are included (the first slide).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/x11/freetype_text.h"
#include "surface/bitmap.h"

namespace {

using namespace lanternslide;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const std::string kLine = "Lanternslide - a demo show, 2026 edition";  // 40 characters

platform::FontSpec LineFont() {
  platform::FontSpec font;
  font.face = "DejaVu Sans";
  font.height = -28;
  font.color = surface::RgbColor(255, 255, 255);
  return font;
}

surface::Bitmap Frame(int seed) {
  surface::Bitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = b.Row(y);
    for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<std::uint8_t>(x * seed + y);
  }
  return b;
}

void BM_FrameCopy(benchmark::State& state) {
  const surface::Bitmap from = Frame(3);
  surface::Bitmap to = Frame(5);
  for (auto _ : state) {
    std::memcpy(to.Row(0), from.Row(0), from.Bytes().size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * from.Bytes().size());
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);

void BM_TextDraw(benchmark::State& state) {
  platform::x11::FreeTypeTextRenderer renderer;
  const platform::FontSpec font = LineFont();
  surface::Bitmap frame = Frame(3);
  const platform::TextExtent extent = renderer.Measure(kLine, font);
  const surface::Point at{kWidth / 2 - extent.width / 2, kHeight - extent.height};
  renderer.Draw(frame, at, kLine, font);
  for (auto _ : state) {
    renderer.Draw(frame, at, kLine, font);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond);

void BM_TextMeasure(benchmark::State& state) {
  platform::x11::FreeTypeTextRenderer renderer;
  const platform::FontSpec font = LineFont();
  benchmark::DoNotOptimize(renderer.Measure(kLine, font));
  for (auto _ : state) benchmark::DoNotOptimize(renderer.Measure(kLine, font));
}
BENCHMARK(BM_TextMeasure)->Unit(benchmark::kMicrosecond);

void BM_TextFirstDraw(benchmark::State& state) {
  const platform::FontSpec font = LineFont();
  surface::Bitmap frame = Frame(3);
  for (auto _ : state) {
    platform::x11::FreeTypeTextRenderer renderer;
    const platform::TextExtent extent = renderer.Measure(kLine, font);
    renderer.Draw(frame, {kWidth / 2 - extent.width / 2, kHeight - extent.height}, kLine, font);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TextFirstDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
