#pragma once

// Music and movies of the Win32 backend. Included only by the backend's own sources.

#include <functional>
#include <memory>

#include "platform/media.h"
#include "platform/win32/win32_display.h"

namespace lanternslide::platform::win32 {

// The media players on Media Foundation and the system's sound and MIDI outputs; a movie plays
// in a child window of the show window. Players are made only while the application loop is
// attached (`post` set): their notices need it. Without Media Foundation (the "N" editions of
// Windows) there is no movie player, and music plays only from MIDI files.
class Win32Media final : public MediaPlayers {
 public:
  Win32Media(Win32Display& display, const LoopPost& post)
      : display_(display), post_(post) {}

  std::unique_ptr<AudioPlayer> CreateAudioPlayer() override;
  std::unique_ptr<MoviePlayer> CreateMoviePlayer(NativeWindowId parent) override;

 private:
  Win32Display& display_;
  const LoopPost& post_;
};

}  // namespace lanternslide::platform::win32
