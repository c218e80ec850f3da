#pragma once

// A stream of 16-bit PCM samples to the system's sound output (waveOut through the wave
// mapper), for the music player and the movie player's sound. Included only by the backend's
// own sources.

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <mmsystem.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/win32/win32_handle.h"

namespace lanternslide::platform::win32 {

// One open sound output, used from one thread (a player's worker). The caller's `stop` event
// (manual reset) stands beside every wait: while it is set, Write, Drain and WaitForRealTime
// return false at once, and the caller then ends the sound with Stop or by destroying the
// output. No wait is unbounded: a device that stops taking samples for several seconds is
// reported as a failure.
//
// A device may take the samples faster than it plays them (a null device takes them at
// once); Drain and PlayedFrames still keep real time, so a track never ends before its sound
// could have been heard.
class WaveOutput {
 public:
  // Opens the default output for `channels` interleaved channels of 16-bit samples at `rate`
  // frames a second; `channelMask` names the speakers of more than two channels (0: the usual
  // ones for that count). Throws std::runtime_error when the system has no sound device or the
  // device refuses the format.
  WaveOutput(int channels, int rate, HANDLE stop, DWORD channelMask = 0);
  // Stops at once and closes the device.
  ~WaveOutput();
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  std::size_t FrameBytes() const { return frameBytes_; }

  // Queues the samples in `bytes` (whole frames), waiting while every buffer is queued. Returns
  // false when the stop event was set (the rest is not queued). Throws std::runtime_error when
  // the device fails or takes nothing for several seconds.
  bool Write(std::span<const std::uint8_t> bytes);
  // Plays everything written to its end: queues the last partly filled buffer, waits until the
  // device has played every buffer and until the real time the written sound lasts has passed
  // since the first write. Returns false when the stop event was set first; throws as Write.
  bool Drain();
  // Waits, without the device, until the real time the written sound lasts has passed since
  // the first write (for a caller whose device failed after it had written). Returns false
  // when the stop event was set first.
  bool WaitForRealTime();
  // Stops at once (waveOutReset): what is queued is dropped, and the output starts again from
  // nothing with the next write.
  void Stop();

  // The frames written since the output opened (or was last stopped), and those played: as
  // the device reports them, never more than the real time since the first write allows.
  std::uint64_t WrittenFrames() const { return written_; }
  std::uint64_t PlayedFrames() const;

 private:
  static constexpr std::size_t kBuffers = 4;
  struct DeviceCloser {
    void operator()(HWAVEOUT device) const { waveOutClose(device); }
  };
  struct Buffer {
    WAVEHDR header{};
    std::vector<char> data;
    bool queued = false;
  };

  // Submits the buffer being filled.
  void Submit();
  // Takes back `buffer` once the device is done with it; false when the stop event came first.
  bool Reclaim(Buffer& buffer);
  // Unprepares a buffer the device has returned; false while the device still holds it.
  bool TryReclaim(Buffer& buffer);
  // Waits until `until` on the steady clock; false when the stop event came first.
  bool WaitUntil(std::chrono::steady_clock::time_point until) const;
  bool Stopped() const;

  int channels_;
  int rate_;
  std::size_t frameBytes_;
  HANDLE stop_;
  // Set by the device for each buffer it returns; closed after the device, which signals it.
  UniqueHandle done_;
  // Closed with the output, also when its constructor throws after opening it.
  std::unique_ptr<std::remove_pointer_t<HWAVEOUT>, DeviceCloser> device_;
  std::array<Buffer, kBuffers> buffers_;
  std::size_t next_ = 0;  // the buffer being filled
  std::size_t fill_ = 0;  // bytes in it
  std::uint64_t written_ = 0;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;     // of the first write
  std::chrono::steady_clock::time_point progress_;  // the last buffer queued or returned
};

}  // namespace lanternslide::platform::win32
