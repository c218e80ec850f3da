#pragma once

// The movie player of the Win32 backend. Included only by the backend's own sources (and its
// tests): it brings in <windows.h>.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/media.h"

namespace lanternslide::platform::win32 {

// Plays movies in a black child window of the show window: Media Foundation's Source Reader
// decodes video files and their sound, and a SWF movie is played, silently, from the JPEG
// pictures it is made of (swf_bitmap_movie.h) with the frame rate, frame count and commands of
// its header and timeline. A SWF movie without such pictures (vector drawings, embedded video)
// is not drawn here: it counts as a movie that cannot be played.
//
// Each loaded movie is opened, decoded and paced by a worker thread of its own, which hands its
// latest picture to the window; the window draws it scaled to fill its area. A video file's
// first audio stream plays through the sound output (wave_output.h) from a second thread with
// a reader of its own, starting with the movie's clock; the sound ends with the movie, at its
// end, a Stop or a StopPlay (played on after a StopPlay, the movie is silent). A movie whose
// sound cannot play (no sound device, a format nothing decodes) plays silently. The main thread
// never waits for a file: Load returns at once, and Stop, the next Load and the destructor end
// both threads (after at most the one step each is taking: a decoded frame or piece of sound,
// a picture, the opening of the file) and join them.
//
// Main thread only, except `post`, which the workers call.
class Win32MoviePlayer final : public MoviePlayer {
 public:
  // Makes the (hidden) child window in `parent`. Input over it goes to the parent, as if the
  // movie were not there. `clientOrigin`, when given, says where (0, 0) of the coordinates
  // SetBounds takes lies in the parent's client area (a full-screen window whose client area
  // starts elsewhere); otherwise the two are the same. Throws std::runtime_error when the window
  // cannot be made.
  Win32MoviePlayer(HWND parent, LoopPost post, std::function<POINT()> clientOrigin = nullptr);
  ~Win32MoviePlayer() override;
  Win32MoviePlayer(const Win32MoviePlayer&) = delete;
  Win32MoviePlayer& operator=(const Win32MoviePlayer&) = delete;

  void SetBounds(const surface::Rect& bounds) override;
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override;
  void Load(const std::filesystem::path& file) override;
  void Play() override;
  void Stop() override;
  void StopPlay() override;
  std::int32_t CurrentFrame() override;
  std::int32_t TotalFrames() override;

  // The child window the movie is drawn in.
  HWND Window() const { return window_; }

 private:
  class Screen;
  class Movie;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  LoopPost post_;
  std::function<POINT()> clientOrigin_;
  std::shared_ptr<Screen> screen_;
  HWND window_ = nullptr;
  bool visible_ = false;
  std::unique_ptr<Movie> movie_;
  // Counts the movies stopped: a command posted for an earlier one is dropped.
  std::uint64_t generation_ = 0;
  // Gone with the player: a command still on its way to the loop is dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// `seconds` as a duration of the steady clock, rounded up, from 0 to `longest`: bounded in
// floating point before it becomes a count of ticks, so that any length a movie claims (an
// infinity, a NaN, centuries past what the count can hold) converts safely.
std::chrono::steady_clock::duration ClampedDuration(double seconds,
                                                    std::chrono::steady_clock::duration longest);

}  // namespace lanternslide::platform::win32
