#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/show_platform.h"

namespace lanternslide::platform::x11 {

// The whole Linux backend of a show in one object: the X display, its event source and message
// boxes, the real clock, text through fontconfig and FreeType, the screen-saver services and
// the media players. It holds no X11 type in this header, so the layers above can make one.
class X11Platform final : public ShowPlatform {
 public:
  // Connects to the display that DISPLAY names; throws std::runtime_error when there is none.
  X11Platform();
  // Hosted: the program draws in `hostWindow`, a window of another program (0: the root
  // window), which is the screen and the first window the application makes; see
  // X11Display::HostIn. Throws std::runtime_error also when the window does not exist.
  explicit X11Platform(std::uint32_t hostWindow);
  ~X11Platform() override;
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  Services GetServices() override;
  TextRenderer& Text() override;
  ScreenSaverServices& ScreenSaver() override;
  MediaPlayers& Media() override;
  // Xlib cannot go on once the connection is lost: the cleanup runs there.
  void SetLostDisplayCleanup(std::function<void()> cleanup) override;
  void AttachLoop(std::function<void(std::function<void()>)> post) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lanternslide::platform::x11
