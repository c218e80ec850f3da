#include "platform/x11/x11_flash_player.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace lanternslide::platform::x11 {

namespace {

constexpr const char* kHelperName = "lib/lanternslide/lanternslide-flash";
constexpr const char* kRuffleFolder = "share/lanternslide/ruffle";

// Only what the user running the show or the system owns, and no one else may change, is run
// or served: a helper planted in a shared folder is not.
bool IsTrusted(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return (info.st_uid == 0 || info.st_uid == geteuid()) &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsUsable(const FlashHelperFiles& files) {
  std::error_code error;
  return std::filesystem::is_regular_file(files.helper, error) &&
         access(files.helper.c_str(), X_OK) == 0 && IsTrusted(files.helper) &&
         IsTrusted(files.helper.parent_path()) &&
         std::filesystem::is_regular_file(files.ruffle / "ruffle.js", error) &&
         IsTrusted(files.ruffle);
}

// The load command of the protocol for a movie with these facts.
std::string LoadCommand(std::uint64_t seq, const SwfFacts& facts,
                        const std::filesystem::path& file) {
  // A movie without a stage of its own gets the authoring tool's default one.
  std::int32_t xMin = facts.xMin;
  std::int32_t xMax = facts.xMax;
  std::int32_t yMin = facts.yMin;
  std::int32_t yMax = facts.yMax;
  if (xMax <= xMin || yMax <= yMin) {
    xMin = yMin = 0;
    xMax = 550 * 20;
    yMax = 400 * 20;
  }
  const long rate = std::lround(std::clamp(facts.frameRate, 0.0, 255.0) * 256);
  char color[8];
  std::snprintf(color, sizeof color, "%06X", facts.background.value_or(0xFFFFFF) & 0xFFFFFF);
  return "load " + std::to_string(seq) + (facts.actionScript3 ? " avm2 " : " avm1 ") +
         std::to_string(xMin) + " " + std::to_string(xMax) + " " + std::to_string(yMin) + " " +
         std::to_string(yMax) + " " + std::to_string(rate) + " " + color + " " + file.string();
}

}  // namespace

std::optional<FlashHelperFiles> FindFlashHelper(
    const std::filesystem::path& programFile, const std::vector<std::filesystem::path>& prefixes) {
  std::vector<std::filesystem::path> all{programFile.parent_path().parent_path()};
  all.insert(all.end(), prefixes.begin(), prefixes.end());
  all.emplace_back("/usr");
  for (const std::filesystem::path& prefix : all) {
    if (prefix.empty()) continue;
    const FlashHelperFiles files{prefix / kHelperName, prefix / kRuffleFolder};
    if (IsUsable(files)) return files;
  }
  return std::nullopt;
}

bool PlaysInFlashHelper(const std::optional<SwfFacts>& facts) {
  return facts.has_value() && !facts->hasVideo;
}

FlashMoviePlayer::FlashMoviePlayer(LoopPost post, std::unique_ptr<mpv::MovieArea> area,
                                   const FlashHelperFiles& files,
                                   std::chrono::steady_clock::duration warmTimeout,
                                   std::shared_ptr<SwfFactsCache> swfFacts)
    : post_(std::move(post)),
      area_(std::move(area)),
      swfFacts_(swfFacts ? std::move(swfFacts) : std::make_shared<SwfFactsCache>()),
      warmTimeout_(warmTimeout) {
  process_ = std::make_unique<posix::HelperProcess>(
      files.helper,
      std::vector<std::string>{"--window", std::to_string(area_->WindowId()), "--ruffle",
                               files.ruffle.string()},
      flash::kReportDescriptor, [this](const std::string* line) { Take(line); });
}

FlashMoviePlayer::~FlashMoviePlayer() {
  *alive_ = false;
  process_.reset();  // the helper ends before its window goes
}

bool FlashMoviePlayer::WaitReady(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  readyChanged_.wait_for(lock, limit, [this] { return ready_ || gone_; });
  return ready_ && !gone_;
}

bool FlashMoviePlayer::Gone() {
  std::lock_guard<std::mutex> lock(mutex_);
  CheckStart();
  return gone_;
}

bool FlashMoviePlayer::Warm() {
  std::lock_guard<std::mutex> lock(mutex_);
  return warm_;
}

// Reader thread.
void FlashMoviePlayer::Take(const std::string* line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (line == nullptr) {
    gone_ = true;
    progress_.Fail();
    readyChanged_.notify_all();
    return;
  }
  const std::optional<flash::Report> report = flash::ParseReport(*line);
  if (!report) return;
  if (report->kind == flash::Report::Kind::kReady) {
    ready_ = true;
    readyChanged_.notify_all();
    return;
  }
  if (report->kind == flash::Report::Kind::kWarm) {
    warm_ = true;
    warmAt_ = std::chrono::steady_clock::now();
    return;
  }
  if (!progress_.Take(*report) || !post_) return;
  // The movie's command reaches the show in the loop, unless this player or its load has gone
  // by then.
  post_([this, alive = alive_, seq = report->seq, command = report->command,
         arguments = report->arguments] {
    if (!*alive) return;
    {
      std::lock_guard<std::mutex> current(mutex_);
      if (progress_.Seq() != seq) return;
    }
    if (OnCommand) OnCommand(command, arguments);
  });
}

void FlashMoviePlayer::Load(const std::filesystem::path& file) {
  Stop();
  const std::optional<SwfFacts> facts = swfFacts_->Of(file);
  const std::uint64_t seq = ++loads_;
  const std::int32_t headerTotal =
      facts ? std::max<std::int32_t>(facts->frameCount, facts->shownFrames) : 1;
  sent_ = false;
  loadStarted_ = std::chrono::steady_clock::now();
  const std::string path = file.string();
  std::lock_guard<std::mutex> lock(mutex_);
  // (Nothing is written to the helper here.)
  progress_.Begin(seq, headerTotal);
  // A path the protocol cannot carry (a line end, or a line the helper would drop as too
  // long), or a file that is no Flash movie, cannot play.
  loadCommand_ = facts ? LoadCommand(seq, *facts, file) : std::string();
  if (!facts || gone_ || path.find('\n') != std::string::npos ||
      loadCommand_.size() > flash::kMaxCommandLine) {
    progress_.Fail();
    loadCommand_.clear();
  }
}

void FlashMoviePlayer::Play() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progress_.Seq() == 0 || progress_.Ended()) throw std::runtime_error("no movie to play");
  }
  const bool sent = sent_ ? process_->Send("resume") : process_->Send(loadCommand_);
  sent_ = true;
  if (!sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.Fail();
  }
}

void FlashMoviePlayer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (progress_.Seq() == 0) return;
    progress_.Clear();
  }
  // Never written with the lock held: the helper may be waiting for the reader thread.
  if (sent_) process_->Send("stop");
  sent_ = false;
}

void FlashMoviePlayer::StopPlay() { process_->Send("pause"); }

void FlashMoviePlayer::CheckStart() {
  const auto now = std::chrono::steady_clock::now();
  if (!warm_ && now - startedAt_ > warmTimeout_) {
    // Its page never started Ruffle: nothing will play in this helper.
    gone_ = true;
    progress_.Fail();
    return;
  }
  if (progress_.Seq() == 0 || progress_.Started()) return;
  // The time Ruffle takes to start in the page does not count against the movie.
  if (warm_ && now - std::max(loadStarted_, warmAt_) > kStartTimeout) progress_.Fail();
}

std::int32_t FlashMoviePlayer::CurrentFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  CheckStart();
  return progress_.Current();
}

std::int32_t FlashMoviePlayer::TotalFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  CheckStart();
  return progress_.Total();
}

}  // namespace lanternslide::platform::x11
