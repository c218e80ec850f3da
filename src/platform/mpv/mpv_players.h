#pragma once

// Music and movie players on libmpv. Included by the backends and the tests; it holds no mpv
// or window-system type.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/media.h"
#include "platform/swf_facts_cache.h"

namespace lanternslide::platform::mpv {

// Where a movie is shown: a child area of a native window that the backend makes and moves.
class MovieArea {
 public:
  virtual ~MovieArea() = default;
  // The window the player draws into (its native id), or -1 when it draws nowhere.
  virtual std::int64_t WindowId() const = 0;
  virtual void SetBounds(const surface::Rect& bounds) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  // The player has made or changed its own window inside the area: tells it the area's size
  // again, so that it fills the area.
  virtual void Refit() {}
};

// A movie area that shows nothing: kept bounds and visibility, for players without a screen.
class DetachedMovieArea final : public MovieArea {
 public:
  std::int64_t WindowId() const override { return -1; }
  void SetBounds(const surface::Rect&) override {}
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }

 private:
  bool visible_ = true;
};

struct PlayerOptions {
  // The video and audio outputs; empty: libmpv's own choice. Without a working audio device
  // the players fall back to a silent output, so playback and its timing go on.
  std::string videoOutput;
  std::string audioOutput;
  // The General MIDI sound font MIDI tracks play with; empty: the first one installed in the
  // usual places. Without one a MIDI track cannot be opened.
  std::filesystem::path soundFont;
};

// The audio outputs worth trying, in a desktop's order: PipeWire and PulseAudio when their
// sockets are there (`runtimeFolder` is $XDG_RUNTIME_DIR, `pulseServer` $PULSE_SERVER; either
// may be null), ALSA when the machine has sound devices, and "null" (silence) when none is:
// an output that cannot work costs time at every track and fills the error stream with the
// sound libraries' complaints. `exists` says whether a path exists.
std::string ChooseAudioOutputs(const std::function<bool(const std::filesystem::path&)>& exists,
                               const char* runtimeFolder, const char* pulseServer);

// The General MIDI sound font found in the usual places, or an empty path.
std::filesystem::path FindSoundFont();

// libmpv is loaded and started with the first track: a show without music never maps it. Open
// throws std::runtime_error when it cannot be loaded or started, and for a MIDI track when
// FluidSynth cannot be loaded.
std::unique_ptr<AudioPlayer> CreateAudioPlayer(LoopPost post, const PlayerOptions& options);
// Throws std::runtime_error when libmpv cannot be loaded or started. `swfFacts`: the show's
// cache of its movies' facts (null: one of the player's own).
std::unique_ptr<MoviePlayer> CreateMoviePlayer(LoopPost post, std::unique_ptr<MovieArea> area,
                                               const PlayerOptions& options,
                                               std::shared_ptr<SwfFactsCache> swfFacts = nullptr);

}  // namespace lanternslide::platform::mpv
