// The Win32 music player under its contract, on the system's (here Wine's null) sound device:
// tracks written by the test (WAV, and MP3 frames of silence), notices on the test's loop and
// thread after the track's time, stops and the next track cancelling them, files that cannot
// play, MIDI without a MIDI device, and thousands of tracks' worth of opens and stops without a
// thread or handle left behind. The sound output on its own: real time kept, stops at once.

#include "platform/win32/win32_audio_player.h"

#include <windows.h>
// After <windows.h>, whose types they use.
#include <mmsystem.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/steady_clock.h"
#include "platform/win32/wave_output.h"
#include "platform/win32/win32_events.h"
#include "support/test_support.h"

namespace lanternslide::platform::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The application loop of these tests, on the Win32 event source as the player's: posted calls
// wait in a queue, the poster wakes the source, and the test runs the calls on its own (the
// main) thread while it pumps.
class Loop {
 public:
  std::function<void(std::function<void()>)> Poster() {
    return [this](std::function<void()> call) {
      {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
      }
      events_.Wake();
    };
  }
  // Runs posted calls until `done` holds or `timeout` has passed; returns `done`.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
      RunPosted();
      if (done()) return true;
      const Clock::time_point now = Clock::now();
      if (now >= end) return false;
      // Looks again at least every 20 ms: a player's state also changes without a call.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
      std::vector<NativeEvent> out;
      events_.Wait(static_cast<std::uint32_t>(std::min<std::int64_t>(left.count(), 20)), out);
    }
  }
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

 private:
  void RunPosted() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex_);
      calls.swap(calls_);
    }
    for (auto& call : calls) call();
  }

  SteadyClock clock_;
  Win32EventSource events_{clock_};
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

// ---- Tracks written by the test

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void Le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 16-bit PCM WAV file of a 440 Hz tone.
std::vector<std::uint8_t> Wav(double seconds, int rate, int channels) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
  Le(out, 36 + dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le(out, 16, 4);
  Le(out, 1, 2);  // PCM
  Le(out, static_cast<std::uint32_t>(channels), 2);
  Le(out, static_cast<std::uint32_t>(rate), 4);
  Le(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
  Le(out, static_cast<std::uint32_t>(channels * 2), 2);
  Le(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Le(out, dataBytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double value = 0.3 * std::sin(2 * 3.14159265358979 * 440 * i / rate);
    for (int c = 0; c < channels; ++c) {
      Le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
    }
  }
  return out;
}

// An MP3 file of silence: MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, mono, each 417
// bytes for 1152 samples, whose side information is all zero (no bits of sound, so every
// sample is 0): a valid stream that the test writes without an encoder.
std::vector<std::uint8_t> SilentMp3(double seconds) {
  const int frames = static_cast<int>(std::ceil(seconds * 44100 / 1152));
  std::vector<std::uint8_t> frame(417, 0);
  frame[0] = 0xFF;
  frame[1] = 0xFB;  // MPEG-1, Layer III, no CRC
  frame[2] = 0x90;  // 128 kbit/s, 44100 Hz, no padding
  frame[3] = 0xC0;  // mono
  std::vector<std::uint8_t> out;
  for (int i = 0; i < frames; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// One note of 160 ticks at 96 a beat and 120 beats a minute: 0.83 s.
std::vector<std::uint8_t> Midi() {
  return {'M',  'T',  'h',  'd', 0, 0, 0, 6,  0, 0, 0, 1, 0, 96,  // format 0, 96 ticks a beat
          'M',  'T',  'r',  'k', 0, 0, 0, 13,                     //
          0x00, 0x90, 60,   100,                                  // note on
          0x81, 0x20, 0x80, 60,  0,                               // 160 ticks later: off
          0x00, 0xFF, 0x2F, 0x00};                                // end of track
}

class Media {
 public:
  std::filesystem::path Get(const std::string& name) {
    // "unicode.wav" stands for a name beyond the system's code page.
    const std::filesystem::path path =
        name == "unicode.wav" ? dir_.Path() / L"t\u00f4ne \u266a.wav" : dir_ / name;
    if (std::filesystem::exists(path)) return path;
    if (name == "tone.wav" || name == "unicode.wav") {
      WriteBytes(path, Wav(1.2, 22050, 1));
    } else if (name == "stereo.wav") {
      WriteBytes(path, Wav(1.0, 48000, 2));
    } else if (name == "blip.wav") {
      WriteBytes(path, Wav(0.25, 22050, 1));
    } else if (name == "empty.wav") {
      WriteBytes(path, Wav(0, 22050, 1));
    } else if (name == "silence.mp3") {
      WriteBytes(path, SilentMp3(1.2));
    } else if (name == "broken.mp3") {
      std::ofstream(path) << "ID3 this is no music at all";
    } else if (name == "tune.mid") {
      WriteBytes(path, Midi());
    } else if (name == "broken.mid") {
      std::ofstream(path, std::ios::binary) << "MThd and then no MIDI at all";
    } else if (name == "folder") {
      std::filesystem::create_directory(path);
    } else if (name != "gone.wav") {
      ADD_FAILURE() << "no such test file: " << name;
    }
    return path;
  }

 private:
  testing::TempDir dir_;
};

struct PlayerRun {
  Loop loop;  // before the player: the player goes first
  std::unique_ptr<Win32AudioPlayer> player;
  int notices = 0;
  int elsewhere = 0;  // notices on another thread than the test's

  PlayerRun() : player(std::make_unique<Win32AudioPlayer>(loop.Poster())) {
    const DWORD mainThread = GetCurrentThreadId();
    player->OnNotify = [this, mainThread] {
      ++notices;
      if (GetCurrentThreadId() != mainThread) ++elsewhere;
    };
  }
};

bool HasMidiOutput() { return midiOutGetNumDevs() > 0; }

// The threads of this process, by the system's own count.
int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// The handles of this process: by the system's count where it keeps one, else (Wine counts
// none) by the system's list of every process's handles.
int HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
    return static_cast<int>(count);
  }
  struct Entry {
    USHORT process;
    USHORT creator;
    UCHAR type;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ULONG access;
  };
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  constexpr int kSystemHandleInformation = 16;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004L);
  std::vector<std::uint8_t> buffer(1 << 20);
  LONG status = 0;
  ULONG needed = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                         &needed)) == kLengthMismatch &&
         buffer.size() < (256u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) return -1;
  ULONG entries = 0;
  std::memcpy(&entries, buffer.data(), sizeof entries);
  struct Table {
    ULONG count;
    Entry first;
  };
  const std::size_t first = offsetof(Table, first);
  int mine = 0;
  for (ULONG i = 0; i < entries; ++i) {
    Entry entry;
    std::memcpy(&entry, buffer.data() + first + i * sizeof(Entry), sizeof entry);
    if (entry.process == static_cast<USHORT>(GetCurrentProcessId())) ++mine;
  }
  return mine;
}

// How long `call` takes.
template <typename Call>
Clock::duration Timed(const Call& call) {
  const Clock::time_point start = Clock::now();
  call();
  return Clock::now() - start;
}

TEST(Win32AudioPlayerTest, EachFormatPlaysToItsEndWithOneNoticeOnTheLoop) {
  Media media;
  struct Case {
    const char* file;
    std::chrono::milliseconds length;
  };
  for (const Case& c : {Case{"tone.wav", 1200ms}, Case{"stereo.wav", 1000ms},
                        Case{"silence.mp3", 1200ms}, Case{"unicode.wav", 1200ms}}) {
    SCOPED_TRACE(c.file);
    PlayerRun run;
    const Clock::time_point start = Clock::now();
    run.player->Open(media.Get(c.file));
    run.player->Play(true);
    ASSERT_TRUE(run.loop.PumpUntil([&] { return run.notices > 0; }, 15s));
    // Played, not refused or hurried through: a null device takes the samples at once, and
    // the notice still waits for the time they last.
    EXPECT_GE(Clock::now() - start, c.length * 8 / 10);
    run.loop.PumpFor(300ms);
    EXPECT_EQ(run.notices, 1);
    EXPECT_EQ(run.elsewhere, 0) << "notices run on the loop's thread";
    EXPECT_THROW(run.player->Play(true), std::runtime_error) << "played to its end";
  }
}

TEST(Win32AudioPlayerTest, NoNoticeUnlessAskedOrAfterAStopOrAnotherOpen) {
  Media media;
  PlayerRun run;
  EXPECT_THROW(run.player->Play(true), std::runtime_error) << "nothing open";

  run.player->Open(media.Get("blip.wav"));
  run.player->Play(false);
  run.loop.PumpFor(800ms);
  EXPECT_EQ(run.notices, 0) << "not asked for";

  run.player->Open(media.Get("tone.wav"));
  run.player->Play(true);
  run.loop.PumpFor(300ms);
  run.player->Stop();
  run.loop.PumpFor(1200ms);  // past the track's end
  EXPECT_EQ(run.notices, 0) << "a stopped track sends no notice";
  EXPECT_THROW(run.player->Play(true), std::runtime_error) << "nothing open after a stop";

  run.player->Open(media.Get("silence.mp3"));
  run.player->Play(true);
  run.loop.PumpFor(300ms);
  run.player->Open(media.Get("stereo.wav"));  // supersedes the playing track before its end
  run.loop.PumpFor(1200ms);
  EXPECT_EQ(run.notices, 0) << "neither the superseded track nor one not yet played";
  run.player->Play(true);
  EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices > 0; }, 15s));
  run.loop.PumpFor(300ms);
  EXPECT_EQ(run.notices, 1);

  // A notice already on its way when the track is stopped is dropped.
  run.player->Open(media.Get("blip.wav"));
  run.player->Play(true);
  std::this_thread::sleep_for(1000ms);  // ended and posted, not yet run
  run.player->Stop();
  run.loop.PumpFor(300ms);
  EXPECT_EQ(run.notices, 1);
}

TEST(Win32AudioPlayerTest, WhatCannotPlayPlaysNothingAndSendsNoNotice) {
  Media media;
  std::vector<std::string> files = {"broken.mp3", "gone.wav",   "folder",
                                    "empty.wav",  "broken.mid", "tune.mid"};
  if (HasMidiOutput()) files.pop_back();  // plays: see the test of MIDI below
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    PlayerRun run;
    run.player->Open(media.Get(file));
    try {
      run.player->Play(true);  // asked for while the file still opens
    } catch (const std::runtime_error&) {
      // Already known not to play: the same for the show.
    }
    // Once the failure is known there is nothing to play.
    EXPECT_TRUE(run.loop.PumpUntil(
        [&] {
          try {
            run.player->Play(true);
            return false;
          } catch (const std::runtime_error&) {
            return true;
          }
        },
        10s));
    run.loop.PumpFor(500ms);
    EXPECT_EQ(run.notices, 0);
    // The player still works afterwards.
    run.player->Open(media.Get("blip.wav"));
    run.player->Play(true);
    EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices == 1; }, 10s));
  }
}

TEST(Win32AudioPlayerTest, MidiPlaysOnTheMidiOutputOrNotAtAll) {
  Media media;
  PlayerRun run;
  const Clock::time_point start = Clock::now();
  run.player->Open(media.Get("tune.mid"));
  run.player->Play(true);
  if (!HasMidiOutput()) {
    // No MIDI device (Wine without a sequencer): the track fails, and the show's music stops
    // there rather than going round without a pause.
    run.loop.PumpFor(2000ms);
    EXPECT_EQ(run.notices, 0);
    EXPECT_THROW(run.player->Play(true), std::runtime_error);
    return;
  }
  ASSERT_TRUE(run.loop.PumpUntil([&] { return run.notices > 0; }, 15s));
  // The note of 0.83 s, and a second for it to die away.
  EXPECT_GE(Clock::now() - start, 1800ms);
}

// The show's music chain, as fast as it goes: thousands of tracks in a show would leave every
// thread or handle that one track leaves. Open, Play and Stop never keep the loop waiting.
TEST(Win32AudioPlayerTest, OpensAndStopsLeaveNoThreadOrHandleBehind) {
  Media media;
  const std::vector<std::filesystem::path> files = {media.Get("tone.wav"), media.Get("silence.mp3"),
                                                    media.Get("gone.wav"), media.Get("stereo.wav"),
                                                    media.Get("broken.mp3")};
  {
    // The system's own threads for sound and Media Foundation, started once for the process.
    PlayerRun warm;
    warm.player->Open(files[0]);
    warm.player->Play(true);
    warm.loop.PumpFor(300ms);
  }
  Loop settle;
  settle.PumpFor(500ms);
  const int threads = ThreadCount();
  const int handles = HandleCount();
  ASSERT_GT(threads, 0);
  ASSERT_GT(handles, 0);

  Clock::duration slowest{};
  {
    PlayerRun run;
    for (int cycle = 0; cycle < 200; ++cycle) {
      const std::filesystem::path& file = files[static_cast<std::size_t>(cycle) % files.size()];
      slowest = std::max(slowest, Timed([&] { run.player->Open(file); }));
      try {
        slowest = std::max(slowest, Timed([&] { run.player->Play(true); }));
      } catch (const std::runtime_error&) {
        // A file already known not to play.
      }
      // Some tracks are stopped at once, others once they are under way.
      run.loop.PumpFor(std::chrono::milliseconds(cycle % 4 == 0 ? 40 : cycle % 3));
      slowest = std::max(slowest, Timed([&] { run.player->Stop(); }));
      // The system's own threads for decoding (Wine's GStreamer pipelines) come and go with
      // the files; a thread left behind by each track would add 50 between two looks.
      if (cycle % 50 == 49) {
        EXPECT_LE(ThreadCount(), threads + 20) << "after " << cycle + 1;
      }
    }
    EXPECT_EQ(run.notices, 0);
    // The player still plays.
    run.player->Open(media.Get("blip.wav"));
    run.player->Play(true);
    EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices == 1; }, 10s));
    // Its end, while a track plays, waits for no sound.
    run.player->Open(files[0]);
    run.player->Play(true);
    run.loop.PumpFor(200ms);
    EXPECT_LT(Timed([&] { run.player.reset(); }), 500ms);
  }
  EXPECT_LT(slowest, 100ms) << "Open, Play and Stop return at once";
  // The system's threads for the last file end a moment after it.
  EXPECT_TRUE(settle.PumpUntil([&] { return ThreadCount() <= threads; }, 5s))
      << ThreadCount() << " threads, " << threads << " before";
  EXPECT_LE(HandleCount(), handles + 8) << handles << " handles before";
}

// A notice already posted when the player goes is dropped when the loop comes to it, without
// touching the player.
TEST(Win32AudioPlayerTest, WhatArrivesAfterThePlayerIsGoneIsDropped) {
  Media media;
  Loop loop;
  int calls = 0;
  {
    Win32AudioPlayer player(loop.Poster());
    player.OnNotify = [&] { ++calls; };
    player.Open(media.Get("blip.wav"));
    player.Play(true);
    std::this_thread::sleep_for(1200ms);  // ended and posted meanwhile
  }
  loop.PumpFor(300ms);
  EXPECT_EQ(calls, 0);
}

// ---- The sound output on its own

class WaveOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (waveOutGetNumDevs() == 0) GTEST_SKIP() << "no sound device";
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    if (stop_ != nullptr) CloseHandle(stop_);
  }
  HANDLE stop_ = nullptr;
};

TEST_F(WaveOutputTest, DrainsInRealTimeAndReportsWhatPlayed) {
  WaveOutput output(2, 44100, stop_);
  EXPECT_EQ(output.FrameBytes(), 4u);
  EXPECT_EQ(output.PlayedFrames(), 0u);
  const std::vector<std::uint8_t> half(44100 / 2 * 4, 0);
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(output.Write(half));
  EXPECT_LE(output.PlayedFrames(), 44100u / 2);
  ASSERT_TRUE(output.Drain());
  EXPECT_GE(Clock::now() - start, 480ms) << "half a second of sound";
  EXPECT_EQ(output.WrittenFrames(), 44100u / 2);
  EXPECT_EQ(output.PlayedFrames(), 44100u / 2);
  // A stop starts it again from nothing.
  output.Stop();
  EXPECT_EQ(output.WrittenFrames(), 0u);
  ASSERT_TRUE(output.Write(std::vector<std::uint8_t>(4410 * 4, 0)));
  ASSERT_TRUE(output.Drain());
  EXPECT_EQ(output.PlayedFrames(), 4410u);
}

TEST_F(WaveOutputTest, TheStopEventEndsEveryWaitAtOnce) {
  WaveOutput output(1, 22050, stop_);
  std::thread stopper([this] {
    std::this_thread::sleep_for(200ms);
    SetEvent(stop_);
  });
  const Clock::time_point start = Clock::now();
  // Ten seconds of sound: the writes wait for the device (or the drain for the real time).
  const std::vector<std::uint8_t> second(22050 * 2, 0);
  bool stopped = false;
  for (int i = 0; i < 10 && !stopped; ++i) stopped = !output.Write(second);
  if (!stopped) stopped = !output.Drain();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_LT(Clock::now() - start, 1500ms);
  EXPECT_FALSE(output.Write(second)) << "nothing more while the event is set";
  EXPECT_LT(Timed([&] { output.Stop(); }), 200ms);
}

TEST_F(WaveOutputTest, ManyChannelsOrNoneAtAll) {
  EXPECT_THROW(WaveOutput(0, 44100, stop_), std::runtime_error);
  EXPECT_THROW(WaveOutput(2, 10, stop_), std::runtime_error);
  // 5.1 sound: the speakers are named for the device.
  try {
    WaveOutput output(6, 48000, stop_);
    EXPECT_TRUE(output.Write(std::vector<std::uint8_t>(4800 * 12, 0)));
    EXPECT_TRUE(output.Drain());
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "the device takes no 5.1 sound: " << error.what();
  }
}

}  // namespace
}  // namespace lanternslide::platform::win32
