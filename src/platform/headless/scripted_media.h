#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/media.h"

namespace lanternslide::platform::headless {

// Media players for tests: every call is written to one log ("open tone.wav", "play notify",
// "stop", "prepare a.swf b.swf", "load a.swf", ...; file names without their folder), files
// named in `unplayable` fail to open or load, and a test ends playback when it likes. No movie
// player is made when `movies` is false (the system has none).
class ScriptedMedia final : public MediaPlayers {
 public:
  std::unique_ptr<AudioPlayer> CreateAudioPlayer() override;
  std::unique_ptr<MoviePlayer> CreateMoviePlayer(NativeWindowId parent) override;

  std::vector<std::string> log;
  std::set<std::string> unplayable;
  bool movies = true;
  // The frame count every loaded movie reports.
  std::int32_t totalFrames = 10;

  // The current track ends: its completion notice fires when one was asked for.
  void FinishTrack();
  // The current movie has reached its last frame.
  void FinishMovie();
  // The current movie sends a command.
  void SendCommand(const std::string& command, const std::string& arguments = "");
  // The players made and still alive (null when none).
  AudioPlayer* Audio() const { return audio_; }
  MoviePlayer* Movie() const { return movie_; }

 private:
  friend class ScriptedAudioPlayer;
  friend class ScriptedMoviePlayer;
  AudioPlayer* audio_ = nullptr;
  MoviePlayer* movie_ = nullptr;
  bool notifyPending_ = false;
  std::int32_t frame_ = 0;
};

}  // namespace lanternslide::platform::headless
