// The libmpv music and movie players, real and with null outputs (no audio device, no screen):
// tracks and movies made at test time with sox and ffmpeg, completion notices on the loop, stops,
// broken files, frame counts, and a Flash movie's quit command at its frame.

#include "platform/mpv/mpv_players.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/swf_file.h"
#include "support/test_support.h"

namespace lanternslide::platform::mpv {
namespace {

using namespace std::chrono_literals;

// The application loop of these tests: posted calls wait here until the test pumps them on its
// own (the main) thread.
class Loop {
 public:
  LoopPost Poster() {
    return [this](std::function<void()> call) {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
      ready_.notify_one();
    };
  }
  // Runs posted calls until `done` holds or `timeout` has passed; returns `done`.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::function<void()> call;
      {
        std::unique_lock lock(mutex_);
        // Looks again at least every 10 ms: a player's state also changes without a call.
        const auto until = std::min(end, std::chrono::steady_clock::now() + 10ms);
        if (!ready_.wait_until(lock, until, [this] { return !calls_.empty(); })) {
          if (std::chrono::steady_clock::now() >= end) return done();
          continue;
        }
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
    return true;
  }
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
};

// Media files made on first use in a folder of the test's, removed with it.
class Media {
 public:
  std::filesystem::path Get(const std::string& name) {
    const std::filesystem::path path = dir_.Path() / name;
    if (std::filesystem::exists(path)) return path;
    const std::string out = "'" + path.string() + "'";
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
    static const std::map<std::string, std::string> commands = {
        {"tone.wav", "sox -n -r 22050 OUT synth 1.2 sine 440"},
        {"tone.ogg", "sox -n -r 22050 OUT synth 1.2 sine 440"},
        {"empty.wav", "sox -n -r 22050 OUT trim 0 0"},
        {"blip.wav", "sox -n -r 22050 OUT synth 0.03 sine 440"},
        {"tone.mp3", "FFMPEG -f lavfi -i sine=f=440:d=1.2 OUT"},
        {"clip.mp4",
         "FFMPEG -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p "
         "OUT"},
        {"clip.webm", "FFMPEG -f lavfi -i testsrc=size=64x48:rate=20:duration=1 -c:v libvpx OUT"},
        {"clip.swf", "FFMPEG -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v flv1 OUT"},
    };
    if (name == "broken.mp3") {
      std::ofstream(path) << "ID3 this is no music at all";
    } else if (name == "tune.mid") {
      WriteMidi(path);
    } else if (name == "broken.mid") {
      std::ofstream(path, std::ios::binary) << "MThd and then no MIDI at all";
    } else if (name == "quit.swf") {
      WriteQuitSwf(Get("clip.swf"), path, 4);
    } else {
      std::string command = commands.at(name);
      command.replace(command.find("OUT"), 3, out);
      if (command.rfind("FFMPEG", 0) == 0) command.replace(0, 7, ffmpeg);
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return path;
  }

 private:
  // One note of a second and a half at 120 beats a minute.
  static void WriteMidi(const std::filesystem::path& path) {
    const unsigned char bytes[] = {'M',  'T',  'h',  'd', 0, 0,  0, 6,
                                   0,    0,    0,    1,   0, 96,  // format 0, 96 ticks a beat
                                   'M',  'T',  'r',  'k', 0, 0,  0, 13,  //
                                   0x00, 0x90, 60,   100,                // note on
                                   0x81, 0x20, 0x80, 60,  0,             // 160 ticks later: off
                                   0x00, 0xFF, 0x2F, 0x00};              // end of track
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }

  // A copy of a plain SWF movie with a GetURL "FSCommand:quit" action in frame `frame`: put
  // before that frame's ShowFrame tag, the file length mended.
  static void WriteQuitSwf(const std::filesystem::path& from, const std::filesystem::path& to,
                           int frame) {
    std::ifstream in(from, std::ios::binary);
    std::vector<unsigned char> swf((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(swf.size(), 30u);
    ASSERT_EQ(swf[0], 'F');
    const unsigned bits = 5 + 4 * (swf[8] >> 3);
    std::size_t at = 8 + (bits + 7) / 8 + 4;
    int shown = 0;
    while (at + 2 <= swf.size()) {
      const unsigned head = swf[at] | (swf[at + 1] << 8);
      std::size_t length = head & 0x3F;
      std::size_t size = 2;
      if (length == 0x3F) {
        length = swf[at + 2] | (swf[at + 3] << 8) | (swf[at + 4] << 16) |
                 (static_cast<std::size_t>(swf[at + 5]) << 24);
        size = 6;
      }
      if ((head >> 6) == 1 && shown++ == frame) break;
      at += size + length;
    }
    const std::string url = "FSCommand:quit";
    std::vector<unsigned char> action = {0x83, static_cast<unsigned char>(url.size() + 2), 0};
    action.insert(action.end(), url.begin(), url.end());
    action.push_back(0);
    action.push_back(0);  // the target: empty
    action.push_back(0);  // the end of the actions
    const unsigned head = (12u << 6) | static_cast<unsigned>(action.size());  // DoAction
    std::vector<unsigned char> tag = {static_cast<unsigned char>(head & 0xFF),
                                      static_cast<unsigned char>(head >> 8)};
    tag.insert(tag.end(), action.begin(), action.end());
    swf.insert(swf.begin() + static_cast<std::ptrdiff_t>(at), tag.begin(), tag.end());
    const auto length = static_cast<std::uint32_t>(swf.size());
    for (int i = 0; i < 4; ++i) swf[4 + i] = static_cast<unsigned char>(length >> (8 * i));
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(swf.data()), static_cast<std::streamsize>(swf.size()));
  }

  testing::TempDir dir_;
};

// Only the outputs this machine has are tried, so a machine without sound plays silently
// without a try of each sound library at every track.
TEST(ChooseAudioOutputs, TriesOnlyTheSoundSystemsThatAreThere) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    const char* runtimeFolder;
    const char* pulseServer;
    std::string outputs;
  };
  const std::vector<Case> cases = {
      {"nothing: silence", {}, "/run/user/7", nullptr, "null"},
      {"no runtime folder, no devices", {}, nullptr, nullptr, "null"},
      {"sound devices only", {"/dev/snd"}, "/run/user/7", nullptr, "alsa"},
      {"a desktop with PipeWire and its PulseAudio socket",
       {"/run/user/7/pipewire-0", "/run/user/7/pulse/native", "/dev/snd"},
       "/run/user/7",
       nullptr,
       "pipewire,pulse,alsa"},
      {"PulseAudio named by its variable", {}, "/run/user/7", "tcp:host", "pulse"},
      {"an empty variable names no server", {}, "/run/user/7", "", "null"},
      {"the system-wide PulseAudio socket", {"/run/pulse/native"}, nullptr, nullptr, "pulse"},
      {"a relative runtime folder is not looked in", {"run/pipewire-0"}, "run", nullptr, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exists = [&c](const std::filesystem::path& path) {
      return std::find(c.present.begin(), c.present.end(), path.string()) != c.present.end();
    };
    EXPECT_EQ(ChooseAudioOutputs(exists, c.runtimeFolder, c.pulseServer), c.outputs);
  }
}

PlayerOptions NullOutputs() {
  PlayerOptions options;
  options.audioOutput = "null";
  options.videoOutput = "null";
  return options;
}

struct AudioRun {
  Loop loop;
  std::unique_ptr<AudioPlayer> player;
  int notices = 0;

  explicit AudioRun(const PlayerOptions& options = NullOutputs()) {
    player = CreateAudioPlayer(loop.Poster(), options);
    player->OnNotify = [this] { ++notices; };
  }
};

TEST(MpvAudioPlayer, EachFormatPlaysToItsEndWithOneNotice) {
  Media media;
  std::vector<std::string> tracks = {"tone.wav", "tone.ogg", "tone.mp3"};
  if (!FindSoundFont().empty()) tracks.push_back("tune.mid");
  for (const std::string& track : tracks) {
    SCOPED_TRACE(track);
    AudioRun run;
    const auto start = std::chrono::steady_clock::now();
    run.player->Open(media.Get(track));
    run.player->Play(true);
    ASSERT_TRUE(run.loop.PumpUntil([&] { return run.notices > 0; }, 10s));
    // Played, not refused: the notice comes after most of the track (a silent output lets the
    // last fraction of a second go without waiting for it).
    EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
    run.loop.PumpFor(300ms);
    EXPECT_EQ(run.notices, 1);
  }
}

TEST(MpvAudioPlayer, NoNoticeUnlessAskedOrAfterAStopOrAnotherOpen) {
  Media media;
  AudioRun run;
  run.player->Open(media.Get("tone.wav"));
  run.player->Play(false);
  run.loop.PumpFor(1500ms);
  EXPECT_EQ(run.notices, 0);

  run.player->Open(media.Get("tone.wav"));
  run.player->Play(true);
  run.loop.PumpFor(100ms);
  run.player->Stop();
  run.loop.PumpFor(1400ms);
  EXPECT_EQ(run.notices, 0) << "a stopped track sends no notice";

  run.player->Open(media.Get("tone.mp3"));
  run.player->Play(true);
  run.player->Open(media.Get("tone.ogg"));  // supersedes the playing track before its end
  run.loop.PumpFor(1400ms);
  EXPECT_EQ(run.notices, 0);
  run.player->Play(true);
  EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices > 0; }, 10s));
  run.loop.PumpFor(200ms);
  EXPECT_EQ(run.notices, 1);
}

TEST(MpvAudioPlayer, WhatCannotBeOpenedPlaysNothingAndSendsNoNotice) {
  Media media;
  PlayerOptions noFont = NullOutputs();
  noFont.soundFont = "/nonexistent/sound-font.sf2";
  struct Case {
    const char* name;
    std::filesystem::path file;
    PlayerOptions options;
    bool refusedAtOnce;
  };
  const std::vector<Case> cases = {
      {"broken file", media.Get("broken.mp3"), NullOutputs(), false},
      {"missing file", media.Get("broken.mp3").parent_path() / "gone.wav", NullOutputs(), false},
      {"pictures only", media.Get("clip.mp4"), NullOutputs(), false},
      {"MIDI with a sound font that is not there", media.Get("tune.mid"), noFont, false},
      // Played, it would give a second of silence and end.
      {"a damaged MIDI file", media.Get("broken.mid"), NullOutputs(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioRun run(c.options);
    if (c.refusedAtOnce) {
      EXPECT_THROW(run.player->Open(c.file), std::runtime_error);
    } else {
      run.player->Open(c.file);
      run.player->Play(true);  // asked for while the file still opens
    }
    run.loop.PumpFor(1500ms);
    EXPECT_EQ(run.notices, 0);
    // Once the failure is known there is nothing to play.
    EXPECT_THROW(run.player->Play(true), std::runtime_error);
    // The player still works afterwards.
    run.player->Open(media.Get("tone.wav"));
    run.player->Play(true);
    EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices == 1; }, 10s));
  }
}

// The sound font is loaded with the first tune and kept for the player's life: the next tune
// plays even though the font's file has gone meanwhile.
TEST(MpvAudioPlayer, SoundFontIsLoadedOnceForEveryTune) {
  if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  Media media;
  const std::filesystem::path font = media.Get("tone.wav").parent_path() / "font.sf2";
  std::filesystem::copy_file(FindSoundFont(), font);
  PlayerOptions options = NullOutputs();
  options.soundFont = font;
  AudioRun run(options);
  run.player->Open(media.Get("tune.mid"));
  run.player->Play(true);
  ASSERT_TRUE(run.loop.PumpUntil([&] { return run.notices == 1; }, 15s));
  std::filesystem::remove(font);
  run.player->Open(media.Get("tune.mid"));
  run.player->Play(true);
  EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices == 2; }, 15s));
}

// A player destroyed with its end or command still on its way to the loop: what mpv reported
// before is dropped when the loop comes to it, without touching the player.
TEST(MpvPlayers, WhatArrivesAfterThePlayerIsGoneIsDropped) {
  Media media;
  Loop loop;
  int calls = 0;
  {
    auto audio = CreateAudioPlayer(loop.Poster(), NullOutputs());
    audio->OnNotify = [&] { ++calls; };
    audio->Open(media.Get("tone.wav"));
    audio->Play(true);
    auto movie =
        CreateMoviePlayer(loop.Poster(), std::make_unique<DetachedMovieArea>(), NullOutputs());
    movie->OnCommand = [&](const std::string&, const std::string&) { ++calls; };
    movie->Load(media.Get("quit.swf"));
    movie->Play();
    std::this_thread::sleep_for(1500ms);  // both ends and the command come meanwhile
  }
  loop.PumpFor(300ms);
  EXPECT_EQ(calls, 0);
}

// A file with no sound at all is found empty only as it starts: it sends no notice, so the
// music stops there instead of replaying it without pause. A very short one is no empty one.
TEST(MpvAudioPlayer, TrackWithoutAnySoundSendsNoNotice) {
  Media media;
  AudioRun run;
  try {
    run.player->Open(media.Get("empty.wav"));
    run.player->Play(true);
  } catch (const std::runtime_error&) {
    // Refused at once: the same for the show.
  }
  run.loop.PumpFor(500ms);
  EXPECT_EQ(run.notices, 0);
  for (int round = 1; round <= 3; ++round) {
    run.player->Open(media.Get("blip.wav"));
    run.player->Play(true);
    EXPECT_TRUE(run.loop.PumpUntil([&] { return run.notices == round; }, 10s));
  }
}

struct MovieRun {
  Loop loop;
  std::unique_ptr<MoviePlayer> player;
  std::vector<std::pair<std::string, std::int32_t>> commands;  // with the frame at arrival

  MovieRun() {
    player = CreateMoviePlayer(loop.Poster(), std::make_unique<DetachedMovieArea>(), NullOutputs());
    player->OnCommand = [this](const std::string& command, const std::string& arguments) {
      commands.emplace_back(command + "|" + arguments, player->CurrentFrame());
    };
  }
};

TEST(MpvMoviePlayer, MoviesCountTheirFramesAndEndAtTheTotal) {
  Media media;
  struct Case {
    const char* file;
    std::int32_t frames;
  };
  for (const Case& c : {Case{"clip.mp4", 25}, Case{"clip.webm", 20}, Case{"clip.swf", 10}}) {
    SCOPED_TRACE(c.file);
    MovieRun run;
    run.player->Load(media.Get(c.file));
    ASSERT_TRUE(run.loop.PumpUntil([&] { return run.player->TotalFrames() > 1; }, 10s));
    EXPECT_NEAR(run.player->TotalFrames(), c.frames, 1);
    EXPECT_EQ(run.player->CurrentFrame(), 0) << "loaded, not yet playing";
    run.loop.PumpFor(200ms);
    EXPECT_EQ(run.player->CurrentFrame(), 0);
    run.player->Play();
    std::int32_t middle = -1;
    ASSERT_TRUE(run.loop.PumpUntil(
        [&] {
          const std::int32_t frame = run.player->CurrentFrame();
          if (frame > 0 && frame < run.player->TotalFrames()) middle = frame;
          return frame >= run.player->TotalFrames();
        },
        10s));
    EXPECT_GT(middle, 0) << "the frames went by one after another";
    run.loop.PumpFor(200ms);
    EXPECT_GE(run.player->CurrentFrame(), run.player->TotalFrames()) << "stays at its end";
  }
}

TEST(MpvMoviePlayer, StopPlayHoldsTheMovieBeforeItsEnd) {
  Media media;
  MovieRun run;
  run.player->Load(media.Get("clip.mp4"));
  ASSERT_TRUE(run.loop.PumpUntil([&] { return run.player->TotalFrames() > 1; }, 10s));
  run.player->Play();
  run.loop.PumpFor(300ms);
  run.player->StopPlay();
  const std::int32_t held = run.player->CurrentFrame();
  run.loop.PumpFor(1200ms);
  EXPECT_EQ(run.player->CurrentFrame(), held);
  EXPECT_LT(held, run.player->TotalFrames());
}

TEST(MpvMoviePlayer, BrokenMovieCountsAsEndedAndCannotPlay) {
  Media media;
  MovieRun run;
  for (const char* file : {"broken.mp3", "gone.mp4"}) {
    SCOPED_TRACE(file);
    run.player->Load(media.Get("broken.mp3").parent_path() / file);
    EXPECT_TRUE(run.loop.PumpUntil(
        [&] { return run.player->CurrentFrame() >= run.player->TotalFrames(); }, 10s));
    EXPECT_THROW(run.player->Play(), std::runtime_error);
  }
  // The next movie plays.
  run.player->Load(media.Get("clip.swf"));
  run.player->Play();
  EXPECT_TRUE(run.loop.PumpUntil([&] { return run.player->CurrentFrame() > 0; }, 10s));
}

// A local listener that counts the connections made to it.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no listener";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  std::string Address(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  int Connections() {
    for (;;) {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return connections_;
      close(client);
      ++connections_;
    }
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int connections_ = 0;
};

// Media files that are lists of other media: a show's file must not make the player fetch an
// address or open a file the show did not carry.
TEST(MpvPlayers, MediaFilesThatNameOtherMediaAreNotFollowed) {
  Media media;
  Listener listener;
  const std::string local = media.Get("tone.wav").string();
  const std::filesystem::path folder = media.Get("tone.wav").parent_path();
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"list.m3u", listener.Address("a.wav") + "\n"},
      {"list.mp3", listener.Address("b.wav") + "\n"},
      {"local.m3u", local + "\n"},
      {"stream.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + listener.Address("c.ts") +
                          "\n#EXT-X-ENDLIST\n"},
      {"cut.edl", "# mpv EDL v0\n" + local + ",0,1\n"},
      {"disc.cue", "FILE \"" + local + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder / c.name;
    std::ofstream(file) << c.text;

    AudioRun audio;
    try {
      audio.player->Open(file);
      audio.player->Play(true);
    } catch (const std::runtime_error&) {
      // Refused at once: the same for the show.
    }
    audio.loop.PumpFor(1500ms);
    EXPECT_EQ(audio.notices, 0) << "a list of other tracks is no track";
    EXPECT_THROW(audio.player->Play(true), std::runtime_error);

    MovieRun movie;
    movie.player->Load(file);
    EXPECT_TRUE(movie.loop.PumpUntil(
        [&] { return movie.player->CurrentFrame() >= movie.player->TotalFrames(); }, 10s));
    movie.loop.PumpFor(500ms);

    EXPECT_EQ(listener.Connections(), 0);
  }
}

// A file that cannot be read yet (a pipe with no writer) keeps neither Open nor Load waiting:
// the loop goes on, and the file plays once its bytes come.
TEST(MpvPlayers, OpeningAndLoadingReturnBeforeTheFileCanBeRead) {
  Media media;
  const std::filesystem::path folder = media.Get("tone.wav").parent_path();
  // Writes `from` into the pipe once the player has opened it; a player that never opens it
  // keeps the writer for 20 s at most (and the test then fails on the notice it never got).
  std::signal(SIGPIPE, SIG_IGN);
  const auto feed = [](const std::filesystem::path& from, const std::filesystem::path& pipe) {
    return std::thread([from, pipe] {
      int fd = -1;
      for (int tries = 0; tries < 2000 && fd < 0; ++tries) {
        fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(10ms);
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);
      std::ifstream in(from, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  };

  const std::filesystem::path track = folder / "track-pipe.wav";
  ASSERT_EQ(mkfifo(track.c_str(), 0600), 0);
  AudioRun audio;
  audio.player->Open(track);
  audio.player->Play(true);
  std::thread writer = feed(media.Get("tone.wav"), track);
  EXPECT_TRUE(audio.loop.PumpUntil([&] { return audio.notices == 1; }, 10s));
  writer.join();

  const std::filesystem::path movie = folder / "movie-pipe.webm";
  ASSERT_EQ(mkfifo(movie.c_str(), 0600), 0);
  MovieRun run;
  run.player->Load(movie);
  EXPECT_EQ(run.player->CurrentFrame(), 0) << "not ready: at its first frame, not ended";
  EXPECT_LT(run.player->CurrentFrame(), run.player->TotalFrames());
  run.player->Play();
  writer = feed(media.Get("clip.webm"), movie);
  EXPECT_TRUE(run.loop.PumpUntil([&] { return run.player->TotalFrames() > 1; }, 10s));
  EXPECT_TRUE(run.loop.PumpUntil(
      [&] { return run.player->CurrentFrame() >= run.player->TotalFrames(); }, 10s));
  writer.join();
}

TEST(MpvMoviePlayer, FlashQuitCommandArrivesWhenPlaybackReachesItsFrame) {
  Media media;
  const auto facts = ReadSwfFile(media.Get("quit.swf"));
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->commands, (std::vector<SwfCommand>{{4, "quit", ""}}));
  MovieRun run;
  run.player->Load(media.Get("quit.swf"));
  ASSERT_TRUE(run.loop.PumpUntil([&] { return run.player->TotalFrames() > 1; }, 10s));
  EXPECT_EQ(run.player->TotalFrames(), 10);
  run.loop.PumpFor(300ms);
  EXPECT_TRUE(run.commands.empty()) << "not before it plays";
  run.player->Play();
  ASSERT_TRUE(run.loop.PumpUntil([&] { return !run.commands.empty(); }, 10s));
  EXPECT_EQ(run.commands[0].first, "quit|");
  EXPECT_GE(run.commands[0].second, 4);
  EXPECT_LT(run.commands[0].second, 8) << "sent as its frame came, not at the end";
  run.loop.PumpUntil([&] { return run.player->CurrentFrame() >= 10; }, 10s);
  run.loop.PumpFor(100ms);
  EXPECT_EQ(run.commands.size(), 1u) << "once";

  // Loaded again, the movie sends it again; a movie without commands sends none.
  run.player->Load(media.Get("quit.swf"));
  run.player->Play();
  EXPECT_TRUE(run.loop.PumpUntil([&] { return run.commands.size() == 2; }, 10s));
  run.player->Load(media.Get("clip.swf"));
  run.player->Play();
  run.loop.PumpUntil([&] { return run.player->CurrentFrame() >= 10; }, 10s);
  EXPECT_EQ(run.commands.size(), 2u);
}

}  // namespace
}  // namespace lanternslide::platform::mpv
