#pragma once

// The movie player for vector Flash movies: the Flash helper (lanternslide-flash, GTK and
// WebKitGTK with the Ruffle Flash player) run as a program of its own, drawing into a child
// window of the show window. The player itself links neither toolkit. Included only by the
// X11 backend's own sources.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/flash_protocol.h"
#include "platform/media.h"
#include "platform/mpv/mpv_players.h"
#include "platform/posix/helper_process.h"
#include "platform/swf_facts_cache.h"
#include "platform/swf_file.h"

namespace lanternslide::platform::x11 {

// Where the helper and Ruffle's files are.
struct FlashHelperFiles {
  std::filesystem::path helper;  // PREFIX/lib/lanternslide/lanternslide-flash
  std::filesystem::path ruffle;  // PREFIX/share/lanternslide/ruffle
};

// The helper of the installation the running program belongs to: beside it (PREFIX/bin's
// program, also in the build tree), then under each of `prefixes` (the build tree and the prefix
// the player was built for), then under /usr (the Debian package): a show is a copy of the
// player kept anywhere. Only files that the user or the system owns and no one else may change
// are taken. Nothing when no place has both the helper and Ruffle.
std::optional<FlashHelperFiles> FindFlashHelper(const std::filesystem::path& programFile,
                                                const std::vector<std::filesystem::path>& prefixes);

// Whether the Flash helper plays a movie with these facts rather than a video decoder: a Flash
// movie without a video stream (vector drawings, bitmaps, sounds, ActionScript).
bool PlaysInFlashHelper(const std::optional<SwfFacts>& facts);

class FlashMoviePlayer final : public MoviePlayer {
 public:
  // Starts the helper at once, so that Ruffle is ready by the time the first movie plays.
  // Throws std::runtime_error when it cannot be started.
  // `warmTimeout`: see kWarmTimeout (tests shorten it). `swfFacts`: the show's cache of its
  // movies' facts (null: one of the player's own).
  FlashMoviePlayer(LoopPost post, std::unique_ptr<mpv::MovieArea> area,
                   const FlashHelperFiles& files,
                   std::chrono::steady_clock::duration warmTimeout = kWarmTimeout,
                   std::shared_ptr<SwfFactsCache> swfFacts = nullptr);
  ~FlashMoviePlayer() override;
  FlashMoviePlayer(const FlashMoviePlayer&) = delete;
  FlashMoviePlayer& operator=(const FlashMoviePlayer&) = delete;

  // Waits up to `limit` for the helper to say that its window is in place; false when it has
  // gone or not said so by then (WebKit missing, no display).
  bool WaitReady(std::chrono::milliseconds limit);
  // Whether the helper has ended (crashed, or its web engine did), or has not started Ruffle
  // within kWarmTimeout of its own start; nothing more plays in it.
  bool Gone();
  // Whether Ruffle has started in the helper's page.
  bool Warm();
  // How long ago the helper was started.
  std::chrono::steady_clock::duration Age() const {
    return std::chrono::steady_clock::now() - startedAt_;
  }

  void SetBounds(const surface::Rect& bounds) override { area_->SetBounds(bounds); }
  bool Visible() const override { return area_->Visible(); }
  void SetVisible(bool visible) override { area_->SetVisible(visible); }
  // A movie the helper cannot play (no Flash file, the helper gone) counts as one that has
  // ended; so does one that shows no frame within kStartTimeout of the later of its load and
  // Ruffle's start in the page.
  void Load(const std::filesystem::path& file) override;
  void Play() override;
  void Stop() override;
  void StopPlay() override;
  std::int32_t CurrentFrame() override;
  std::int32_t TotalFrames() override;

  // A movie's first frame comes within a second or two once Ruffle runs in the page; Ruffle's
  // own start (compiling its WebAssembly) takes several seconds, far more on a busy machine. A
  // helper that has not started Ruffle within kWarmTimeout is taken as gone.
  static constexpr auto kStartTimeout = std::chrono::seconds(30);
  static constexpr auto kWarmTimeout = std::chrono::seconds(60);

 private:
  void Take(const std::string* line);
  void CheckStart();  // with mutex_ held

  LoopPost post_;
  std::unique_ptr<mpv::MovieArea> area_;
  std::shared_ptr<SwfFactsCache> swfFacts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // Shared with the reader thread.
  std::mutex mutex_;
  std::condition_variable readyChanged_;
  bool ready_ = false;
  bool warm_ = false;  // Ruffle runs in the page
  std::chrono::steady_clock::time_point warmAt_;
  bool gone_ = false;
  flash::MovieProgress progress_;

  // Main thread only.
  std::uint64_t loads_ = 0;
  std::string loadCommand_;  // sent at the first Play after a Load
  bool sent_ = false;
  std::chrono::steady_clock::time_point loadStarted_;
  const std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
  const std::chrono::steady_clock::duration warmTimeout_;

  // Last: the helper ends before the window it draws into goes.
  std::unique_ptr<posix::HelperProcess> process_;
};

}  // namespace lanternslide::platform::x11
