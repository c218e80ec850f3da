#include "platform/mpv/mpv_players.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <vector>

#include "platform/midi_file.h"
#include "platform/mpv/media_libraries.h"
#include "platform/swf_facts_cache.h"
#include "platform/swf_file.h"

namespace lanternslide::platform::mpv {

namespace {

using Clock = std::chrono::steady_clock;

// How long a movie may take to load before it counts as one that cannot be played.
constexpr auto kLoadTimeout = std::chrono::seconds(10);

// ---- One mpv instance whose events are handled on the main thread

// The mpv core calls the wake-up callback on its own threads; it only hands a drain of the event
// queue to the application loop (once until that drain has run), so every event is handled on
// the main thread and no thread of ours waits for mpv.
class MpvCore : public std::enable_shared_from_this<MpvCore> {
 public:
  MpvCore(const MpvFunctions& mpv, LoopPost post, const PlayerOptions& options, bool video,
          std::int64_t window)
      : mpv_(mpv), post_(std::move(post)) {
    ctx_ = mpv_.mpv_create();
    if (ctx_ == nullptr) throw std::runtime_error("cannot create the media player");
    Option("config", "no");
    Option("terminal", "no");
    Option("msg-level", "all=no");
    Option("idle", "yes");
    Option("load-scripts", "no");
    Option("ytdl", "no");
    // A show's media file is untrusted: it is read by FFmpeg's demuxers alone, whose nested
    // opens mpv limits to local files. mpv's own playlist, EDL and CUE readers would follow
    // whatever addresses or paths such a file names (an ".m3u" name is enough to be read as a
    // list), and a movie's references would open other files.
    Option("demuxer", "lavf");
    Option("access-references", "no");
    Option("load-unsafe-playlists", "no");
    Option("osc", "no");
    Option("osd-level", "0");
    Option("input-default-bindings", "no");
    Option("input-vo-keyboard", "no");
    Option("input-cursor", "no");
    Option("cursor-autohide", "always");
    Option("audio-fallback-to-null", "yes");
    Option("audio-display", "no");
    Option("stop-screensaver", "no");
    // The sound servers and ALSA that this machine has, in the order a desktop prefers them;
    // nothing else is tried, and without any of them the output is silent.
    const std::string audioOutputs =
        options.audioOutput.empty()
            ? ChooseAudioOutputs(
                  [](const std::filesystem::path& path) {
                    std::error_code ignored;
                    return std::filesystem::exists(path, ignored);
                  },
                  std::getenv("XDG_RUNTIME_DIR"), std::getenv("PULSE_SERVER"))
            : options.audioOutput;
    Option("ao", audioOutputs.c_str());
    if (video) {
      Option("keep-open", "yes");
      // Only outputs that draw inside the given window: others (SDL) open a window of their own.
      Option("vo", options.videoOutput.empty() ? "gpu,xv,x11" : options.videoOutput.c_str());
      if (window >= 0) Option("wid", std::to_string(window).c_str());
      // OpenGL only. The Vulkan contexts that the GPU output also tries close descriptor 0 when
      // they fail to start (as they do without a Vulkan driver): once standard input is gone,
      // the next X connection of a video output gets that number, and the next failed start
      // closes it under that output, whose Xlib then ends the process. The OpenGL probe still
      // turns down a software renderer: a machine without graphics drivers plays through the X
      // output.
      Option("gpu-api", "opengl");
    } else {
      Option("vid", "no");
      Option("vo", "null");
      Option("keep-open", "no");
    }
    if (mpv_.mpv_initialize(ctx_) < 0) {
      mpv_.mpv_terminate_destroy(ctx_);
      throw std::runtime_error("cannot start the media player");
    }
  }
  ~MpvCore() {
    mpv_.mpv_set_wakeup_callback(ctx_, nullptr, nullptr);
    mpv_.mpv_terminate_destroy(ctx_);
  }
  MpvCore(const MpvCore&) = delete;
  MpvCore& operator=(const MpvCore&) = delete;

  // Events go to `handler` from now on.
  void Start(std::function<void(const mpv_event&)> handler) {
    handler_ = std::move(handler);
    mpv_.mpv_set_wakeup_callback(ctx_, &MpvCore::Wakeup, this);
  }

  void Post(std::function<void()> call) { post_(std::move(call)); }

  // Handles every event that is ready.
  void Drain() {
    for (;;) {
      const mpv_event* event = mpv_.mpv_wait_event(ctx_, 0);
      if (event->event_id == MPV_EVENT_NONE) return;
      handler_(*event);
    }
  }

  // Requests that the core carries out in the order they were made, without waiting for it:
  // a core busy with a file (opening, closing, an audio output that hangs) must not stop the
  // program's loop. What comes of them arrives as events.
  void CommandAsync(std::initializer_list<const char*> words) {
    std::vector<const char*> args(words);
    args.push_back(nullptr);
    if (mpv_.mpv_command_async(ctx_, 0, args.data()) < 0) {
      throw std::runtime_error(std::string("media player command failed: ") + *words.begin());
    }
  }
  void SetFlagAsync(const char* name, bool on) {
    int flag = on ? 1 : 0;
    mpv_.mpv_set_property_async(ctx_, 0, name, MPV_FORMAT_FLAG, &flag);
  }
  // Replaces what plays with `url`; the file's playlist entry (the only entry) is asked for
  // right after, and its answer arrives as the reply tagged `tag`.
  void LoadAsync(const std::string& url, std::uint64_t tag) {
    CommandAsync({"loadfile", url.c_str(), "replace"});
    mpv_.mpv_get_property_async(ctx_, tag, "playlist/0/id", MPV_FORMAT_INT64);
  }
  // Changes of `name` arrive as events tagged `tag`, until Unobserve(tag).
  void Observe(std::uint64_t tag, const char* name, mpv_format format) {
    mpv_.mpv_observe_property(ctx_, tag, name, format);
  }
  void Unobserve(std::uint64_t tag) { mpv_.mpv_unobserve_property(ctx_, tag); }
  // Addresses that start with "scheme://" are read from the streams `open` makes (given `data`).
  void AddStream(const char* scheme, void* data, mpv_stream_cb_open_ro_fn open) {
    mpv_.mpv_stream_cb_add_ro(ctx_, scheme, data, open);
  }

  // Property reads wait for the core: only for what a movie reports once it has loaded and on
  // the one-second poll.
  std::optional<double> Double(const char* name) const {
    double value = 0;
    if (mpv_.mpv_get_property(ctx_, name, MPV_FORMAT_DOUBLE, &value) < 0) return std::nullopt;
    return value;
  }
  std::optional<std::int64_t> Int(const char* name) const {
    std::int64_t value = 0;
    if (mpv_.mpv_get_property(ctx_, name, MPV_FORMAT_INT64, &value) < 0) return std::nullopt;
    return value;
  }
  bool Flag(const char* name) const {
    int value = 0;
    return mpv_.mpv_get_property(ctx_, name, MPV_FORMAT_FLAG, &value) >= 0 && value != 0;
  }

 private:
  void Option(const char* name, const char* value) {
    mpv_.mpv_set_option_string(ctx_, name, value);
  }

  static void Wakeup(void* data) {
    auto* self = static_cast<MpvCore*>(data);
    if (self->drainQueued_.exchange(true)) return;
    self->post_([weak = self->weak_from_this()] {
      if (const auto core = weak.lock()) {
        core->drainQueued_.store(false);
        core->Drain();
      }
    });
  }

  const MpvFunctions& mpv_;
  mpv_handle* ctx_ = nullptr;
  LoopPost post_;
  std::function<void(const mpv_event&)> handler_;
  std::atomic<bool> drainQueued_{false};
};

// Follows the one file the player has asked for. Its playlist entry becomes known with the reply
// to the request that followed the load; what the core reported of each entry meanwhile is kept,
// so no event is lost when the reply comes after the file's first events.
class FileTrack {
 public:
  bool loaded = false;
  bool ended = false;
  bool failed = false;
  bool empty = false;  // ended with nothing in it that could be played

  // Follows the file just asked for, whose entry comes with the reply tagged `tag`.
  void Begin(std::uint64_t tag) {
    *this = FileTrack{};
    tag_ = tag;
    asked_ = true;
  }
  void Clear() { *this = FileTrack{}; }
  bool Asked() const { return asked_; }
  bool Settled() const { return loaded || ended; }

  // Takes an event; returns true when it ended the followed file.
  bool Take(const mpv_event& event) {
    switch (event.event_id) {
      case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (!asked_ || entry_ >= 0 || event.reply_userdata != tag_) return false;
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (event.error < 0 || property->format != MPV_FORMAT_INT64) {
          // No entry to follow: the load cannot have been taken.
          return End(MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED);
        }
        entry_ = *static_cast<const std::int64_t*>(property->data);
        const Seen seen = seen_[entry_];
        if (seen.loaded) loaded = true;
        if (seen.ended) return End(seen.reason, seen.error);
        return false;
      }
      case MPV_EVENT_START_FILE:
        current_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        return false;
      case MPV_EVENT_FILE_LOADED:
        // The file loaded is the one the core started last.
        if (current_ < 0) return false;
        if (current_ != entry_) {
          if (Keep(current_)) seen_[current_].loaded = true;
          return false;
        }
        if (!ended) loaded = true;
        return false;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->playlist_entry_id != entry_) {
          if (Keep(end->playlist_entry_id)) {
            Seen& seen = seen_[end->playlist_entry_id];
            seen.ended = true;
            seen.reason = end->reason;
            seen.error = end->error;
          }
          return false;
        }
        return End(end->reason, end->error);
      }
      default:
        return false;
    }
  }

 private:
  struct Seen {
    bool loaded = false;
    bool ended = false;
    int reason = 0;
    int error = 0;
  };
  // While the entry is not known, the entries the core reports are kept (a few at most: one
  // load follows another only after the caller asked again).
  bool Keep(std::int64_t entry) const {
    return asked_ && entry_ < 0 && (seen_.size() < 16 || seen_.count(entry) > 0);
  }
  bool End(int reason, int error) {
    if (ended) return false;
    ended = true;
    failed = !loaded || reason == MPV_END_FILE_REASON_ERROR;
    empty = reason == MPV_END_FILE_REASON_ERROR && error == MPV_ERROR_NOTHING_TO_PLAY;
    return true;
  }

  bool asked_ = false;
  std::uint64_t tag_ = 0;
  std::int64_t entry_ = -1;
  std::int64_t current_ = -1;
  std::map<std::int64_t, Seen> seen_;
};

// ---- MIDI through FluidSynth, fed to mpv as a WAV stream rendered while it is read

constexpr const char* kMidiScheme = "lanternslide-midi";
constexpr int kMidiRate = 44100;
// The sound that goes on after the last note (releases and reverb), in sample frames.
constexpr int kMidiTail = kMidiRate;

void SilenceFluidSynth(const FluidSynthFunctions& fluid) {
  static std::once_flag once;
  std::call_once(once, [&fluid] {
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid.fluid_set_log_function(level, nullptr, nullptr);
    }
  });
}

// A synthesizer with the sound font loaded: loading a General MIDI font costs a good while (some
// desktops have one of over 100 MB), so an audio player keeps one for all its MIDI tracks.
class MidiSynth {
 public:
  MidiSynth(const FluidSynthFunctions& fluid, const std::filesystem::path& soundFont)
      : fluid_(fluid) {
    SilenceFluidSynth(fluid_);
    settings_ = fluid_.new_fluid_settings();
    fluid_.fluid_settings_setnum(settings_, "synth.sample-rate", kMidiRate);
    // The player advances with the samples rendered, not on a timer of its own.
    fluid_.fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_.fluid_settings_setint(settings_, "synth.lock-memory", 0);
    synth_ = fluid_.new_fluid_synth(settings_);
    if (synth_ == nullptr ||
        fluid_.fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
      Release();
      throw std::runtime_error("cannot load the sound font");
    }
  }
  ~MidiSynth() { Release(); }
  MidiSynth(const MidiSynth&) = delete;
  MidiSynth& operator=(const MidiSynth&) = delete;

  const FluidSynthFunctions& Fluid() const { return fluid_; }
  fluid_synth_t* Synth() const { return synth_; }
  // Silences every voice and puts the controllers back, for the next tune.
  void Reset() { fluid_.fluid_synth_system_reset(synth_); }

 private:
  void Release() {
    if (synth_ != nullptr) fluid_.delete_fluid_synth(synth_);
    if (settings_ != nullptr) fluid_.delete_fluid_settings(settings_);
    synth_ = nullptr;
    settings_ = nullptr;
  }

  const FluidSynthFunctions& fluid_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
};

class MidiStream {
 public:
  // Plays `midi` on `synth`, which is the stream's alone until `release` is called.
  MidiStream(const std::filesystem::path& midi, std::shared_ptr<MidiSynth> synth,
             std::function<void()> release)
      : fluid_(synth->Fluid()), synth_(std::move(synth)), release_(std::move(release)) {
    player_ = fluid_.new_fluid_player(synth_->Synth());
    if (player_ == nullptr || fluid_.fluid_player_add(player_, midi.c_str()) != FLUID_OK ||
        fluid_.fluid_player_play(player_) != FLUID_OK) {
      Release();
      throw std::runtime_error("cannot play the MIDI file");
    }
    WriteHeader();
    // The player reads the file when it renders its first samples: one it cannot read, or
    // one without any event to play, is over by the end of that block.
    const std::vector<char> header = std::move(pending_);
    if (!Render() || fluid_.fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
      Release();
      throw std::runtime_error("cannot play the MIDI file");
    }
    pending_.insert(pending_.begin(), header.begin(), header.end());
  }
  ~MidiStream() { Release(); }
  MidiStream(const MidiStream&) = delete;
  MidiStream& operator=(const MidiStream&) = delete;

  std::int64_t Read(char* buffer, std::uint64_t bytes) {
    std::uint64_t given = 0;
    while (given < bytes) {
      if (pending_.empty() && !Render()) break;
      const std::uint64_t n = std::min<std::uint64_t>(bytes - given, pending_.size() - offset_);
      std::memcpy(buffer + given, pending_.data() + offset_, n);
      offset_ += n;
      given += n;
      if (offset_ == pending_.size()) {
        pending_.clear();
        offset_ = 0;
      }
    }
    return static_cast<std::int64_t>(given);
  }

 private:
  // A WAV header of unknown length: the decoder reads the samples until the stream ends.
  void WriteHeader() {
    auto put32 = [this](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) pending_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [this](std::uint16_t v) {
      pending_.push_back(static_cast<char>(v & 0xFF));
      pending_.push_back(static_cast<char>(v >> 8));
    };
    auto tag = [this](const char* t) { pending_.insert(pending_.end(), t, t + 4); };
    tag("RIFF");
    put32(0xFFFFFFFFu);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(2);
    put32(kMidiRate);
    put32(kMidiRate * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(0xFFFFFFFFu);
  }
  // Renders the next block of samples; false at the end of the music and its tail.
  bool Render() {
    constexpr int kFrames = 4096;
    if (fluid_.fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
      if (tail_ <= 0) return false;
      tail_ -= kFrames;
    }
    std::vector<std::int16_t> samples(kFrames * 2);
    if (fluid_.fluid_synth_write_s16(synth_->Synth(), kFrames, samples.data(), 0, 2, samples.data(),
                                     1, 2) != FLUID_OK) {
      return false;
    }
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    pending_.assign(bytes, bytes + samples.size() * sizeof(std::int16_t));
    offset_ = 0;
    return true;
  }
  void Release() {
    if (player_ != nullptr) {
      fluid_.fluid_player_stop(player_);
      fluid_.delete_fluid_player(player_);
      player_ = nullptr;
    }
    if (synth_) {
      synth_->Reset();
      synth_.reset();
      if (release_) std::exchange(release_, nullptr)();
    }
  }

  const FluidSynthFunctions& fluid_;
  std::shared_ptr<MidiSynth> synth_;
  std::function<void()> release_;
  fluid_player_t* player_ = nullptr;
  std::vector<char> pending_;
  std::size_t offset_ = 0;
  int tail_ = kMidiTail;
};

// The MIDI streams of one audio player: mpv opens "lanternslide-midi://N" on a thread of its
// own, and N names the file the player set for it. The synthesizer is made with the first
// tune and kept; a stream opened while another still holds it (mpv may open the next file
// before it has closed the last) gets one of its own.
struct MidiSource {
  std::mutex mutex;
  std::filesystem::path file;
  std::filesystem::path soundFont;
  // FluidSynth, set by the player before it asks for the first tune: mpv opens this source
  // only for the addresses the player gives it.
  const FluidSynthFunctions* fluid = nullptr;
  std::shared_ptr<MidiSynth> synth;
  bool synthInUse = false;

  static int Open(void* data, char* uri, mpv_stream_cb_info* info) {
    auto* self = static_cast<MidiSource*>(data);
    (void)uri;
    try {
      std::filesystem::path file;
      const FluidSynthFunctions* fluid = nullptr;
      std::shared_ptr<MidiSynth> synth;
      std::function<void()> release;
      {
        std::lock_guard<std::mutex> lock(self->mutex);
        file = self->file;
        fluid = self->fluid;
        if (!self->synthInUse) {
          if (!self->synth) self->synth = std::make_shared<MidiSynth>(*fluid, self->soundFont);
          self->synthInUse = true;
          synth = self->synth;
          release = [self] {
            std::lock_guard<std::mutex> released(self->mutex);
            self->synthInUse = false;
          };
        }
      }
      if (!synth) synth = std::make_shared<MidiSynth>(*fluid, self->soundFont);
      info->cookie = new MidiStream(file, std::move(synth), std::move(release));
    } catch (const std::exception&) {
      return MPV_ERROR_LOADING_FAILED;
    }
    info->read_fn = [](void* cookie, char* buffer, std::uint64_t bytes) {
      return static_cast<MidiStream*>(cookie)->Read(buffer, bytes);
    };
    info->close_fn = [](void* cookie) { delete static_cast<MidiStream*>(cookie); };
    return 0;
  }
};

// ---- The audio player

class MpvAudioPlayer final : public AudioPlayer {
 public:
  MpvAudioPlayer(LoopPost post, const PlayerOptions& options)
      : post_(std::move(post)),
        options_(options),
        soundFont_(options.soundFont.empty() ? FindSoundFont() : options.soundFont) {
    midi_.soundFont = soundFont_;
  }
  ~MpvAudioPlayer() override {
    ++generation_;
    // The core may outlive this object for a moment in a drain already queued: it must not
    // call back into it.
    if (core_) core_->Start([](const mpv_event&) {});
  }
  MpvAudioPlayer(const MpvAudioPlayer&) = delete;
  MpvAudioPlayer& operator=(const MpvAudioPlayer&) = delete;

  void Open(const std::filesystem::path& file) override {
    Close();
    std::string url = file.string();
    if (IsMidiFile(file)) {
      if (soundFont_.empty()) throw std::runtime_error("no sound font for MIDI music");
      const FluidSynthFunctions* fluid = FluidSynth();
      if (fluid == nullptr) throw std::runtime_error("no synthesizer for MIDI music");
      std::lock_guard<std::mutex> lock(midi_.mutex);
      midi_.file = file;
      midi_.fluid = fluid;
      url = std::string(kMidiScheme) + "://track";
    }
    MpvCore& core = Core();
    // Loaded by the player's own threads: the loop goes on meanwhile, and what comes of the
    // load arrives as events.
    core.SetFlagAsync("pause", true);
    track_.Begin(++loads_);
    core.LoadAsync(url, loads_);
  }

  void Play(bool notify) override {
    if (!track_.Asked() || track_.ended) {
      throw std::runtime_error("nothing to play");
    }
    notify_ = notify;
    // A track still loading starts as soon as it is ready.
    core_->SetFlagAsync("pause", false);
  }

  void Stop() override { Close(); }

 private:
  // The core is made for the first track: a show without music never loads libmpv.
  MpvCore& Core() {
    if (core_) return *core_;
    const MpvFunctions* mpv = Mpv();
    if (mpv == nullptr) throw std::runtime_error("no media player library");
    core_ = std::make_shared<MpvCore>(*mpv, post_, options_, false, -1);
    core_->AddStream(kMidiScheme, &midi_, &MidiSource::Open);
    core_->Start([this](const mpv_event& event) { Take(event); });
    return *core_;
  }

  // Stops the followed track, if any, and cancels its notice; returns at once (the events of
  // a stopped entry are not followed any more).
  void Close() {
    notify_ = false;
    ++generation_;
    if (track_.Asked() && !track_.ended) core_->CommandAsync({"stop"});
    track_.Clear();
  }

  void Take(const mpv_event& event) {
    if (!track_.Take(event) || !notify_) return;
    notify_ = false;
    // A file that could not be loaded plays nothing and sends nothing: the music stops there.
    // Nor does one that holds no sound at all, which loads and then ends at once as one with
    // nothing to play (replayed, it would go round without pause for the rest of the show).
    if (!track_.loaded || track_.empty) return;
    // The notice runs as a call of its own in the loop, never inside a drain of this player.
    core_->Post([this, weak = std::weak_ptr<MpvCore>(core_), generation = generation_.load()] {
      if (weak.expired() || generation != generation_.load()) return;
      if (OnNotify) OnNotify();
    });
  }

  LoopPost post_;
  PlayerOptions options_;
  // The streams outlive the core that reads them.
  MidiSource midi_;
  std::shared_ptr<MpvCore> core_;  // null until the first track
  std::filesystem::path soundFont_;
  FileTrack track_;
  std::uint64_t loads_ = 0;
  bool notify_ = false;
  std::atomic<std::uint64_t> generation_{0};
};

// ---- The movie player

// The frame rate used for a movie that names none (a picture or sound only).
constexpr double kDefaultFrameRate = 25;
constexpr std::uint64_t kCommandObserver = 1;

class MpvMoviePlayer final : public MoviePlayer {
 public:
  MpvMoviePlayer(const MpvFunctions& mpv, LoopPost post, std::unique_ptr<MovieArea> area,
                 const PlayerOptions& options, std::shared_ptr<SwfFactsCache> swfFacts)
      : swfFacts_(std::move(swfFacts)),
        area_(std::move(area)),
        core_(std::make_shared<MpvCore>(mpv, std::move(post), options, true, area_->WindowId())) {
    core_->Start([this](const mpv_event& event) { Take(event); });
  }
  ~MpvMoviePlayer() override {
    ++generation_;
    core_->Start([](const mpv_event&) {});
    core_.reset();  // the player's window goes before the area it lives in
  }
  MpvMoviePlayer(const MpvMoviePlayer&) = delete;
  MpvMoviePlayer& operator=(const MpvMoviePlayer&) = delete;

  void SetBounds(const surface::Rect& bounds) override { area_->SetBounds(bounds); }
  bool Visible() const override { return area_->Visible(); }
  void SetVisible(bool visible) override { area_->SetVisible(visible); }

  void Load(const std::filesystem::path& file) override {
    Stop();
    swf_ = swfFacts_->Of(file);
    sent_ = 0;
    core_->SetFlagAsync("pause", true);
    loadStarted_ = Clock::now();
    // Loaded by the player's own threads; until the movie is ready it counts as one at its
    // first frame, and one that is not ready in time, or cannot be played at all, counts as
    // a movie that has ended, as an empty or damaged movie does in a Flash player: the poll
    // then moves on to the next one.
    movie_.Begin(++loads_);
    core_->LoadAsync(file.string(), loads_);
  }

  void Play() override {
    if (Ended()) throw std::runtime_error("no movie to play");
    core_->SetFlagAsync("pause", false);  // a movie still loading starts when it is ready
  }

  void Stop() override {
    ++generation_;
    core_->Unobserve(kCommandObserver);
    if (movie_.Asked() && !movie_.ended) core_->CommandAsync({"stop"});
    movie_.Clear();
    swf_.reset();
    total_ = 0;
  }

  void StopPlay() override { core_->SetFlagAsync("pause", true); }

  std::int32_t TotalFrames() override { return Loading() ? 1 : total_; }

  std::int32_t CurrentFrame() override {
    if (Loading()) return 0;
    if (Ended() || core_->Flag("eof-reached")) return total_;
    const double seconds = core_->Double("time-pos").value_or(0);
    const double frame = std::floor(std::max(0.0, seconds) * rate_);
    // Until the end is reached the movie is on one of its frames.
    return static_cast<std::int32_t>(std::min<double>(frame, std::max(total_ - 1, 0)));
  }

 private:
  // Asked for and not yet loaded or failed, within the time a load may take.
  bool Loading() const {
    return movie_.Asked() && !movie_.Settled() &&
           Clock::now() - loadStarted_ < kLoadTimeout;
  }
  bool Ended() const { return !Loading() && (!movie_.loaded || movie_.ended); }

  void MeasureFrames() {
    double rate = 0;
    if (swf_ && swf_->frameRate > 0) rate = swf_->frameRate;
    if (rate <= 0) rate = core_->Double("container-fps").value_or(0);
    if (rate <= 0 || !std::isfinite(rate)) rate = kDefaultFrameRate;
    rate_ = rate;
    // Counted in floating point and bounded before it becomes an integer: a container may claim
    // any duration and rate.
    double total = 0;
    if (swf_ && swf_->frameCount > 0) {
      total = swf_->frameCount;
    } else if (const auto count = core_->Int("estimated-frame-count"); count && *count > 0) {
      total = static_cast<double>(*count);
    } else if (const auto duration = core_->Double("duration");
               duration && std::isfinite(*duration) && *duration > 0) {
      total = std::ceil(*duration * rate_);
    }
    if (!(total >= 1)) total = 1;  // also NaN
    total_ = static_cast<std::int32_t>(std::min<double>(total, INT32_MAX));
  }

  void Take(const mpv_event& event) {
    const bool wasLoaded = movie_.loaded;
    const bool endedNow = movie_.Take(event);
    if (!wasLoaded && movie_.loaded && !movie_.ended) {
      MeasureFrames();
      if (swf_ && !swf_->commands.empty()) {
        core_->Observe(kCommandObserver, "time-pos", MPV_FORMAT_DOUBLE);
      }
    }
    // A movie that never loaded counts one frame, which it has ended on.
    if (endedNow && !movie_.loaded) total_ = 1;
    if (event.event_id == MPV_EVENT_VIDEO_RECONFIG) area_->Refit();
    if (event.event_id == MPV_EVENT_PROPERTY_CHANGE && event.reply_userdata == kCommandObserver &&
        swf_) {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      if (property->format != MPV_FORMAT_DOUBLE || property->data == nullptr) return;
      const double frame = std::floor(*static_cast<const double*>(property->data) * rate_);
      SendCommandsUpTo(core_->Flag("eof-reached") ? total_ : frame);
    }
  }

  // Sends, once each, the commands of the frames up to `frame`, in timeline order.
  void SendCommandsUpTo(double frame) {
    while (sent_ < swf_->commands.size() && swf_->commands[sent_].frame <= frame) {
      const SwfCommand command = swf_->commands[sent_++];
      core_->Post(
          [this, weak = std::weak_ptr<MpvCore>(core_), generation = generation_.load(), command] {
            if (weak.expired() || generation != generation_.load()) return;
            if (OnCommand) OnCommand(command.command, command.arguments);
          });
    }
  }

  std::shared_ptr<SwfFactsCache> swfFacts_;
  std::unique_ptr<MovieArea> area_;
  std::shared_ptr<MpvCore> core_;
  FileTrack movie_;
  std::uint64_t loads_ = 0;
  Clock::time_point loadStarted_;
  std::optional<SwfFacts> swf_;
  std::size_t sent_ = 0;
  double rate_ = kDefaultFrameRate;
  std::int32_t total_ = 0;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace

std::string ChooseAudioOutputs(const std::function<bool(const std::filesystem::path&)>& exists,
                               const char* runtimeFolder, const char* pulseServer) {
  const bool inRuntimeFolder = runtimeFolder != nullptr && *runtimeFolder == '/';
  std::string outputs;
  auto add = [&outputs](const char* name) {
    if (!outputs.empty()) outputs += ',';
    outputs += name;
  };
  if (inRuntimeFolder && exists(std::filesystem::path(runtimeFolder) / "pipewire-0")) {
    add("pipewire");
  }
  if ((pulseServer != nullptr && *pulseServer != '\0') ||
      (inRuntimeFolder && exists(std::filesystem::path(runtimeFolder) / "pulse" / "native")) ||
      exists("/run/pulse/native")) {
    add("pulse");
  }
  if (exists("/dev/snd")) add("alsa");
  return outputs.empty() ? "null" : outputs;
}

std::filesystem::path FindSoundFont() {
  for (const char* path :
       {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2"}) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) return path;
  }
  return {};
}

std::unique_ptr<AudioPlayer> CreateAudioPlayer(LoopPost post, const PlayerOptions& options) {
  return std::make_unique<MpvAudioPlayer>(std::move(post), options);
}

std::unique_ptr<MoviePlayer> CreateMoviePlayer(LoopPost post, std::unique_ptr<MovieArea> area,
                                               const PlayerOptions& options,
                                               std::shared_ptr<SwfFactsCache> swfFacts) {
  const MpvFunctions* mpv = Mpv();
  if (mpv == nullptr) throw std::runtime_error("no media player library");
  if (!swfFacts) swfFacts = std::make_shared<SwfFactsCache>();
  return std::make_unique<MpvMoviePlayer>(*mpv, std::move(post), std::move(area), options,
                                          std::move(swfFacts));
}

}  // namespace lanternslide::platform::mpv
