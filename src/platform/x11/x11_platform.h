#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/media.h"
#include "platform/platform.h"
#include "platform/screen_saver.h"
#include "platform/text.h"

namespace lanternslide::platform::x11 {

// The whole Linux backend in one object: the X display, its event source and message boxes,
// the real clock, text through fontconfig and FreeType, the screen-saver services and the media
// players. It holds no X11 type in this header, so the layers above can make one.
class X11Platform {
 public:
  // Connects to the display that DISPLAY names; throws std::runtime_error when there is none.
  X11Platform();
  // Hosted: the program draws in `hostWindow`, a window of another program (0: the root
  // window), which is the screen and the first window the application makes; see
  // X11Display::HostIn. Throws std::runtime_error also when the window does not exist.
  explicit X11Platform(std::uint32_t hostWindow);
  ~X11Platform();
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  Services GetServices();
  TextRenderer& Text();
  ScreenSaverServices& ScreenSaver();
  MediaPlayers& Media();

  // Runs `cleanup` (on whatever thread notices) when the connection to the display is lost,
  // just before the process ends: Xlib cannot go on after that, so the program's orderly
  // shutdown cannot run. Only async-safe-enough work belongs there (deleting files).
  void SetLostDisplayCleanup(std::function<void()> cleanup);

  // The application loop that the media players' notices and the input watch's calls go to:
  // `post` hands a call from any thread to it. Without one (the default) no media player and
  // no input watch is made. Cleared with an empty function once the loop is gone.
  void AttachLoop(std::function<void(std::function<void()>)> post);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lanternslide::platform::x11
