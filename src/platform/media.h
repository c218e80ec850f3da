#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "surface/geometry.h"

namespace lanternslide::platform {

// An audio player for one track at a time. Main thread only; notices reach the main thread as
// calls made from the application loop (the player wakes the event source), never from a
// player's own thread.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  // Closes the open track, if any, waiting for that, then opens `file` and waits until it is
  // ready. Throws std::runtime_error when the file cannot be opened or decoded.
  virtual void Open(const std::filesystem::path& file) = 0;
  // Starts the open track from its start and returns at once. When `notify` is true, the
  // completion notice fires once when the track ends by itself, finished or failed while
  // playing; a Stop or the next Open cancels it, and a file found to hold no sound at all
  // sends none. Throws std::runtime_error when nothing can be played.
  virtual void Play(bool notify) = 0;
  // Stops the track and waits for that; no notice is asked for.
  virtual void Stop() = 0;

  // The completion notice (see Play).
  std::function<void()> OnNotify;
};

// A movie player embedded in a window: a child area that covers part of the window and shows
// the movie. Main thread only, with notices as for AudioPlayer.
class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;

  // The area the player covers, in the parent's client coordinates.
  virtual void SetBounds(const surface::Rect& bounds) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;

  // Loads the movie in `file` (stopping what played). Throws std::runtime_error on failure.
  virtual void Load(const std::filesystem::path& file) = 0;
  // Starts the loaded movie. Throws std::runtime_error on failure.
  virtual void Play() = 0;
  // Stops the current movie (before another is loaded).
  virtual void Stop() = 0;
  // Stops playback because the movie asked to quit.
  virtual void StopPlay() = 0;
  // The frame being shown, counted from 0, and the movie's number of frames. When the movie
  // has played to its end (or cannot play), CurrentFrame is not less than TotalFrames: the
  // show starts the next movie on exactly that.
  virtual std::int32_t CurrentFrame() = 0;
  virtual std::int32_t TotalFrames() = 0;

  // A command the movie sends (command, arguments).
  std::function<void(const std::string& command, const std::string& arguments)> OnCommand;
};

// Makes the media players. Main thread only.
class MediaPlayers {
 public:
  virtual ~MediaPlayers() = default;

  // An audio player, or null when the system has none (the show then plays no music).
  virtual std::unique_ptr<AudioPlayer> CreateAudioPlayer() = 0;
  // A movie player inside `parent` (the native window with that id), or null when none can be
  // made there.
  virtual std::unique_ptr<MoviePlayer> CreateMoviePlayer(NativeWindowId parent) = 0;
};

}  // namespace lanternslide::platform
