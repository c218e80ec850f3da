#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "surface/geometry.h"

namespace lanternslide::platform {

// An audio player for one track at a time. Main thread only; notices reach the main thread as
// calls made from the application loop (the player wakes the event source), never from a
// player's own thread.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  // Closes the open track, if any, and starts opening `file`; returns at once, without waiting
  // for the file (a player that waited would stop the show meanwhile). Throws
  // std::runtime_error when it can tell at once that the file cannot be played. A file found
  // unplayable while it opens plays nothing and sends no notice.
  virtual void Open(const std::filesystem::path& file) = 0;
  // Starts the open track from its start, as soon as it is ready, and returns at once. When
  // `notify` is true, the completion notice fires once when the track ends by itself, finished
  // or failed while playing; a Stop or the next Open cancels it, and a file that could not be
  // opened or holds no sound at all sends none. Throws std::runtime_error when nothing is open
  // (or the open has already failed).
  virtual void Play(bool notify) = 0;
  // Stops the track; no notice is asked for.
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

  // The movies the show will play, in order, told once after the player is made: a player may
  // get ready for them meanwhile (start what plays them), so that the first one starts sooner.
  // Nothing to do by default.
  virtual void Prepare(const std::vector<std::filesystem::path>& files) { (void)files; }
  // Starts loading the movie in `file` (stopping what played) and returns at once. Until it is
  // ready the movie is at frame 0 of 1; a movie that cannot be played, or is not ready within
  // a few seconds, counts as one that has ended. Throws std::runtime_error when the player
  // cannot take the file at all.
  virtual void Load(const std::filesystem::path& file) = 0;
  // Starts the movie, as soon as it is ready. Throws std::runtime_error when it has ended or
  // cannot be played.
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
