/*
 * Stands in for sound and movie playback with a log and a few shared fields. The players hold no
 * playback state of their own beyond whether a file is open, the bounds and visibility; the
 * pending notice and the frame live in ScriptedMedia, where the test's Finish calls change them.
 * Each player registers itself there on construction and deregisters on destruction, so the
 * ScriptedMedia must outlive its players.
 */
#include "platform/headless/scripted_media.h"

#include <stdexcept>

namespace lanternslide::platform::headless {

// Outside any unnamed namespace, because the friend declaration in the header names a class of
// this namespace.
class ScriptedAudioPlayer final : public AudioPlayer {
 public:
  explicit ScriptedAudioPlayer(ScriptedMedia& media) : media_(media) { media_.audio_ = this; }
  ~ScriptedAudioPlayer() override { media_.audio_ = nullptr; }
  ScriptedAudioPlayer(const ScriptedAudioPlayer&) = delete;
  ScriptedAudioPlayer& operator=(const ScriptedAudioPlayer&) = delete;

  // Logged before the check, so failed attempts show as well. A notice still pending from the
  // previous track is dropped either way, and after a failure Play throws until another Open
  // succeeds.
  void Open(const std::filesystem::path& file) override {
    const std::string name = file.filename().string();
    media_.log.push_back("open " + name);
    media_.notifyPending_ = false;
    open_ = media_.unplayable.count(name) == 0;
    if (!open_) throw std::runtime_error("cannot open " + name);
  }
  void Play(bool notify) override {
    media_.log.push_back(notify ? "play notify" : "play");
    if (!open_) throw std::runtime_error("nothing to play");
    // Replaces the earlier request: playing without notify cancels a notice still pending.
    media_.notifyPending_ = notify;
  }
  void Stop() override {
    media_.log.push_back("stop");
    media_.notifyPending_ = false;
  }

 private:
  ScriptedMedia& media_;
  bool open_ = false;
};

class ScriptedMoviePlayer final : public MoviePlayer {
 public:
  explicit ScriptedMoviePlayer(ScriptedMedia& media) : media_(media) { media_.movie_ = this; }
  ~ScriptedMoviePlayer() override { media_.movie_ = nullptr; }
  ScriptedMoviePlayer(const ScriptedMoviePlayer&) = delete;
  ScriptedMoviePlayer& operator=(const ScriptedMoviePlayer&) = delete;

  void SetBounds(const surface::Rect& bounds) override { bounds_ = bounds; }
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  // Only logs the names, joined by spaces; an unplayable file does not fail until Load.
  void Prepare(const std::vector<std::filesystem::path>& files) override {
    std::string names;
    for (const std::filesystem::path& file : files) {
      names += (names.empty() ? "" : " ") + file.filename().string();
    }
    media_.log.push_back("prepare " + names);
  }
  void Load(const std::filesystem::path& file) override {
    const std::string name = file.filename().string();
    media_.log.push_back("load " + name);
    // Rewound before the check, so a failed load also leaves the frame at 0.
    media_.frame_ = 0;
    if (media_.unplayable.count(name) != 0) throw std::runtime_error("cannot load " + name);
  }
  void Play() override { media_.log.push_back("play movie"); }
  void Stop() override { media_.log.push_back("stop movie"); }
  void StopPlay() override { media_.log.push_back("stopplay"); }
  std::int32_t CurrentFrame() override { return media_.frame_; }
  std::int32_t TotalFrames() override { return media_.totalFrames; }

 private:
  ScriptedMedia& media_;
  surface::Rect bounds_;
  bool visible_ = true;
};

std::unique_ptr<AudioPlayer> ScriptedMedia::CreateAudioPlayer() {
  return std::make_unique<ScriptedAudioPlayer>(*this);
}

std::unique_ptr<MoviePlayer> ScriptedMedia::CreateMoviePlayer(NativeWindowId) {
  if (!movies) return nullptr;
  return std::make_unique<ScriptedMoviePlayer>(*this);
}

void ScriptedMedia::FinishTrack() {
  if (audio_ != nullptr && notifyPending_) {
    // Cleared before the callback, which may start the next track with notify; clearing afterwards
    // would lose that new request. A second FinishTrack without a new Play does nothing.
    notifyPending_ = false;
    if (audio_->OnNotify) audio_->OnNotify();
  }
}

// Play does not advance the frame, so it stays 0 after a load until this call makes it equal the
// total, 10 by default.
void ScriptedMedia::FinishMovie() { frame_ = totalFrames; }

// Dropped silently when no movie player is alive or it has no command handler.
void ScriptedMedia::SendCommand(const std::string& command, const std::string& arguments) {
  if (movie_ != nullptr && movie_->OnCommand) movie_->OnCommand(command, arguments);
}

}  // namespace lanternslide::platform::headless
