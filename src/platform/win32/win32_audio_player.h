#pragma once

// The music player of the Win32 backend: sampled sound (WAV, MP3, WMA, AAC, ... whatever Media
// Foundation reads) to the sound output, and Standard MIDI Files to the MIDI output. It holds
// no system type, so the backend's other sources include it freely.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/media.h"

namespace lanternslide::platform::win32 {

// Plays one track at a time on a worker thread of its own, under AudioPlayer's contract: Open,
// Play and Stop return at once, and the completion notice reaches the main thread through
// `post`, which hands a call from any thread to the application loop.
//
// A track that cannot be opened (no Media Foundation, a file it cannot read, no sound stream,
// no sound or MIDI device), or whose sound is empty, plays nothing and sends no notice; a
// track that fails while it plays, after some of its sound went out, ends there with its
// notice. A notice comes only after the real time its sound lasts (MIDI: its length and a
// second for the last notes to die away), whatever the device does with the samples, so that
// the show's chain of tracks never spins.
class Win32AudioPlayer final : public AudioPlayer {
 public:
  explicit Win32AudioPlayer(std::function<void(std::function<void()>)> post);
  // Stops the track and ends the worker, waiting two seconds at most for it: a worker caught in
  // a read that hangs is left to end by itself, and posts nothing once the player is gone.
  ~Win32AudioPlayer() override;
  Win32AudioPlayer(const Win32AudioPlayer&) = delete;
  Win32AudioPlayer& operator=(const Win32AudioPlayer&) = delete;

  void Open(const std::filesystem::path& file) override;
  void Play(bool notify) override;
  void Stop() override;

  // The worker and the tracks it is given, shared with the worker thread (in the source).
  struct Worker;
  struct Track;

 private:
  // Stops the open track, if any, and cancels its notice.
  void Close();
  // On the main thread, from the loop: the track of `generation` has ended by itself.
  void Ended(std::uint64_t generation);

  std::shared_ptr<Worker> worker_;
  std::shared_ptr<Track> track_;
  // Points at this player until it is destroyed; the worker's posted calls hold it.
  std::shared_ptr<Win32AudioPlayer*> self_;
  std::uint64_t generation_ = 0;
  bool notify_ = false;
};

}  // namespace lanternslide::platform::win32
