// The Win32 movie player under a window of the test's own: SWF movies of JPEG pictures, MJPEG
// AVI files, with sound or without, and MJPEG QuickTime movies, made by the test (the pictures
// encoded by the system's imaging component), frame counts to the end, a SWF movie's commands at
// their frames, what cannot be played, stops and loads, with sound playing too, the pictures on
// screen over the player's bounds, input passing through to the show window, and threads,
// handles and GDI objects over many loads.

#include "platform/win32/win32_movie_player.h"

#include <windows.h>

#include <tlhelp32.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/swf_assembly.h"
#include "support/test_support.h"

namespace lanternslide::platform::win32 {
namespace {

using namespace std::chrono_literals;
using Microsoft::WRL::ComPtr;
using testing::swf::Bytes;
using testing::swf::Join;
using testing::swf::Put16;
using testing::swf::Put32;

// ---- The application loop of these tests: posted calls wait here until the test runs them
// on its own (the main) thread, between the window messages it handles.

class Loop {
 public:
  LoopPost Poster() {
    return [this](std::function<void()> call) {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    };
  }
  // Handles messages and runs posted calls until `done` holds or `timeout` has passed;
  // returns `done`.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      for (std::function<void()> call; (call = Take());) call();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

 private:
  std::function<void()> Take() {
    std::lock_guard lock(mutex_);
    if (calls_.empty()) return nullptr;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

// ---- The show window: a blue pop-up window at a known place that counts the mouse messages
// it gets.

constexpr COLORREF kBackground = RGB(0, 0, 255);
constexpr POINT kParentAt{50, 50};
constexpr int kParentWidth = 200;
constexpr int kParentHeight = 150;

class ParentWindow {
 public:
  ParentWindow() {
    static const ATOM windowClass = [] {
      WNDCLASSW description{};
      description.lpfnWndProc = &ParentWindow::Procedure;
      description.hInstance = GetModuleHandleW(nullptr);
      description.hbrBackground = CreateSolidBrush(kBackground);  // kept for the run
      description.lpszClassName = L"LanternslideTestShow";
      return RegisterClassW(&description);
    }();
    EXPECT_NE(windowClass, 0);
    window_ = CreateWindowExW(0, L"LanternslideTestShow", L"show", WS_POPUP | WS_VISIBLE,
                              kParentAt.x, kParentAt.y, kParentWidth, kParentHeight, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window_, nullptr);
    mouseMessages = 0;
  }
  ~ParentWindow() { DestroyWindow(window_); }
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

  HWND Handle() const { return window_; }
  static inline int mouseMessages = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) ++mouseMessages;
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
};

// The colour on screen at a point of the show window's client area.
COLORREF ScreenColour(int x, int y) {
  const HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, kParentAt.x + x, kParentAt.y + y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Near enough for a colour that went through JPEG (and YUV) and back.
bool Near(COLORREF actual, COLORREF expected) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 48; };
  return close(GetRValue(actual), GetRValue(expected)) &&
         close(GetGValue(actual), GetGValue(expected)) &&
         close(GetBValue(actual), GetBValue(expected));
}

// ---- Movies made by the test

// COM on the test's thread while a picture is encoded, given back after it: the other tests
// of the program find the thread as it was.
class ComScope {
 public:
  ComScope() : on_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (on_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool on_;
};

// A JPEG file of one colour, from the system's imaging component.
Bytes EncodeJpeg(COLORREF colour, UINT width, UINT height) {
  const ComScope com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  const UINT stride = (width * 3 + 3) & ~3u;
  std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * height);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      BYTE* pixel = &pixels[y * stride + x * 3];
      pixel[0] = GetBValue(colour);
      pixel[1] = GetGValue(colour);
      pixel[2] = GetRValue(colour);
    }
  }
  const bool encoded =
      SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&factory))) &&
      SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) &&
      SUCCEEDED(frame->Initialize(options.Get())) && SUCCEEDED(frame->SetSize(width, height)) &&
      SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
      SUCCEEDED(
          frame->WritePixels(height, stride, static_cast<UINT>(pixels.size()), pixels.data())) &&
      SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  EXPECT_TRUE(encoded);
  HGLOBAL global = nullptr;
  STATSTG status{};
  if (!encoded || FAILED(GetHGlobalFromStream(stream.Get(), &global)) ||
      FAILED(stream->Stat(&status, STATFLAG_NONAME))) {
    return {};
  }
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(global));
  Bytes jpeg(bytes, bytes + status.cbSize.QuadPart);
  GlobalUnlock(global);
  return jpeg;
}

// The pictures of a test movie: red, then green, then blue for the rest.
std::vector<Bytes> Pictures(int count) {
  const Bytes red = EncodeJpeg(RGB(255, 0, 0), 32, 24);
  const Bytes green = EncodeJpeg(RGB(0, 255, 0), 32, 24);
  const Bytes blue = EncodeJpeg(RGB(0, 0, 255), 32, 24);
  std::vector<Bytes> pictures;
  for (int i = 0; i < count; ++i) pictures.push_back(i == 0 ? red : i == 1 ? green : blue);
  return pictures;
}

// A SWF movie of `frames` pictures at `rate`, as a video encoder writes it, with the FSCommand
// tags of `commands` ({frame, name}) at the start of their frames; a command at `frames` comes
// after the last frame. `counted`: the header counts the frames (some encoders leave 0).
Bytes PictureSwf(int frames, double rate,
                 const std::vector<std::pair<std::size_t, std::string>>& commands = {},
                 bool counted = true) {
  auto commandsOf = [&](std::size_t frame) {
    Bytes tags;
    for (const auto& [at, name] : commands) {
      if (at == frame) tags = Join({tags, testing::swf::FsCommand(name)});
    }
    return tags;
  };
  Bytes tags = testing::swf::PictureMovie(Pictures(frames), commandsOf);
  tags.resize(tags.size() - 2);  // the End tag, after the commands past the last frame
  tags = Join({tags, commandsOf(static_cast<std::size_t>(frames)), testing::swf::End()});
  return testing::swf::Swf(tags, true, rate, counted ? static_cast<unsigned>(frames) : 0);
}

void PutFourCc(Bytes& out, const char* code) { out.insert(out.end(), code, code + 4); }

Bytes Chunk(const char* id, const Bytes& data) {
  Bytes out;
  PutFourCc(out, id);
  Put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}

Bytes List(const char* type, const Bytes& data) {
  Bytes body;
  PutFourCc(body, type);
  return Chunk("LIST", Join({body, data}));
}

// The sound of a test AVI file: `seconds` of a tone, mono 16-bit samples at `rate` frames a
// second, stored under the format tag `tag` (1: PCM; another: a format no decoder knows).
struct Sound {
  double seconds = 0;
  std::uint32_t rate = 22050;
  unsigned tag = 1;
};

Bytes Tone(const Sound& sound) {
  const auto frames = static_cast<std::size_t>(sound.seconds * sound.rate);
  Bytes samples;
  for (std::size_t i = 0; i < frames; ++i) {
    const double phase = 2 * std::numbers::pi * 440 * static_cast<double>(i) / sound.rate;
    Put16(samples, static_cast<std::uint16_t>(std::lround(8000 * std::sin(phase))));
  }
  return samples;
}

// The headers of the sound's stream.
Bytes SoundStream(const Sound& sound, std::uint32_t bytes, std::uint32_t largest) {
  Bytes header;
  PutFourCc(header, "auds");
  // Counted in 2-byte blocks of one sample each.
  for (const std::uint32_t v :
       {0u, 0u, 0u, 0u, 2u, sound.rate * 2, 0u, bytes / 2, largest, 0xFFFFFFFFu, 2u}) {
    Put32(header, v);
  }
  for (int i = 0; i < 4; ++i) Put16(header, 0);
  Bytes format;
  Put16(format, sound.tag);
  Put16(format, 1);  // channels
  Put32(format, sound.rate);
  Put32(format, sound.rate * 2);
  Put16(format, 2);   // block
  Put16(format, 16);  // bits
  Put16(format, 0);
  return List("strl", Join({Chunk("strh", header), Chunk("strf", format)}));
}

// An AVI file of one Motion JPEG stream: `frames` pictures at `rate` frames a second, 32 x 24,
// and with `sound`, one stream of it, in as many pieces as there are pictures, interleaved.
Bytes MjpegAvi(int frames, std::uint32_t rate, const std::optional<Sound>& sound = {}) {
  constexpr std::uint32_t kWidth = 32;
  constexpr std::uint32_t kHeight = 24;
  const std::vector<Bytes> pictures = Pictures(frames);
  const Bytes samples = sound ? Tone(*sound) : Bytes();
  Bytes movie;
  Bytes index;
  std::uint32_t offset = 4;  // from the movi list's type
  std::uint32_t largest = 0;
  std::uint32_t largestSound = 0;
  auto add = [&](const char* id, const Bytes& data) {
    const Bytes chunk = Chunk(id, data);
    PutFourCc(index, id);
    Put32(index, 0x10);  // a key frame
    Put32(index, offset);
    Put32(index, static_cast<std::uint32_t>(data.size()));
    offset += static_cast<std::uint32_t>(chunk.size());
    movie = Join({movie, chunk});
  };
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    add("00dc", pictures[i]);
    largest = std::max(largest, static_cast<std::uint32_t>(pictures[i].size()));
    // Whole samples: the pieces split at even bytes.
    const std::size_t from = samples.size() / 2 * i / pictures.size() * 2;
    const std::size_t to = samples.size() / 2 * (i + 1) / pictures.size() * 2;
    if (to > from) {
      add("01wb", Bytes(samples.begin() + from, samples.begin() + to));
      largestSound = std::max(largestSound, static_cast<std::uint32_t>(to - from));
    }
  }
  const auto count = static_cast<std::uint32_t>(frames);
  const std::uint32_t streams = sound ? 2 : 1;
  Bytes mainHeader;
  for (const std::uint32_t v : {1000000 / rate, 0u, 0u, 0x10u /* has an index */, count, 0u,
                                streams, largest, kWidth, kHeight, 0u, 0u, 0u, 0u}) {
    Put32(mainHeader, v);
  }
  Bytes streamHeader;
  PutFourCc(streamHeader, "vids");
  PutFourCc(streamHeader, "MJPG");
  for (const std::uint32_t v : {0u, 0u, 0u, 1u, rate, 0u, count, largest, 0xFFFFFFFFu, 0u}) {
    Put32(streamHeader, v);
  }
  for (const unsigned v : {0u, 0u, kWidth, kHeight}) Put16(streamHeader, v);
  Bytes format;
  for (const std::uint32_t v : {40u, kWidth, kHeight}) Put32(format, v);
  Put16(format, 1);
  Put16(format, 24);
  PutFourCc(format, "MJPG");
  for (const std::uint32_t v : {kWidth * kHeight * 3, 0u, 0u, 0u, 0u}) Put32(format, v);
  Bytes headers = Join({Chunk("avih", mainHeader),
                        List("strl", Join({Chunk("strh", streamHeader), Chunk("strf", format)}))});
  if (sound) {
    headers = Join(
        {headers, SoundStream(*sound, static_cast<std::uint32_t>(samples.size()), largestSound)});
  }
  Bytes file;
  PutFourCc(file, "AVI ");
  return Chunk("RIFF",
               Join({file, List("hdrl", headers), List("movi", movie), Chunk("idx1", index)}));
}

// Big-endian values and boxes of a QuickTime movie.
void PutBe(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Box(const char* type, const Bytes& body) {
  Bytes out;
  PutBe(out, 8 + body.size(), 4);
  PutFourCc(out, type);
  return Join({out, body});
}

// Fields of 4 bytes each, big-endian.
Bytes Fields(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (const std::uint32_t v : values) PutBe(out, v, 4);
  return out;
}

// The identity matrix of the movie and track headers.
Bytes Matrix() { return Fields({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}); }

// A QuickTime movie of one Motion JPEG track: `frames` pictures at `rate` frames a second,
// 32 x 24, whose headers (the movie's, the track's and its media's) claim `claimedSeconds`.
Bytes MjpegMov(int frames, std::uint32_t rate, std::uint32_t claimedSeconds) {
  const std::vector<Bytes> pictures = Pictures(frames);
  const auto count = static_cast<std::uint32_t>(frames);
  Bytes samples;
  Bytes sizes = Fields({0, 0, count});  // version and flags, one size each, the count
  for (const Bytes& picture : pictures) {
    samples = Join({samples, picture});
    PutBe(sizes, picture.size(), 4);
  }
  const Bytes fileType = Box("ftyp", Fields({0x71742020 /* "qt  " */, 0, 0x71742020}));
  const Bytes data = Box("mdat", samples);
  const auto dataAt = static_cast<std::uint32_t>(fileType.size() + 8);

  // 6 reserved bytes and data reference 1; versions, vendor and qualities; 32 x 24 at 72
  // dots an inch; one frame a sample, no compressor's name, 24 bits, no colour table.
  const Bytes entry =
      Join({Fields({0, 1}), Fields({0, 0, 0, 0}), Bytes{0, 32, 0, 24},
            Fields({72 << 16, 72 << 16, 0}), Bytes{0, 1}, Bytes(32, 0), Bytes{0, 24, 0xFF, 0xFF}});
  const Bytes sampleTable = Box(
      "stbl", Join({Box("stsd", Join({Fields({0, 1}), Box("jpeg", entry)})),
                    Box("stts", Fields({0, 1, count, 1})), Box("stsc", Fields({0, 1, 1, count, 1})),
                    Box("stsz", sizes), Box("stco", Fields({0, 1, dataAt}))}));
  const Bytes media = Box(
      "mdia",
      Join({Box("mdhd",
                Join({Fields({0, 0, 0, rate, claimedSeconds * rate}), Bytes{0x55, 0xC4, 0, 0}})),
            Box("hdlr", Join({Fields({0, 0x6D686C72 /* mhlr */, 0x76696465 /* vide */, 0, 0, 0}),
                              Bytes{0}})),
            Box("minf",
                Join({Box("vmhd", Join({Fields({1}), Bytes(8, 0)})),
                      Box("dinf", Box("dref", Join({Fields({0, 1}), Box("url ", Fields({1}))}))),
                      sampleTable}))}));
  // The movie's and the track's times in milliseconds.
  const std::uint32_t claimed = claimedSeconds * 1000;
  const Bytes movieHeader =
      Box("mvhd", Join({Fields({0, 0, 0, 1000, claimed, 0x10000}), Bytes{1, 0}, Bytes(10, 0),
                        Matrix(), Bytes(24, 0), Fields({2})}));
  const Bytes trackHeader = Box("tkhd", Join({Fields({7, 0, 0, 1, 0, claimed, 0, 0, 0, 0}),
                                              Matrix(), Fields({32 << 16, 24 << 16})}));
  const Bytes movie = Box("moov", Join({movieHeader, Box("trak", Join({trackHeader, media}))}));
  return Join({fileType, data, movie});
}

// Test movies, written in a folder of the test's and removed with it.
class Movies {
 public:
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  testing::TempDir dir_;
};

struct MovieRun {
  Loop loop;
  ParentWindow parent;
  Win32MoviePlayer player;
  std::vector<std::pair<std::string, std::int32_t>> commands;  // with the frame at arrival

  // `origin`: where the show window's coordinates start in its client area.
  explicit MovieRun(POINT origin = {0, 0})
      : player(parent.Handle(), loop.Poster(), [origin] { return origin; }) {
    player.OnCommand = [this](const std::string& command, const std::string&) {
      commands.emplace_back(command, player.CurrentFrame());
    };
  }
  bool Ready() {
    return loop.PumpUntil([&] { return player.TotalFrames() > 1; }, 20s);
  }
  bool Ended() {
    return loop.PumpUntil([&] { return player.CurrentFrame() >= player.TotalFrames(); }, 20s);
  }
};

// The player's area in the show window, and a point inside it and two outside.
constexpr surface::Rect kBounds{20, 10, 120, 90};
constexpr POINT kInside{70, 50};
constexpr POINT kOutside[] = {{10, 5}, {150, 120}};

TEST(Win32MoviePlayer, MoviesCountTheirFramesAndEndAtTheTotal) {
  Movies movies;
  struct Case {
    const char* name;
    std::filesystem::path file;
  };
  const std::vector<Case> cases = {
      {"SWF of JPEG pictures", movies.Write("pictures.swf", PictureSwf(10, 10))},
      {"SWF whose header counts no frames",
       movies.Write("uncounted.swf", PictureSwf(10, 10, {}, false))},
      {"Motion JPEG AVI", movies.Write("pictures.avi", MjpegAvi(10, 10))},
      // The sound plays beside the pictures and changes nothing of them.
      {"AVI with sound as long as its pictures",
       movies.Write("sound.avi", MjpegAvi(10, 10, Sound{1.0}))},
      {"AVI with 48 kHz sound shorter than its pictures",
       movies.Write("short.avi", MjpegAvi(10, 10, Sound{0.4, 48000}))},
      {"AVI with sound in a format nothing decodes",
       movies.Write("unknown.avi", MjpegAvi(10, 10, Sound{1.0, 22050, 0x7A7A}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieRun run;
    run.player.SetBounds(kBounds);
    run.player.SetVisible(true);
    run.player.Load(c.file);
    ASSERT_TRUE(run.Ready());
    EXPECT_EQ(run.player.TotalFrames(), 10);
    // Loaded, not yet playing: at its first frame, which is on screen.
    EXPECT_TRUE(run.loop.PumpUntil(
        [] { return Near(ScreenColour(kInside.x, kInside.y), RGB(255, 0, 0)); }, 5s))
        << std::hex << ScreenColour(kInside.x, kInside.y);
    run.loop.PumpFor(300ms);
    EXPECT_EQ(run.player.CurrentFrame(), 0);

    const auto start = std::chrono::steady_clock::now();
    run.player.Play();
    std::int32_t last = 0;
    bool middle = false;
    ASSERT_TRUE(run.loop.PumpUntil(
        [&] {
          const std::int32_t frame = run.player.CurrentFrame();
          EXPECT_GE(frame, last) << "frames only go forward";
          last = frame;
          middle = middle || (frame > 0 && frame < 10);
          return frame >= run.player.TotalFrames();
        },
        20s));
    EXPECT_TRUE(middle);
    // Played, not skipped: ten frames at ten a second take a second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_TRUE(Near(ScreenColour(kInside.x, kInside.y), RGB(0, 0, 255)))
        << "the last picture stays";
    EXPECT_THROW(run.player.Play(), std::runtime_error);
  }
}

// A movie ends at the end of its stream, however long its file claims to be: the claim only
// bounds it.
TEST(Win32MoviePlayer, AMovieEndsAtItsStreamsEndWhateverLengthItClaims) {
  Movies movies;
  struct Case {
    const char* name;
    std::filesystem::path file;
    double seconds;  // the stream's length
  };
  const std::vector<Case> cases = {
      // 65535 frames at 10 a second: almost two hours.
      {"SWF whose header counts more frames than its timeline shows",
       movies.Write("long.swf",
                    testing::swf::Swf(testing::swf::PictureMovie(Pictures(10)), true, 10, 65535)),
       1.0},
      // A million seconds: eleven and a half days.
      {"QuickTime movie whose headers claim more time than its track holds",
       movies.Write("long.mp4", MjpegMov(10, 10, 1000000)), 1.0},
      {"SWF whose timeline shows more frames than its header counts",
       movies.Write("short.swf",
                    testing::swf::Swf(testing::swf::PictureMovie(Pictures(10)), true, 10, 5)),
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieRun run;
    run.player.Load(c.file);
    ASSERT_TRUE(run.Ready());
    const auto start = std::chrono::steady_clock::now();
    run.player.Play();
    EXPECT_TRUE(run.Ended()) << "still at frame " << run.player.CurrentFrame() << " of "
                             << run.player.TotalFrames();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took.count(), c.seconds - 0.1) << "played, not skipped";
  }
}

// Any number of seconds converts to a wait between none and the longest, rounded up.
TEST(Win32MoviePlayer, ClampedDurationBoundsEveryLength) {
  using std::chrono::nanoseconds;
  constexpr std::chrono::steady_clock::duration kLongest = 1min;
  struct Case {
    const char* name;
    double seconds;
    std::chrono::steady_clock::duration expected;
  };
  const Case cases[] = {
      {"a second and a half", 1.5, 1500ms},
      {"a part of a tick, rounded up", 1e-12, std::chrono::steady_clock::duration(1)},
      {"none", 0, nanoseconds(0)},
      {"negative", -3, nanoseconds(0)},
      {"not a number", std::nan(""), nanoseconds(0)},
      {"an hour", 3600, kLongest},
      {"past what nanoseconds hold (300 years)", 300 * 365.25 * 86400, kLongest},
      {"the largest double", std::numeric_limits<double>::max(), kLongest},
      {"infinity", std::numeric_limits<double>::infinity(), kLongest},
      {"minus infinity", -std::numeric_limits<double>::infinity(), nanoseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClampedDuration(c.seconds, kLongest), c.expected);
  }
}

// Each command is sent once, when playback passes its frame; a quit stops the movie where it
// is; the commands after the last frame come at its end.
TEST(Win32MoviePlayer, CommandsAreSentOnceAtTheirFrames) {
  Movies movies;
  MovieRun run;
  run.player.OnCommand = [&](const std::string& command, const std::string&) {
    run.commands.emplace_back(command, run.player.CurrentFrame());
    if (command == "quit") run.player.StopPlay();  // as the show does
  };
  run.player.Load(movies.Write("quit.swf", PictureSwf(10, 10, {{4, "quit"}, {10, "done"}})));
  run.player.Play();  // asked for while it loads
  ASSERT_TRUE(run.loop.PumpUntil([&] { return !run.commands.empty(); }, 20s));
  EXPECT_EQ(run.commands[0].first, "quit");
  EXPECT_GE(run.commands[0].second, 4);
  const std::int32_t stoppedAt = run.player.CurrentFrame();
  EXPECT_LT(stoppedAt, 10);
  run.loop.PumpFor(700ms);
  EXPECT_EQ(run.player.CurrentFrame(), stoppedAt) << "stopped where it was";
  EXPECT_EQ(run.commands.size(), 1u);

  run.player.Play();  // goes on from there
  ASSERT_TRUE(run.Ended());
  run.loop.PumpFor(300ms);
  ASSERT_EQ(run.commands.size(), 2u);
  EXPECT_EQ(run.commands[1].first, "done");
  EXPECT_EQ(run.commands[1].second, 10);
}

TEST(Win32MoviePlayer, WhatCannotBePlayedCountsAsEnded) {
  Movies movies;
  using testing::swf::PlaceObject;
  using testing::swf::ShowFrame;
  const Bytes vector = testing::swf::Swf(Join({testing::swf::SolidShape(1), PlaceObject(1, 1),
                                               ShowFrame(), ShowFrame(), testing::swf::End()}),
                                         false, 12, 2);
  struct Case {
    const char* name;
    std::filesystem::path file;
  };
  const std::vector<Case> cases = {
      {"garbage", movies.Write("garbage.avi", Bytes(5000, 0x5A))},
      {"a vector SWF movie", movies.Write("vector.swf", vector)},
      {"a missing file", movies.Write("x", {}).parent_path() / "missing.avi"},
      {"a folder", movies.Write("x", {}).parent_path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieRun run;
    run.player.Load(c.file);
    try {
      run.player.Play();
    } catch (const std::runtime_error&) {
      // Found out at once: the same for the show.
    }
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.player.TotalFrames(), 1);
    EXPECT_THROW(run.player.Play(), std::runtime_error);
    // The player still plays afterwards.
    run.player.Load(movies.Write("after.swf", PictureSwf(3, 30)));
    run.player.Play();
    EXPECT_TRUE(run.Ended());
    EXPECT_EQ(run.player.TotalFrames(), 3);
  }
}

TEST(Win32MoviePlayer, StopThenLoadStartsAfresh) {
  Movies movies;
  MovieRun run;
  run.player.Load(movies.Write("first.swf", PictureSwf(20, 10, {{8, "late"}})));
  run.player.Play();
  ASSERT_TRUE(run.loop.PumpUntil([&] { return run.player.CurrentFrame() >= 3; }, 20s));
  run.player.Stop();
  EXPECT_GE(run.player.CurrentFrame(), run.player.TotalFrames()) << "nothing plays";

  run.player.Load(movies.Write("second.avi", MjpegAvi(5, 10)));
  EXPECT_EQ(run.player.CurrentFrame(), 0);
  EXPECT_EQ(run.player.TotalFrames(), 1) << "loading";
  ASSERT_TRUE(run.Ready());
  EXPECT_EQ(run.player.TotalFrames(), 5);
  EXPECT_EQ(run.player.CurrentFrame(), 0);
  run.loop.PumpFor(800ms);  // past the first movie's command
  EXPECT_TRUE(run.commands.empty());
  EXPECT_EQ(run.player.CurrentFrame(), 0) << "not asked to play";
}

// The pictures fill the player's bounds and nothing else, placed from the origin the show
// window gives (or its client area's); hidden, the player shows the show window.
TEST(Win32MoviePlayer, PicturesCoverTheBoundsWhileVisible) {
  Movies movies;
  const std::filesystem::path file = movies.Write("colours.swf", PictureSwf(3, 2));
  for (const POINT origin : {POINT{0, 0}, POINT{30, 20}}) {
    SCOPED_TRACE(::testing::Message() << "origin " << origin.x << ", " << origin.y);
    MovieRun run(origin);
    const auto colourAt = [&](int x, int y) { return ScreenColour(origin.x + x, origin.y + y); };
    EXPECT_FALSE(run.player.Visible());
    run.player.SetBounds(kBounds);
    run.player.Load(file);
    ASSERT_TRUE(run.Ready());
    run.loop.PumpFor(300ms);
    EXPECT_TRUE(Near(colourAt(kInside.x, kInside.y), kBackground)) << "hidden at first";

    run.player.SetVisible(true);
    EXPECT_TRUE(run.player.Visible());
    run.player.Play();
    struct Probe {
      POINT at;
      COLORREF colour;
    };
    const std::vector<Probe> probes = {
        {{kBounds.left, kBounds.top}, RGB(0, 255, 0)},
        {{kBounds.right - 1, kBounds.bottom - 1}, RGB(0, 255, 0)},
        {kOutside[0], kBackground},
        {kOutside[1], kBackground},
        {{kBounds.left - 1, kBounds.top}, kBackground},
        {{kBounds.right, kBounds.bottom - 1}, kBackground},
    };
    EXPECT_TRUE(run.loop.PumpUntil(
        [&] {
          for (const Probe& probe : probes) {
            if (!Near(colourAt(probe.at.x, probe.at.y), probe.colour)) return false;
          }
          return true;
        },
        5s))
        << "the second picture, green, over the bounds only";

    run.player.SetVisible(false);
    EXPECT_FALSE(run.player.Visible());
    EXPECT_TRUE(
        run.loop.PumpUntil([&] { return Near(colourAt(kInside.x, kInside.y), kBackground); }, 5s));
  }
}

// The show window gets the pointer's messages over the movie, as over the rest of it.
TEST(Win32MoviePlayer, InputOverTheMovieGoesToTheShowWindow) {
  Movies movies;
  MovieRun run;
  run.player.SetBounds(kBounds);
  run.player.SetVisible(true);
  run.player.Load(movies.Write("input.swf", PictureSwf(2, 1)));
  ASSERT_TRUE(run.Ready());
  run.loop.PumpFor(200ms);
  const POINT inside{kParentAt.x + kInside.x, kParentAt.y + kInside.y};
  EXPECT_EQ(WindowFromPoint(inside), run.parent.Handle());

  SetCursorPos(inside.x - 5, inside.y - 5);
  run.loop.PumpFor(200ms);
  ParentWindow::mouseMessages = 0;
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dx = inputs[1].mi.dx = inside.x * 65535 / GetSystemMetrics(SM_CXSCREEN);
  inputs[0].mi.dy = inputs[1].mi.dy = inside.y * 65535 / GetSystemMetrics(SM_CYSCREEN);
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  ASSERT_EQ(SendInput(1, &inputs[0], sizeof(INPUT)), 1u);
  EXPECT_TRUE(run.loop.PumpUntil([] { return ParentWindow::mouseMessages > 0; }, 5s));
}

int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// The kernel handles this process holds, from the system's table of every process's handles
// (Wine keeps no count for GetProcessHandleCount); -1 when it cannot be read.
long HandleCount() {
  struct Entry {
    ULONG process;
    UCHAR type;
    UCHAR flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
  };
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  constexpr ULONG kSystemHandleInformation = 16;
  std::vector<std::uint8_t> table(1 << 16);
  for (int attempt = 0; query != nullptr && attempt < 8; ++attempt) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed);
    if (status == 0) {
      const ULONG entries = *reinterpret_cast<const ULONG*>(table.data());
      const auto* entry = reinterpret_cast<const Entry*>(table.data() + sizeof(ULONG_PTR));
      long count = 0;
      for (ULONG i = 0; i < entries; ++i) count += entry[i].process == GetCurrentProcessId();
      return count;
    }
    table.resize(std::max<std::size_t>(table.size() * 2, needed + 4096));
  }
  return -1;
}

// What the process holds. Only Windows counts GDI and USER objects (Wine gives 0 for both).
struct Resources {
  int threads = ThreadCount();
  long handles = HandleCount();
  DWORD gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  DWORD userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);

  // No more than a few over `base`, each.
  bool Within(const Resources& base) const {
    return threads <= base.threads + 2 && handles <= base.handles + 8 &&
           gdiObjects <= base.gdiObjects + 2 && userObjects <= base.userObjects + 2;
  }
  friend std::ostream& operator<<(std::ostream& out, const Resources& r) {
    return out << r.threads << " threads, " << r.handles << " handles, " << r.gdiObjects
               << " GDI and " << r.userObjects << " USER objects";
  }
};

// The fewest the process holds while the loop runs for some seconds: the system's thread pool
// lets an idle thread go only after a while.
Resources Fewest(Loop& loop) {
  Resources fewest;
  for (int round = 0; round < 30; ++round) {
    loop.PumpFor(200ms);
    const Resources now;
    fewest.threads = std::min(fewest.threads, now.threads);
    fewest.handles = std::min(fewest.handles, now.handles);
    fewest.gdiObjects = std::min(fewest.gdiObjects, now.gdiObjects);
    fewest.userObjects = std::min(fewest.userObjects, now.userObjects);
  }
  return fewest;
}

// Loads stopped at once, while they open, and after they play: each worker and each sound
// ends with its movie, and nothing is left over.
TEST(Win32MoviePlayer, ManyLoadsLeaveNoThreadsHandlesOrGdiObjectsBehind) {
  Movies movies;
  const std::filesystem::path swf = movies.Write("cycle.swf", PictureSwf(4, 25));
  const std::filesystem::path avi = movies.Write("cycle.avi", MjpegAvi(4, 25, Sound{0.16}));
  MovieRun run;
  run.player.SetBounds(kBounds);
  run.player.SetVisible(true);
  auto cycle = [&](int round) {
    run.player.Load(round % 5 == 0 ? avi : swf);
    run.player.Play();
    if (round % 2 == 0) run.loop.PumpUntil([&] { return run.player.CurrentFrame() >= 1; }, 20s);
    run.player.Stop();
  };
  for (int round = 0; round < 10; ++round) cycle(round);  // what the system keeps once
  const Resources before = Fewest(run.loop);
  ASSERT_GT(before.threads, 0);
  ASSERT_GT(before.handles, 0);
  for (int round = 0; round < 100; ++round) cycle(round);
  Resources after;
  EXPECT_TRUE(run.loop.PumpUntil(
      [&] {
        after = Resources();
        return after.Within(before);
      },
      20s))
      << "before: " << before << "; after: " << after;
}

// However a movie stops while its sound plays, the player returns without waiting for the
// sound, which has half a minute left, and the movie's threads end with it.
TEST(Win32MoviePlayer, AMovieStopsWithItsSoundPlaying) {
  Movies movies;
  const std::filesystem::path file = movies.Write("long.avi", MjpegAvi(300, 10, Sound{30}));
  const std::filesystem::path other = movies.Write("other.swf", PictureSwf(3, 10));
  struct Way {
    const char* name;
    std::function<void(std::optional<MovieRun>&)> stop;
  };
  const std::vector<Way> ways = {
      {"Stop", [](std::optional<MovieRun>& run) { run->player.Stop(); }},
      {"the next Load", [&](std::optional<MovieRun>& run) { run->player.Load(other); }},
      {"StopPlay, as a movie that quits",
       [](std::optional<MovieRun>& run) {
         run->player.StopPlay();
         const std::int32_t at = run->player.CurrentFrame();
         run->loop.PumpFor(500ms);
         EXPECT_EQ(run->player.CurrentFrame(), at) << "stopped where it was";
         run.reset();
       }},
      {"the player's end", [](std::optional<MovieRun>& run) { run.reset(); }},
  };
  // What the system keeps once it has played a sound.
  std::optional<MovieRun> run(std::in_place);
  run->player.Load(file);
  run->player.Play();
  ASSERT_TRUE(run->loop.PumpUntil([&] { return run->player.CurrentFrame() >= 3; }, 20s));
  run->player.Stop();
  const Resources before = Fewest(run->loop);
  run.reset();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    run.emplace();
    run->player.Load(file);
    run->player.Play();
    ASSERT_TRUE(run->loop.PumpUntil([&] { return run->player.CurrentFrame() >= 3; }, 20s));
    const auto start = std::chrono::steady_clock::now();
    way.stop(run);
    // Well short of the sound's end: a player that waited for it would take far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    Loop loop;  // the run's own may have gone with it
    Resources after;
    EXPECT_TRUE(loop.PumpUntil(
        [&] {
          after = Resources();
          return after.Within(before);
        },
        20s))
        << "before: " << before << "; after: " << after;
    run.reset();
  }
}

}  // namespace
}  // namespace lanternslide::platform::win32
