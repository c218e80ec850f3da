#include "platform/win32/wave_output.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace lanternslide::platform::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// Each buffer holds this much sound: four of them keep the device fed across a worker's
// decoding and the system's scheduling, and a Stop drops them all at once.
constexpr int kBufferMilliseconds = 100;
// A device that returns no buffer for this long while it holds some has stopped playing.
constexpr auto kStallTimeout = std::chrono::seconds(5);
// The longest single wait: the flags of the buffers are looked at again after it, should a
// device's signal go astray.
constexpr DWORD kPollMilliseconds = 50;

// KSDATAFORMAT_SUBTYPE_PCM, written out: the headers define it only where a library of GUIDs
// is linked.
constexpr GUID kSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The usual speakers of 3 to 8 channels: 3.0, quad, 5.0, 5.1, 6.1 and 7.1.
DWORD DefaultChannelMask(int channels) {
  switch (channels) {
    case 3:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER;
    case 4:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 5:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_BACK_LEFT |
             SPEAKER_BACK_RIGHT;
    case 6:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
             SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 7:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
             SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_CENTER | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
    default:
      return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
             SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT | SPEAKER_SIDE_LEFT |
             SPEAKER_SIDE_RIGHT;
  }
}

std::runtime_error DeviceError(const char* what, MMRESULT code) {
  return std::runtime_error(std::string(what) + " (" + std::to_string(code) + ")");
}

// The device writes a buffer's flags from its own thread.
DWORD FlagsOf(const WAVEHDR& header) { return static_cast<const volatile DWORD&>(header.dwFlags); }

}  // namespace

WaveOutput::WaveOutput(int channels, int rate, HANDLE stop, DWORD channelMask)
    : channels_(channels),
      rate_(rate),
      frameBytes_(static_cast<std::size_t>(channels) * 2),
      stop_(stop) {
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 768000) {
    throw std::runtime_error("the sound has a format no output takes");
  }
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_PCM;
  format.Format.nChannels = static_cast<WORD>(channels);
  format.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.Format.wBitsPerSample = 16;
  format.Format.nBlockAlign = static_cast<WORD>(frameBytes_);
  format.Format.nAvgBytesPerSec = static_cast<DWORD>(rate) * format.Format.nBlockAlign;
  if (channels > 2) {
    // More than two channels need the speakers named.
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.cbSize = static_cast<WORD>(sizeof format - sizeof format.Format);
    format.Samples.wValidBitsPerSample = 16;
    format.dwChannelMask = channelMask != 0 ? channelMask : DefaultChannelMask(channels);
    format.SubFormat = kSubtypePcm;
  }
  // Auto-reset: one signal a returned buffer, taken by one wait.
  done_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!done_) throw std::runtime_error("cannot make an event");
  HWAVEOUT device = nullptr;
  const MMRESULT opened = waveOutOpen(&device, WAVE_MAPPER, &format.Format,
                                      reinterpret_cast<DWORD_PTR>(done_.get()), 0, CALLBACK_EVENT);
  if (opened != MMSYSERR_NOERROR) throw DeviceError("cannot open the sound output", opened);
  device_.reset(device);
  const std::size_t bytes =
      std::max<std::size_t>(1, static_cast<std::size_t>(rate) * kBufferMilliseconds / 1000) *
      frameBytes_;
  for (Buffer& buffer : buffers_) buffer.data.resize(bytes);
}

WaveOutput::~WaveOutput() { Stop(); }

bool WaveOutput::Stopped() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

bool WaveOutput::TryReclaim(Buffer& buffer) {
  if (!buffer.queued) return true;
  if ((FlagsOf(buffer.header) & WHDR_DONE) == 0) return false;
  if (waveOutUnprepareHeader(device_.get(), &buffer.header, sizeof buffer.header) ==
      WAVERR_STILLPLAYING) {
    return false;
  }
  buffer.queued = false;
  progress_ = Clock::now();
  return true;
}

bool WaveOutput::Reclaim(Buffer& buffer) {
  const HANDLE events[] = {stop_, done_.get()};
  while (!TryReclaim(buffer)) {
    if (Clock::now() - progress_ > kStallTimeout) {
      throw std::runtime_error("the sound output stopped playing");
    }
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kPollMilliseconds);
    if (woke == WAIT_OBJECT_0) return false;
    if (woke == WAIT_FAILED) throw std::runtime_error("cannot wait for the sound output");
  }
  return true;
}

void WaveOutput::Submit() {
  Buffer& buffer = buffers_[next_];
  buffer.header = WAVEHDR{};
  buffer.header.lpData = buffer.data.data();
  buffer.header.dwBufferLength = static_cast<DWORD>(fill_);
  MMRESULT result = waveOutPrepareHeader(device_.get(), &buffer.header, sizeof buffer.header);
  if (result == MMSYSERR_NOERROR) {
    result = waveOutWrite(device_.get(), &buffer.header, sizeof buffer.header);
    if (result != MMSYSERR_NOERROR) {
      waveOutUnprepareHeader(device_.get(), &buffer.header, sizeof buffer.header);
    }
  }
  if (result != MMSYSERR_NOERROR) throw DeviceError("the sound output takes no samples", result);
  buffer.queued = true;
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  progress_ = now;
  written_ += fill_ / frameBytes_;
  fill_ = 0;
  next_ = (next_ + 1) % kBuffers;
}

bool WaveOutput::Write(std::span<const std::uint8_t> bytes) {
  if (Stopped()) return false;
  while (!bytes.empty()) {
    Buffer& buffer = buffers_[next_];
    if (buffer.queued && !Reclaim(buffer)) return false;
    const std::size_t n = std::min(bytes.size(), buffer.data.size() - fill_);
    std::memcpy(buffer.data.data() + fill_, bytes.data(), n);
    fill_ += n;
    bytes = bytes.subspan(n);
    if (fill_ == buffer.data.size()) Submit();
  }
  return true;
}

bool WaveOutput::Drain() {
  if (Stopped()) return false;
  // Whole frames only: a caller's stray bytes are no sound.
  fill_ -= fill_ % frameBytes_;
  if (fill_ > 0) Submit();
  // The buffers come back in the order they went.
  for (std::size_t i = 0; i < kBuffers; ++i) {
    if (!Reclaim(buffers_[(next_ + i) % kBuffers])) return false;
  }
  return WaitForRealTime();
}

bool WaveOutput::WaitUntil(Clock::time_point until) const {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return !Stopped();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    const DWORD wait = static_cast<DWORD>(std::min<std::int64_t>(left, 1000));
    if (WaitForSingleObject(stop_, wait) == WAIT_OBJECT_0) return false;
  }
}

bool WaveOutput::WaitForRealTime() {
  if (!started_) return !Stopped();
  const auto lasts = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(written_) / rate_));
  return WaitUntil(start_ + lasts);
}

void WaveOutput::Stop() {
  // Every queued buffer is marked done and returned before waveOutReset returns.
  waveOutReset(device_.get());
  bool held = false;
  for (Buffer& buffer : buffers_) {
    // A device that keeps a buffer a moment after the reset is given a little time.
    for (int tries = 0; !TryReclaim(buffer) && tries < 20; ++tries) Sleep(10);
    held = held || buffer.queued;
  }
  if (held) {
    // A device that still holds memory it was given keeps it: the buffers are left to it
    // rather than freed under it.
    static std::mutex mutex;
    static std::vector<std::vector<char>>* kept = new std::vector<std::vector<char>>();
    std::lock_guard lock(mutex);
    for (Buffer& buffer : buffers_) {
      if (buffer.queued) {
        kept->push_back(std::move(buffer.data));
        buffer.data.assign(kept->back().size(), 0);
        buffer.queued = false;
      }
    }
  }
  next_ = 0;
  fill_ = 0;
  written_ = 0;
  started_ = false;
}

std::uint64_t WaveOutput::PlayedFrames() const {
  if (!started_) return 0;
  // The device counts in 32 bits, which wrap: its count is taken as the largest number of
  // frames, not above those written, that it can stand for.
  MMTIME time{};
  time.wType = TIME_SAMPLES;
  std::uint64_t device = written_;
  if (waveOutGetPosition(device_.get(), &time, sizeof time) == MMSYSERR_NOERROR) {
    if (time.wType == TIME_SAMPLES) {
      device = written_ - ((written_ - time.u.sample) & 0xFFFFFFFFu);
    } else if (time.wType == TIME_BYTES) {
      const std::uint64_t bytes = written_ * frameBytes_;
      device = (bytes - ((bytes - time.u.cb) & 0xFFFFFFFFu)) / frameBytes_;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const auto real = static_cast<std::uint64_t>(std::max(0.0, seconds) * rate_);
  return std::min({device, real, written_});
}

}  // namespace lanternslide::platform::win32
