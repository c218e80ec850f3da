// Presenting frames on a real X server, against a bare XShmPutImage of an image already in the
// server's format, measured in the same run: a whole frame as the player presents it, drawn in
// the window's own image (XShmPutImage and the wait until the server has read it), and a whole
// 24-bit frame from elsewhere (converted into the shared image first). The bare put is measured
// twice: with the image written anew before each put (outside the time measured), as every frame
// of the player is, so that the server reads pixels that another core has just written; and of
// the same unchanged image over and over, which the caches favour. Needs a display
// (scripts/run-show-benchmark starts a virtual one); without one it reports that and measures
// nothing.
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"
#include "surface/bitmap.h"
#include "surface/raster.h"

namespace {

using lanternslide::platform::x11::X11Display;
using lanternslide::surface::Bitmap;
using lanternslide::surface::Rect;

std::unique_ptr<X11Display>& SharedDisplay() {
  static std::unique_ptr<X11Display> display = [] {
    try {
      return std::make_unique<X11Display>();
    } catch (const std::exception&) {
      return std::unique_ptr<X11Display>();
    }
  }();
  return display;
}

void BM_PresentFrame(benchmark::State& state) {
  auto& display = SharedDisplay();
  if (!display) return state.SkipWithError("no display");
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  auto window = display->CreateNativeWindow({0, 0, width, height}, "present");
  window->SetVisible(true);
  display->ApplyAll();
  XSync(display->Xlib(), False);
  Bitmap frames[2] = {Bitmap(width, height, 0x336699), Bitmap(width, height, 0x996633)};
  int i = 0;
  for (auto _ : state) {
    window->Present(frames[i ^= 1], {0, 0}, {0, 0, width, height});
  }
}

// The frame as the player draws it: in the window's own image (its pixel surface), so that
// presenting it is the put alone. Each frame is drawn before it is presented, as the player's
// are, outside the time measured.
void BM_PresentDrawnFrame(benchmark::State& state) {
  auto& display = SharedDisplay();
  if (!display) return state.SkipWithError("no display");
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  auto window = display->CreateNativeWindow({0, 0, width, height}, "drawn");
  window->SetVisible(true);
  display->ApplyAll();
  XSync(display->Xlib(), False);
  Bitmap frame = window->PixelSurface({0, 0, width, height});
  if (frame.IsEmpty()) return state.SkipWithError("no pixel surface");
  const Bitmap pictures[2] = {Bitmap(width, height, 0x336699), Bitmap(width, height, 0x996633)};
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lanternslide::surface::DrawBitmap(frame, pictures[i ^= 1], {0, 0});
    state.ResumeTiming();
    window->Present(frame, {0, 0}, {0, 0, width, height});
  }
}

void BareShmPut(benchmark::State& state, bool freshPixels) {
  auto& display = SharedDisplay();
  if (!display) return state.SkipWithError("no display");
  if (!display->HasShm()) return state.SkipWithError("no MIT-SHM");
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  ::Display* dpy = display->Xlib();
  auto window = display->CreateNativeWindow({0, 0, width, height}, "bare");
  window->SetVisible(true);
  display->ApplyAll();
  const auto id = static_cast<::Window>(window->Id());
  XShmSegmentInfo info{};
  XImage* image =
      XShmCreateImage(dpy, display->VisualOf(), static_cast<unsigned>(display->Depth()), ZPixmap,
                      nullptr, &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                      IPC_CREAT | 0600);
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  std::memset(image->data, 0x5a, static_cast<std::size_t>(image->bytes_per_line) * height);
  XShmAttach(dpy, &info);
  XSync(dpy, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  GC gc = XCreateGC(dpy, id, 0, nullptr);
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  std::vector<char> patterns[2] = {std::vector<char>(bytes, 0x33), std::vector<char>(bytes, 0x66)};
  int i = 0;
  for (auto _ : state) {
    if (freshPixels) {
      state.PauseTiming();
      std::memcpy(image->data, patterns[i ^= 1].data(), bytes);
      state.ResumeTiming();
    }
    XShmPutImage(dpy, id, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    XSync(dpy, False);
  }
  XFreeGC(dpy, gc);
  XShmDetach(dpy, &info);
  XSync(dpy, False);
  shmdt(info.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
}

void BM_BareShmPut(benchmark::State& state) { BareShmPut(state, true); }
void BM_BareShmPutUnchanged(benchmark::State& state) { BareShmPut(state, false); }

}  // namespace

BENCHMARK(BM_BareShmPut)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareShmPutUnchanged)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PresentDrawnFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PresentFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
