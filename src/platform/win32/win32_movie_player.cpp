#include "platform/win32/win32_movie_player.h"

#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/swf_bitmap_movie.h"
#include "platform/swf_file.h"
#include "platform/video_frames.h"
#include "platform/win32/media_foundation.h"
#include "platform/win32/wave_output.h"
#include "platform/win32/win32_dib.h"
#include "platform/win32/win32_handle.h"

namespace lanternslide::platform::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// How long a movie may take to load before it counts as one that cannot be played.
constexpr auto kLoadTimeout = std::chrono::seconds(10);
// The frame rate of a movie that names none.
constexpr double kDefaultFrameRate = 25;
// The most pixels a movie's picture may have: twice a 4K frame. Each is held twice at four
// bytes a pixel (the one shown and the next), and a small hostile file can claim any size.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 24;
// Reads in a row that give no frame (gaps a stream reports) after which a movie has ended.
constexpr int kMaxEmptyReads = 1000;
// The longest a worker sleeps before it looks at its clock again.
constexpr auto kLongestWait = std::chrono::minutes(1);
constexpr wchar_t kWindowClass[] = L"LanternslideMovie";

bool IsPictureSize(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPicturePixels && height <= kMaxPicturePixels &&
         width * height <= kMaxPicturePixels;
}

// A decoded picture: rows of 32-bit pixels (blue, green, red, unused), packed, row 0 on top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  // Makes it width x height (its pixels undefined); false, leaving it as it was, when that is
  // no size a movie's picture may have.
  bool Resize(std::int64_t newWidth, std::int64_t newHeight) {
    if (!IsPictureSize(newWidth, newHeight)) return false;
    width = static_cast<int>(newWidth);
    height = static_cast<int>(newHeight);
    pixels.resize(static_cast<std::size_t>(newWidth * newHeight) * 4);
    return true;
  }
  std::size_t Stride() const { return static_cast<std::size_t>(width) * 4; }
};

// What the poll and the commands need to know of a movie.
struct MovieFacts {
  double frameRate = kDefaultFrameRate;
  std::int32_t totalFrames = 1;
  std::vector<SwfCommand> commands;  // in the order of the timeline
};

// The pictures of one movie in the order they show, decoded on the worker.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual const MovieFacts& Facts() const = 0;
  // Decodes the next picture into `picture` and gives the time it shows from, in seconds from
  // the start; nothing at the end of the stream, or past the length the file claims.
  virtual std::optional<double> Next(Picture& picture) = 0;
  // The time the last picture read has shown for as long as it lasts: the movie's end. The
  // stream's own end, never past the length the file claims, which is only a bound: a file
  // may claim any length.
  virtual double EndTime() const = 0;
  // Whether the file's sound, if it has any, plays beside the pictures (decoded from the file
  // by a reader of its own).
  virtual bool HasSound() const = 0;
};

// COM (multithreaded) on the calling thread, for as long as the object lives.
class ComScope {
 public:
  ComScope() : on_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (on_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool on_;
};

// A file read for the SWF readers that gives nothing more once the movie is stopped: a walk
// through a long file ends promptly.
SwfRead StoppableRead(std::ifstream& in, const std::atomic<bool>& stop) {
  return [&in, &stop](std::uint8_t* out, std::size_t n) -> std::size_t {
    if (stop) return 0;
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount());
  };
}

// ---- SWF movies of pictures

// Decodes pictures with the system's imaging component, inside a ComScope.
class PictureDecoder {
 public:
  PictureDecoder() {
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_PPV_ARGS(&factory_)),
          "cannot start the picture decoder");
  }

  // Decodes a picture file into `picture`; false when it is none that can be shown.
  bool Decode(const std::vector<std::uint8_t>& file, Picture& picture) {
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSource> converted;
    UINT width = 0;
    UINT height = 0;
    // A memory stream takes a writable buffer; the decoder only reads from it.
    auto* bytes = const_cast<BYTE*>(file.data());
    if (FAILED(factory_->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(bytes, static_cast<DWORD>(file.size()))) ||
        FAILED(factory_->CreateDecoderFromStream(stream.Get(), nullptr,
                                                 WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        !picture.Resize(width, height) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.Get(), &converted))) {
      return false;
    }
    return SUCCEEDED(converted->CopyPixels(nullptr, static_cast<UINT>(picture.Stride()),
                                           static_cast<UINT>(picture.pixels.size()),
                                           picture.pixels.data()));
  }

 private:
  ComPtr<IWICImagingFactory> factory_;
};

// A SWF movie shown from the JPEG pictures of its timeline, at its header's frame rate and for
// its header's frame count (the timeline's, when the header gives none); a picture that does
// not decode is left out.
class SwfSource final : public FrameSource {
 public:
  SwfSource(const std::filesystem::path& file, SwfFacts swf, const std::atomic<bool>& stop)
      : in_(file, std::ios::binary), pictures_(StoppableRead(in_, stop)) {
    facts_.frameRate = swf.frameRate > 0 ? swf.frameRate : kDefaultFrameRate;
    facts_.totalFrames =
        std::max<std::int32_t>(swf.frameCount > 0 ? swf.frameCount : swf.shownFrames, 1);
    facts_.commands = std::move(swf.commands);
    shownFrames_ = swf.shownFrames;
  }

  const MovieFacts& Facts() const override { return facts_; }
  std::optional<double> Next(Picture& picture) override {
    while (const auto next = pictures_.Next()) {
      if (next->frame >= facts_.totalFrames) break;  // after the movie's end
      if (decoder_.Decode(*next->jpeg, picture)) {
        lastFrame_ = next->frame;
        return next->frame / facts_.frameRate;
      }
    }
    return std::nullopt;
  }
  // The timeline ends with its last ShowFrame tag (a picture may be held over several frames),
  // within the header's count.
  double EndTime() const override {
    const std::int32_t frames =
        std::min(facts_.totalFrames, std::max(shownFrames_, lastFrame_ + 1));
    return frames / facts_.frameRate;
  }
  // A SWF movie's sound is MP3 in stream tags of its timeline, which nothing here decodes: it
  // plays silently.
  bool HasSound() const override { return false; }

 private:
  ComScope com_;
  PictureDecoder decoder_;
  MovieFacts facts_;
  std::int32_t shownFrames_ = 0;  // the frames of the timeline
  std::int32_t lastFrame_ = 0;    // the frame of the last picture read
  std::ifstream in_;
  SwfPictureReader pictures_;
};

// ---- Video files through Media Foundation

// The formats asked of the Source Reader, in the order tried: RGB where the system converts
// to it (Windows does; Wine offers only the YUV formats), then what decoders commonly give.
struct OutputFormat {
  const GUID* subtype;
  PixelLayout layout;
};
const OutputFormat kOutputFormats[] = {
    {&MFVideoFormat_RGB32, PixelLayout::kBgrx}, {&MFVideoFormat_NV12, PixelLayout::kNv12},
    {&MFVideoFormat_YUY2, PixelLayout::kYuy2},  {&MFVideoFormat_I420, PixelLayout::kI420},
    {&MFVideoFormat_IYUV, PixelLayout::kI420},
};
// Set once the system has refused to convert a movie to RGB: it has no converter for it
// (Wine), and each try costs a search for one (under Wine, one that leaks registry keys).
std::atomic<bool> rgbRefused{false};

std::int32_t FramesIn(double seconds, double rate) {
  // Counted in floating point and bounded before it becomes an integer: a container may claim
  // any duration and rate.
  double total = seconds > 0 ? std::ceil(seconds * rate - 1e-6) : 1;
  if (!(total >= 1)) total = 1;  // also NaN
  return static_cast<std::int32_t>(std::min<double>(total, INT32_MAX));
}

// The video frames of a media file, converted from the first format of kOutputFormats that
// the Source Reader gives, at the container's frame rate, to the end of the video stream or
// the container's duration, whichever comes first.
class MediaSource final : public FrameSource {
 public:
  explicit MediaSource(const std::filesystem::path& file)
      : reader_(OpenSourceReader(scope_, file, true)) {
    Check(reader_->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE),
          "cannot select the movie's streams");
    Check(reader_->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, TRUE),
          "the movie has no video");
    ChooseOutput();
    duration_ = static_cast<double>(SourceDuration(*reader_.Get())) / 1e7;
    facts_.totalFrames = FramesIn(duration_, facts_.frameRate);
  }

  const MovieFacts& Facts() const override { return facts_; }

  std::optional<double> Next(Picture& picture) override {
    for (int empty = 0; empty < kMaxEmptyReads; ++empty) {
      DWORD flags = 0;
      LONGLONG time = 0;
      ComPtr<IMFSample> sample;
      // Only the video stream is selected: the sound has a reader and a thread of its own,
      // so that a sound output that waits never holds back a picture.
      Check(reader_->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &time,
                                &sample),
            "cannot read the movie");
      if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) return std::nullopt;
      if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0) Describe();
      if (!sample) continue;  // a gap in the stream
      Convert(*sample.Get(), picture);
      // Timed from the first frame, which shows as soon as the movie is ready: encoders may
      // start a stream's times later than 0 (past the frames a decoder holds back).
      const double seconds = static_cast<double>(time) / 1e7;
      if (!first_) first_ = seconds;
      const double shown = std::max(0.0, seconds - *first_);
      // A movie never plays past the duration its container gives (when it gives one).
      if (duration_ > 0 && shown >= duration_) return std::nullopt;
      last_ = shown;
      return last_;
    }
    return std::nullopt;
  }

  double EndTime() const override {
    const double end = last_ + 1 / facts_.frameRate;
    return duration_ > 0 ? std::min(end, duration_) : end;
  }
  bool HasSound() const override { return true; }

 private:
  void ChooseOutput() {
    for (const OutputFormat& output : kOutputFormats) {
      const bool rgb = output.layout == PixelLayout::kBgrx;
      if (rgb && rgbRefused) continue;
      ComPtr<IMFMediaType> type;
      Check(scope_.Api().CreateMediaType(&type), "cannot make a media type");
      Check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), "cannot make a media type");
      Check(type->SetGUID(MF_MT_SUBTYPE, *output.subtype), "cannot make a media type");
      if (SUCCEEDED(reader_->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr,
                                                 type.Get()))) {
        frame_.layout = output.layout;
        Describe();
        return;
      }
      if (rgb) rgbRefused = true;
    }
    throw std::runtime_error("the movie's video cannot be converted");
  }

  // Reads the layout of the frames to come from the reader's current output type.
  void Describe() {
    ComPtr<IMFMediaType> type;
    Check(reader_->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &type),
          "cannot read the movie's format");
    UINT32 width = 0;
    UINT32 height = 0;
    Check(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height),
          "the movie has no frame size");
    if (!IsPictureSize(width, height)) throw std::runtime_error("the movie's frames are too large");
    frame_.width = static_cast<int>(width);
    frame_.height = static_cast<int>(height);
    frame_.planeRows = height;
    // Decoders pad frames to whole blocks (1080 rows decoded as 1088): the picture is the
    // area the type says to show, when it starts at the top left.
    MFVideoArea area{};
    if (SUCCEEDED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area),
                                sizeof area, nullptr)) &&
        area.OffsetX.value == 0 && area.OffsetY.value == 0 && area.Area.cx > 0 &&
        area.Area.cy > 0 && static_cast<UINT32>(area.Area.cx) <= width &&
        static_cast<UINT32>(area.Area.cy) <= height) {
      frame_.width = area.Area.cx;
      frame_.height = area.Area.cy;
    }
    // The stride of the buffer as a whole (contiguous); negative for bottom-up RGB.
    UINT32 stride = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) {
      const std::int64_t signedStride = static_cast<INT32>(stride);
      frame_.bottomUp = signedStride < 0 && frame_.layout == PixelLayout::kBgrx;
      frame_.stride = static_cast<std::size_t>(signedStride < 0 ? -signedStride : signedStride);
    } else {
      frame_.stride = MinimumStride(frame_.layout, static_cast<int>(width)).value_or(0);
    }
    const UINT32 matrix = MFGetAttributeUINT32(type.Get(), MF_MT_YUV_MATRIX, 0);
    matrix_ = matrix == MFVideoTransferMatrix_BT709   ? YuvMatrix::kBt709
              : matrix == MFVideoTransferMatrix_BT601 ? YuvMatrix::kBt601
                                                      : DefaultYuvMatrix(frame_.height);
    UINT32 numerator = 0;
    UINT32 denominator = 0;
    if (SUCCEEDED(MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &numerator, &denominator)) &&
        numerator > 0 && denominator > 0) {
      facts_.frameRate = static_cast<double>(numerator) / denominator;
    }
  }

  void Convert(IMFSample& sample, Picture& picture) {
    ComPtr<IMFMediaBuffer> buffer;
    Check(sample.ConvertToContiguousBuffer(&buffer), "cannot read a frame");
    BYTE* data = nullptr;
    DWORD length = 0;
    Check(buffer->Lock(&data, nullptr, &length), "cannot read a frame");
    VideoFrame frame = frame_;
    frame.bytes = std::span<const std::uint8_t>(data, length);
    const bool converted = picture.Resize(frame.width, frame.height) &&
                           ConvertToBgrx(frame, matrix_, picture.pixels, picture.Stride());
    buffer->Unlock();
    if (!converted) throw std::runtime_error("a frame of the movie does not fit its buffer");
  }

  MediaFoundationScope scope_;
  ComPtr<IMFSourceReader> reader_;
  MovieFacts facts_;
  VideoFrame frame_;  // all but the bytes
  YuvMatrix matrix_ = YuvMatrix::kBt601;
  double duration_ = 0;
  std::optional<double> first_;  // the time of the first frame
  double last_ = 0;              // the time of the last frame read, from the first
};

// A SWF movie plays from its pictures; anything else is for Media Foundation.
std::unique_ptr<FrameSource> OpenSource(const std::filesystem::path& file,
                                        const std::atomic<bool>& stop) {
  // Only a plain file is opened: anything else (a pipe) could keep the worker waiting.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    throw std::runtime_error("the movie is no file");
  }
  std::ifstream in(file, std::ios::binary);
  if (auto swf = ReadSwf(StoppableRead(in, stop))) {
    return std::make_unique<SwfSource>(file, std::move(*swf), stop);
  }
  return std::make_unique<MediaSource>(file);
}

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) throw std::runtime_error("Cannot register the movie window's class");
}

}  // namespace

Clock::duration ClampedDuration(double seconds, Clock::duration longest) {
  const double most = std::chrono::duration<double>(longest).count();
  // Every comparison with NaN is false: it is taken as 0.
  const double bounded = seconds > 0 ? std::min(seconds, most) : 0.0;
  return std::min(longest,
                  std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(bounded)));
}

// ---- The picture the window shows, handed from the worker

class Win32MoviePlayer::Screen {
 public:
  // Takes `picture` to show, handing back the buffer of the one shown before, and has the
  // window repaint. Any thread.
  void Show(Picture& picture, HWND window) {
    {
      std::lock_guard lock(mutex_);
      std::swap(shown_, picture);
    }
    InvalidateRect(window, nullptr, FALSE);
  }
  void Clear(HWND window) {
    {
      std::lock_guard lock(mutex_);
      shown_ = Picture();
    }
    InvalidateRect(window, nullptr, FALSE);
  }

  // The picture scaled to fill the window; black before the first.
  void Paint(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(window, &client);
    {
      std::lock_guard lock(mutex_);
      if (shown_.width > 0) {
        const BITMAPINFO info = TopDownDib(shown_.width, shown_.height, 32);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, shown_.width, shown_.height,
                      shown_.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
    }
    EndPaint(window, &paint);
  }

 private:
  std::mutex mutex_;
  Picture shown_;
};

// ---- One loaded movie: its worker and its sound's thread, and the clock and state they share
// with the main thread

class Win32MoviePlayer::Movie {
 public:
  Movie(const std::filesystem::path& file, std::shared_ptr<Screen> screen, HWND window,
        std::function<void(const SwfCommand&)> send)
      : screen_(std::move(screen)),
        window_(window),
        send_(std::move(send)),
        loadStarted_(Clock::now()) {
    worker_ = std::thread([this, file] { Run(file); });
  }
  ~Movie() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      Silence();
    }
    worker_.join();
    // Only the worker starts the sound's thread, and it has ended.
    if (sound_.joinable()) sound_.join();
  }
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  void Play() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    CheckLoadTime(now);
    if (state_ == State::kEnded) throw std::runtime_error("no movie to play");
    playAsked_ = true;
    paused_ = false;
    if (state_ == State::kPlaying && !running_) StartClock(now);
  }

  // The sound ends where the movie stops: played on from there, the movie is silent.
  void StopPlay() {
    std::lock_guard lock(mutex_);
    paused_ = true;
    Silence();
    if (!running_) return;
    elapsedBefore_ = Elapsed(Clock::now());
    running_ = false;
    changed_.notify_all();
  }

  std::int32_t CurrentFrame() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    CheckLoadTime(now);
    if (state_ == State::kLoading) return 0;
    if (state_ == State::kEnded) return facts_.totalFrames;
    // Until its end the movie is on one of its frames.
    const double frame = std::floor(Elapsed(now) * facts_.frameRate);
    return static_cast<std::int32_t>(std::clamp<double>(frame, 0, facts_.totalFrames - 1));
  }

  std::int32_t TotalFrames() {
    std::lock_guard lock(mutex_);
    CheckLoadTime(Clock::now());
    return state_ == State::kLoading ? 1 : facts_.totalFrames;
  }

 private:
  enum class State { kLoading, kPlaying, kEnded };

  // The worker: opens the movie, then shows each picture at its time until the end.
  void Run(const std::filesystem::path& file) {
    try {
      const auto source = OpenSource(file, stop_);
      if (source->HasSound()) StartSound(file);
      Picture picture;
      std::optional<double> time = source->Next(picture);
      if (!time) throw std::runtime_error("the movie has no pictures to show");
      if (!Ready(source->Facts())) return;
      while (time) {
        if (!WaitUntil(*time)) return;
        screen_->Show(picture, window_);
        time = source->Next(picture);
      }
      if (WaitUntil(source->EndTime())) End(true);
    } catch (...) {
      // A movie that cannot be opened has ended unplayed; one that fails while it plays has
      // ended there.
      End(false);
    }
  }

  // Starts the sound's thread. A movie whose sound cannot start plays silently.
  void StartSound(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    if (silenced_ || !silence_) return;
    try {
      sound_ = std::thread([this, file] { PlaySound(file); });
    } catch (const std::system_error&) {
      // No thread to spare: no sound.
    }
  }

  // The sound's thread: plays the file's first audio stream from when the movie's clock starts
  // until the sound ends or is silenced. A file without sound, a system without a sound device
  // and a sound that does not decode leave the movie playing as it would, silently.
  //
  // The sound is timed from its first sample as the pictures are from their first frame, and
  // both start together. Its device's clock and the steady clock the pictures keep differ by
  // no more than the tolerance of their crystals, a few milliseconds in a minute: the pictures
  // are not paced by the sound.
  void PlaySound(const std::filesystem::path& file) {
    try {
      const MediaFoundationScope scope;
      SampledSource source(scope, file);
      // Decoded and opened before the clock starts, so that the sound starts with it.
      std::vector<std::uint8_t> samples;
      if (!source.Next(samples)) return;
      source.TakeFormatChange();
      WaveOutput output(source.Channels(), source.Rate(), silence_.get(), source.ChannelMask());
      const std::optional<double> from = WaitForClock();
      if (!from || !SkipTo(*from, source, samples)) return;
      do {
        // One output plays one format: a sound that changes to another ends there.
        if (source.TakeFormatChange() &&
            (source.Channels() != output.Channels() || source.Rate() != output.Rate())) {
          break;
        }
        if (!output.Write(samples)) return;
      } while (source.Next(samples));
      output.Drain();
    } catch (...) {
      // Nothing may leave a thread; the movie plays on without its sound.
    }
  }

  // Waits until the movie's clock runs and gives its time then; nothing when the sound is
  // silenced first.
  std::optional<double> WaitForClock() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return silenced_ || running_; });
    if (silenced_) return std::nullopt;
    return Elapsed(Clock::now());
  }

  // Drops the sound of the first `seconds`, which the clock passed before the sound was ready
  // (its file opened later than the pictures'). False at the end of the sound or once silenced.
  bool SkipTo(double seconds, SampledSource& source, std::vector<std::uint8_t>& samples) const {
    const std::size_t frameBytes = static_cast<std::size_t>(source.Channels()) * 2;
    std::size_t skip = static_cast<std::size_t>(seconds * source.Rate()) * frameBytes;
    while (skip >= samples.size()) {
      skip -= samples.size();
      if (WaitForSingleObject(silence_.get(), 0) == WAIT_OBJECT_0 || !source.Next(samples)) {
        return false;
      }
    }
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(skip));
    return true;
  }

  // The first picture is decoded: the movie counts its frames from now on. False when it was
  // stopped or gave up meanwhile.
  bool Ready(const MovieFacts& facts) {
    std::lock_guard lock(mutex_);
    if (stop_ || state_ != State::kLoading) return false;
    facts_ = facts;
    state_ = State::kPlaying;
    if (playAsked_ && !paused_) StartClock(Clock::now());
    return true;
  }

  // Waits until the movie's clock reaches `seconds`, sending the commands of the frames it
  // passes meanwhile. False when the movie is stopped.
  bool WaitUntil(double seconds) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stop_) return false;
      const auto now = Clock::now();
      const double elapsed = Elapsed(now);
      const auto due = TakeCommands(std::floor(elapsed * facts_.frameRate));
      if (!due.empty()) {
        lock.unlock();
        for (const SwfCommand& command : due) send_(command);
        lock.lock();
        continue;
      }
      if (elapsed >= seconds) return true;
      if (!running_) {
        changed_.wait(lock);
        continue;
      }
      double wake = seconds;
      if (sent_ < facts_.commands.size()) {
        wake = std::min(wake, facts_.commands[sent_].frame / facts_.frameRate);
      }
      changed_.wait_until(lock, now + ClampedDuration(wake - elapsed, kLongestWait));
    }
  }

  // The movie has played to its end (`finished`: the commands left are sent), or failed.
  void End(bool finished) {
    std::vector<SwfCommand> rest;
    {
      std::lock_guard lock(mutex_);
      if (state_ == State::kLoading) facts_.totalFrames = 1;  // counts one frame, ended
      if (finished) rest = TakeCommands(INFINITY);
      state_ = State::kEnded;
      Silence();
    }
    for (const SwfCommand& command : rest) send_(command);
  }

  // ---- With the lock held

  // A load not ready in time counts as a movie that cannot be played; its worker is told to
  // end (and joined with the movie).
  void CheckLoadTime(Clock::time_point now) {
    if (state_ != State::kLoading || now - loadStarted_ < kLoadTimeout) return;
    state_ = State::kEnded;
    facts_.totalFrames = 1;
    stop_ = true;
    Silence();
  }
  double Elapsed(Clock::time_point now) const {
    if (!running_) return elapsedBefore_;
    return elapsedBefore_ + std::chrono::duration<double>(now - started_).count();
  }
  // Ends the sound for good: its thread stops where it is and ends. Wakes every wait.
  void Silence() {
    silenced_ = true;
    if (silence_) SetEvent(silence_.get());
    changed_.notify_all();
  }
  void StartClock(Clock::time_point now) {
    started_ = now;
    running_ = true;
    changed_.notify_all();
  }
  // The commands not yet sent of the frames up to `frame`, marked sent.
  std::vector<SwfCommand> TakeCommands(double frame) {
    std::vector<SwfCommand> due;
    while (sent_ < facts_.commands.size() && facts_.commands[sent_].frame <= frame) {
      due.push_back(facts_.commands[sent_++]);
    }
    return due;
  }

  std::shared_ptr<Screen> screen_;
  HWND window_;
  std::function<void(const SwfCommand&)> send_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};  // also read by the file reads, without the lock
  State state_ = State::kLoading;
  Clock::time_point loadStarted_;
  MovieFacts facts_;
  std::size_t sent_ = 0;  // the commands sent, from the first
  bool playAsked_ = false;
  bool paused_ = false;   // the movie asked to quit
  bool running_ = false;  // the clock runs: ready, asked to play, not paused
  Clock::time_point started_;
  double elapsedBefore_ = 0;  // the clock's time when it last started
  bool silenced_ = false;     // the sound has ended, or is to end
  // Set with silenced_: it ends the sound output's waits. Null when the system could make
  // none: the movie is then silent. Closed with the movie, also when its worker cannot start.
  const UniqueHandle silence_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread sound_;   // started by the worker, with the lock held
  std::thread worker_;  // last: it starts with everything else in place
};

// ---- The player

Win32MoviePlayer::Win32MoviePlayer(HWND parent, LoopPost post, std::function<POINT()> clientOrigin)
    : post_(std::move(post)),
      clientOrigin_(std::move(clientOrigin)),
      screen_(std::make_shared<Screen>()) {
  RegisterWindowClass(&Win32MoviePlayer::Procedure);
  window_ = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0,
                            0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), screen_.get());
  if (window_ == nullptr) throw std::runtime_error("Cannot create the movie window");
}

Win32MoviePlayer::~Win32MoviePlayer() {
  movie_.reset();  // its worker draws into the window
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Win32MoviePlayer::SetBounds(const surface::Rect& bounds) {
  const POINT origin = clientOrigin_ ? clientOrigin_() : POINT{0, 0};
  SetWindowPos(window_, HWND_TOP, bounds.left + origin.x, bounds.top + origin.y,
               std::max(0, bounds.Width()), std::max(0, bounds.Height()), SWP_NOACTIVATE);
}

void Win32MoviePlayer::SetVisible(bool visible) {
  visible_ = visible;
  ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32MoviePlayer::Load(const std::filesystem::path& file) {
  Stop();
  // Commands reach the loop as calls of their own, dropped there when the movie was stopped
  // or the player has gone meanwhile.
  auto send = [this, post = post_, alive = std::weak_ptr<int>(alive_),
               generation = generation_](const SwfCommand& command) {
    post([this, alive, generation, command] {
      if (alive.expired() || generation != generation_) return;
      if (OnCommand) OnCommand(command.command, command.arguments);
    });
  };
  movie_ = std::make_unique<Movie>(file, screen_, window_, std::move(send));
}

void Win32MoviePlayer::Play() {
  if (!movie_) throw std::runtime_error("no movie to play");
  movie_->Play();
}

void Win32MoviePlayer::Stop() {
  ++generation_;
  movie_.reset();
  screen_->Clear(window_);
}

void Win32MoviePlayer::StopPlay() {
  if (movie_) movie_->StopPlay();
}

std::int32_t Win32MoviePlayer::CurrentFrame() { return movie_ ? movie_->CurrentFrame() : 0; }

std::int32_t Win32MoviePlayer::TotalFrames() { return movie_ ? movie_->TotalFrames() : 0; }

LRESULT CALLBACK Win32MoviePlayer::Procedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  // A C++ exception must never cross the system's frames: it would end the process.
  try {
    switch (message) {
      case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
      }
      case WM_NCHITTEST:
        // The pointer's messages go to the show window beneath, which belongs to the same
        // thread: its moves and clicks end a screen saver, over the movie too.
        return HTTRANSPARENT;
      case WM_ERASEBKGND:
        return 1;  // painted in WM_PAINT, without flicker
      case WM_PAINT:
        if (auto* screen = reinterpret_cast<Screen*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
          screen->Paint(window);
          return 0;
        }
        break;
      default:
        break;
    }
  } catch (...) {
    // Nothing drawn this time; the next picture repaints.
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace lanternslide::platform::win32
