#include "platform/win32/win32_audio_player.h"

#include <windows.h>
// After <windows.h>, whose types they use.
#include <mmsystem.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/midi_file.h"
#include "platform/win32/media_foundation.h"
#include "platform/win32/wave_output.h"

namespace lanternslide::platform::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// How long the player's end waits for its worker. A stopped worker ends within the time of one
// read of its file and the closing of its devices, a few milliseconds; one caught in a read
// that hangs is left to end by itself (it holds nothing of the player's).
constexpr DWORD kWorkerEndWait = 2000;
// After a tune's last event its notes die away before the output is reset, as a synthesizer
// playing to its end would let them.
constexpr auto kMidiTail = std::chrono::seconds(1);

// A Win32 event, closed with its owner.
class Event {
 public:
  explicit Event(bool manualReset) : handle_(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {
    if (handle_ == nullptr) throw std::runtime_error("cannot make an event");
  }
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  HANDLE Get() const { return handle_; }
  void Set() const { SetEvent(handle_); }
  bool IsSet() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

// Waits until `until`, or until `stop` is set (then false).
bool WaitUntil(const Event& stop, Clock::time_point until) {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return !stop.IsSet();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    const DWORD wait = static_cast<DWORD>(std::min<std::int64_t>(left, 1000));
    if (WaitForSingleObject(stop.Get(), wait) == WAIT_OBJECT_0) return false;
  }
}

enum class TrackState { kOpening, kReady, kPlaying, kFailed, kEnded };
// How a track's playing ended: it failed before any of its sound went out, it was stopped, or
// it played (to its end, or to a failure after some sound).
enum class Outcome { kFailed, kStopped, kPlayed };

// ---- MIDI through the system's MIDI output

class MidiOutput {
 public:
  MidiOutput() {
    const MMRESULT opened = midiOutOpen(&device_, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) throw std::runtime_error("the system has no MIDI output");
  }
  // Every note off, on every channel, at once.
  ~MidiOutput() {
    midiOutReset(device_);
    midiOutClose(device_);
  }
  MidiOutput(const MidiOutput&) = delete;
  MidiOutput& operator=(const MidiOutput&) = delete;

  // A tune starts from the synthesizer's defaults, whatever the last one left set: every
  // channel's controllers reset and its first instrument chosen.
  void ResetChannels() const {
    for (std::uint32_t channel = 0; channel < 16; ++channel) {
      Send(0xB0 | channel | (121u << 8));  // reset all controllers
      Send(0xC0 | channel);                // program 0
    }
  }
  // A failed message is one note less: the tune goes on.
  void Send(std::uint32_t message) const { midiOutShortMsg(device_, message); }

 private:
  HMIDIOUT device_ = nullptr;
};

// The system timer at its finest while a tune plays, so that its notes keep time.
class FineTimer {
 public:
  FineTimer() : fine_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~FineTimer() {
    if (fine_) timeEndPeriod(1);
  }
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

 private:
  bool fine_;
};

}  // namespace

// ---- What the player shares with its worker

struct Win32AudioPlayer::Track {
  Track(std::filesystem::path f, std::uint64_t g) : file(std::move(f)), generation(g) {}

  const std::filesystem::path file;
  const std::uint64_t generation;
  // Set by the player: the track is stopped (Stop, the next Open, the player's end).
  const Event stop{true};
  // Set by Play.
  const Event play{true};
  std::atomic<TrackState> state{TrackState::kOpening};
};

// One worker thread plays the tracks of a player, one after another, for the player's life.
// A thread per track would let a new track start while a stopped one still finished a read of
// its file; but a show that changes tracks faster than they end (short tracks, or a test that
// opens and stops in a loop) would then pile up threads, each with its own Media Foundation
// and sound device. With one worker a stopped track ends within one read, the next starts
// right after, and the player never holds more than one thread, one Media Foundation and one
// device, however many thousands of tracks it plays.
struct Win32AudioPlayer::Worker {
  std::mutex mutex;
  // Hands the notices to the loop; emptied when the player goes, after which nothing is posted.
  std::function<void(std::function<void()>)> post;
  std::shared_ptr<Win32AudioPlayer*> self;
  std::shared_ptr<Track> next;  // the track to play next (only the latest Open's)
  bool quit = false;
  const Event wake{false};  // a track waits, or the worker is to end
  HANDLE thread = nullptr;  // the player's, on the main thread

  static unsigned __stdcall Main(void* argument) {
    const std::unique_ptr<std::shared_ptr<Worker>> worker(
        static_cast<std::shared_ptr<Worker>*>(argument));
    try {
      (*worker)->Run();
    } catch (...) {
      // Nothing may leave a thread; the tracks given to a worker that has ended send nothing.
    }
    return 0;
  }

  void Run() {
    // Media Foundation is started with the first sampled track and kept until the worker ends,
    // on this thread; a system without it still plays MIDI tracks.
    std::optional<MediaFoundationScope> mediaFoundation;
    bool noMediaFoundation = false;
    for (;;) {
      std::shared_ptr<Track> track;
      {
        std::lock_guard lock(mutex);
        if (quit) return;
        track = std::move(next);
        next.reset();
      }
      if (!track) {
        WaitForSingleObject(wake.Get(), INFINITE);
        continue;
      }
      Outcome outcome = Outcome::kFailed;
      if (!track->stop.IsSet()) {
        try {
          if (IsMidiFile(track->file)) {
            outcome = PlayMidi(*track);
          } else {
            if (!mediaFoundation && !noMediaFoundation) {
              try {
                mediaFoundation.emplace();
              } catch (const std::exception&) {
                noMediaFoundation = true;
              }
            }
            if (!mediaFoundation) throw std::runtime_error("the system has no Media Foundation");
            outcome = PlaySampled(*track, *mediaFoundation);
          }
        } catch (const std::exception&) {
          outcome = Outcome::kFailed;
        }
      }
      track->state = outcome == Outcome::kFailed ? TrackState::kFailed : TrackState::kEnded;
      if (outcome == Outcome::kPlayed) Notify(track->generation);
    }
  }

  // Waits for Play; false when the track is stopped first.
  static bool WaitForPlay(Track& track) {
    track.state = TrackState::kReady;
    const HANDLE events[] = {track.stop.Get(), track.play.Get()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
    track.state = TrackState::kPlaying;
    return true;
  }

  static Outcome PlaySampled(Track& track, const MediaFoundationScope& mediaFoundation) {
    SampledSource source(mediaFoundation, track.file);
    // The first samples are decoded before Play, so that a track without sound fails before it
    // is asked to play, and the sound starts at once when it is.
    std::vector<std::uint8_t> samples;
    if (!source.Next(samples)) throw std::runtime_error("the track holds no sound");
    source.TakeFormatChange();
    auto output = std::make_unique<WaveOutput>(source.Channels(), source.Rate(), track.stop.Get(),
                                               source.ChannelMask());
    if (!WaitForPlay(track)) return Outcome::kStopped;
    bool sounded = false;
    try {
      do {
        // A decoder may announce the format it had all along; only another one needs another
        // output, once the sound of the first has played.
        if (source.TakeFormatChange() &&
            (source.Channels() != output->Channels() || source.Rate() != output->Rate())) {
          if (!output->Drain()) return Outcome::kStopped;
          output.reset();
          output = std::make_unique<WaveOutput>(source.Channels(), source.Rate(), track.stop.Get(),
                                                source.ChannelMask());
        }
        if (!output->Write(samples)) return Outcome::kStopped;
        sounded = true;
      } while (source.Next(samples));
      return output->Drain() ? Outcome::kPlayed : Outcome::kStopped;
    } catch (const std::exception&) {
      // A failure after some sound went out ends the track there, once that sound has had
      // its time.
      if (!sounded && (!output || output->WrittenFrames() == 0)) return Outcome::kFailed;
      if (output) {
        try {
          return output->Drain() ? Outcome::kPlayed : Outcome::kStopped;
        } catch (const std::exception&) {
          return output->WaitForRealTime() ? Outcome::kPlayed : Outcome::kStopped;
        }
      }
      return Outcome::kPlayed;
    }
  }

  static Outcome PlayMidi(Track& track) {
    const std::optional<MidiSong> song = ReadMidiFile(track.file);
    if (!song || song->events.empty()) throw std::runtime_error("the MIDI file holds no tune");
    const MidiOutput output;
    if (!WaitForPlay(track)) return Outcome::kStopped;
    const FineTimer timer;
    output.ResetChannels();
    const Clock::time_point start = Clock::now();
    for (const MidiEvent& event : song->events) {
      if (!WaitUntil(track.stop, start + std::chrono::microseconds(event.microseconds))) {
        return Outcome::kStopped;
      }
      output.Send(event.message);
    }
    const auto end = start + std::chrono::microseconds(song->lengthMicroseconds) + kMidiTail;
    return WaitUntil(track.stop, end) ? Outcome::kPlayed : Outcome::kStopped;
  }

  // Hands the notice of the track of `generation` to the loop, while the player is there.
  void Notify(std::uint64_t generation) {
    std::lock_guard lock(mutex);
    if (!post) return;
    try {
      post([self = self, generation] {
        if (*self != nullptr) (*self)->Ended(generation);
      });
    } catch (const std::exception&) {
      // No room for the call: no notice, as for a track that could not play.
    }
  }
};

// ---- The player, on the main thread

Win32AudioPlayer::Win32AudioPlayer(std::function<void(std::function<void()>)> post)
    : worker_(std::make_shared<Worker>()), self_(std::make_shared<Win32AudioPlayer*>(this)) {
  worker_->post = std::move(post);
  worker_->self = self_;
}

Win32AudioPlayer::~Win32AudioPlayer() {
  *self_ = nullptr;
  Close();
  {
    std::lock_guard lock(worker_->mutex);
    worker_->post = nullptr;
    worker_->quit = true;
    worker_->next.reset();
  }
  if (worker_->thread != nullptr) {
    worker_->wake.Set();
    WaitForSingleObject(worker_->thread, kWorkerEndWait);
    CloseHandle(worker_->thread);
  }
}

void Win32AudioPlayer::Open(const std::filesystem::path& file) {
  Close();
  if (worker_->thread == nullptr) {
    // The worker starts with the first track; it holds the shared part for as long as it runs.
    auto* argument = new std::shared_ptr<Worker>(worker_);
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, &Worker::Main, argument, 0, nullptr);
    if (thread == 0) {
      delete argument;
      throw std::runtime_error("cannot start the music player's thread");
    }
    worker_->thread = reinterpret_cast<HANDLE>(thread);
  }
  auto track = std::make_shared<Track>(file, ++generation_);
  {
    std::lock_guard lock(worker_->mutex);
    worker_->next = track;  // one still waiting from before is dropped unplayed
  }
  worker_->wake.Set();
  track_ = std::move(track);
}

void Win32AudioPlayer::Play(bool notify) {
  if (!track_) throw std::runtime_error("no music track is open");
  const TrackState state = track_->state;
  if (state == TrackState::kFailed || state == TrackState::kEnded) {
    throw std::runtime_error("the music track cannot be played");
  }
  notify_ = notify;
  // A track still opening starts as soon as it is ready.
  track_->play.Set();
}

void Win32AudioPlayer::Stop() { Close(); }

void Win32AudioPlayer::Close() {
  notify_ = false;
  ++generation_;
  if (track_) {
    track_->stop.Set();
    track_.reset();
  }
}

void Win32AudioPlayer::Ended(std::uint64_t generation) {
  if (generation != generation_ || !notify_) return;
  notify_ = false;
  if (OnNotify) OnNotify();
}

}  // namespace lanternslide::platform::win32
