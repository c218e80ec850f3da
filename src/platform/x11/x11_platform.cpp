#include "platform/x11/x11_platform.h"

#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "platform/steady_clock.h"
#include "platform/x11/freetype_text.h"
#include "platform/x11/linux_screen_saver.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_media.h"
#include "platform/x11/x11_message_box.h"

namespace lanternslide::platform::x11 {

namespace {

std::function<void()>* lostDisplayCleanup = nullptr;

// Xlib calls this when the connection is gone and ends the process if it returns: the
// cleanup runs first, and the process ends with status 0, as every other end of the program.
extern "C" int OnXIOError(::Display*) {
  if (lostDisplayCleanup != nullptr && *lostDisplayCleanup) (*lostDisplayCleanup)();
  _exit(0);
}

// A library that ends the process itself, with a failure status, ends it as every other end of
// the program does: the cleanup runs and the status is 0. Xlib's default error handler does so
// (exit(1)); the movie player's video output puts it back while it closes its own connection,
// and a frame it drew into a window that its host has just destroyed fails there. The program
// itself always returns 0 from main, and the sanitizers end a process without exit().
void OnFailedExit(int status, void*) {
  if (status == 0) return;
  if (lostDisplayCleanup != nullptr && *lostDisplayCleanup) (*lostDisplayCleanup)();
  _exit(0);
}

// Every slide allocates and frees a few frame-sized bitmaps (6 MB each at 1080p, 25 MB at 4K).
// They come from the heap and are kept there for reuse: by default each would go back to the
// system when freed and be faulted in page by page when the next slide asks again. The first
// touch of every 4 KB page still costs a fault, and on a virtual machine a frame's thousands of
// faults take longer than composing the frame (about 7 ms per megabyte, against 0.2 ms in huge
// pages), which is most of the time to the first picture. So the heap is grown once by a
// reserve that is advised as transparent huge pages (2 MB, a 512th of the faults); the reserve
// is address space only until it is used, and trimming never gives it back (the top pad).
// One arena serves every thread, so the pictures decoded by workers come from the same reserve
// and memory freed by one thread is reused by the next that asks.
void ReserveHeap() {
  constexpr std::size_t kReserve = std::size_t{256} << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  mallopt(M_ARENA_MAX, 1);
  // The largest threshold malloc takes (32 MB on 64-bit systems; it refuses more): a 4K frame
  // (25 MB) still comes from the heap.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(kReserve));
  void* const before = sbrk(0);
  // Larger than the heap's top, so the heap grows by the reserve; volatile, so that the
  // compiler keeps a request whose memory is never used.
  void* volatile grown = malloc(kHugePage);
  void* const after = sbrk(0);
  const auto from = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(after);
  if (before != reinterpret_cast<void*>(-1) && to > from) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  free(grown);
}

}  // namespace

struct X11Platform::Parts {
  X11Display display;
  SteadyClock clock;
  X11EventSource events{display, clock};
  X11MessageBox messageBox{display, &events};
  FreeTypeTextRenderer text;
  LinuxScreenSaver screenSaver;
  LoopPost post;
  X11Media media{display, post};
  std::function<void()> cleanup;
};

X11Platform::X11Platform() : parts_(std::make_unique<Parts>()) {
  XSetIOErrorHandler(OnXIOError);
  static const bool exitWatched = on_exit(OnFailedExit, nullptr) == 0;
  (void)exitWatched;
  static const bool heapReserved = (ReserveHeap(), true);
  (void)heapReserved;
  parts_->screenSaver.watchInput = [parts = parts_.get()](auto onInput) {
    return WatchRawInput(parts->display, parts->post, std::move(onInput));
  };
}

X11Platform::X11Platform(std::uint32_t hostWindow) : X11Platform() {
  X11Display& display = parts_->display;
  const ::Window window = hostWindow == 0 ? display.Root() : static_cast<::Window>(hostWindow);
  if (!display.HostIn(window)) throw std::runtime_error("the host window does not exist");
}

X11Platform::~X11Platform() {
  if (lostDisplayCleanup == &parts_->cleanup) lostDisplayCleanup = nullptr;
}

Services X11Platform::GetServices() {
  return Services{parts_->clock, parts_->events, parts_->display, parts_->messageBox};
}

TextRenderer& X11Platform::Text() { return parts_->text; }
ScreenSaverServices& X11Platform::ScreenSaver() { return parts_->screenSaver; }
MediaPlayers& X11Platform::Media() { return parts_->media; }

void X11Platform::AttachLoop(std::function<void(std::function<void()>)> post) {
  parts_->post = std::move(post);
}

void X11Platform::SetLostDisplayCleanup(std::function<void()> cleanup) {
  parts_->cleanup = std::move(cleanup);
  lostDisplayCleanup = &parts_->cleanup;
}

}  // namespace lanternslide::platform::x11
