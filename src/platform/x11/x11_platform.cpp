#include "platform/x11/x11_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "platform/posix/heap_reserve.h"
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
  ReserveHeap();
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
