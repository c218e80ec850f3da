#pragma once

// Music, movies and the whole-screen input watch of the X11 backend. Included only by the
// backend's own sources.

#include <functional>
#include <memory>

#include "platform/media.h"
#include "platform/mpv/mpv_players.h"
#include "platform/screen_saver.h"
#include "platform/x11/x11_display.h"

namespace lanternslide::platform::x11 {

// The media players: music on libmpv; movies on libmpv, and vector Flash movies in the Flash
// helper, each in a child window of the show window. Players are made only while the
// application loop is attached (`post` set): their notices need it.
class X11Media final : public MediaPlayers {
 public:
  X11Media(X11Display& display, const LoopPost& post) : display_(display), post_(post) {}

  // The player loads libmpv with its first track; without it the music is silent.
  std::unique_ptr<AudioPlayer> CreateAudioPlayer() override;
  // Starts the Flash helper when it is installed. Throws std::runtime_error when neither
  // libmpv nor the helper can play.
  std::unique_ptr<MoviePlayer> CreateMoviePlayer(NativeWindowId parent) override;

 private:
  X11Display& display_;
  const LoopPost& post_;
};

// Watches key presses, button presses and pointer motion of the whole screen through XInput2
// raw events, which the server reports whatever window holds the input or the grabs. Returns
// null when the server has no XInput 2.1 or the loop is not attached.
std::unique_ptr<InputWatch> WatchRawInput(X11Display& display, const LoopPost& post,
                                          std::function<void(const NativeEvent&)> onInput);

}  // namespace lanternslide::platform::x11
