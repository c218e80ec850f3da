#pragma once

#include <functional>

#include "platform/media.h"
#include "platform/platform.h"
#include "platform/screen_saver.h"
#include "platform/text.h"

namespace lanternslide::platform {

// Everything a show runs on, as one backend provides it: the application's services, text on
// frames, the screen-saver services and the media players. Each system's entry point makes one
// (full screen, or inside a host's window) and hands it to the portable show wiring.
class ShowPlatform {
 public:
  virtual ~ShowPlatform() = default;

  virtual Services GetServices() = 0;
  virtual TextRenderer& Text() = 0;
  virtual ScreenSaverServices& ScreenSaver() = 0;
  virtual MediaPlayers& Media() = 0;

  // Runs `cleanup` (on whatever thread notices) when the window system goes away under the
  // program and the program cannot go on: its orderly shutdown cannot run then. Only work
  // that is safe at such a moment belongs there (deleting files).
  virtual void SetLostDisplayCleanup(std::function<void()> cleanup) = 0;

  // The application loop that the media players' notices and the input watch's calls go to:
  // `post` hands a call from any thread to it. Without one (the default) no media player and
  // no input watch is made. Cleared with an empty function once the loop is gone.
  virtual void AttachLoop(std::function<void(std::function<void()>)> post) = 0;
};

}  // namespace lanternslide::platform
