#pragma once

// Media Foundation for the Win32 media players, loaded when a player first needs it: a
// Windows edition without it (the "N" editions) still runs every show, silently. Included
// only by the backend's own sources.

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lanternslide::platform::win32 {

using Microsoft::WRL::ComPtr;

// The functions of Media Foundation the players use, from the system folder's DLLs; null when
// the system has none (or a part of it is missing).
struct MediaFoundationApi {
  decltype(&::MFStartup) Startup = nullptr;
  decltype(&::MFShutdown) Shutdown = nullptr;
  decltype(&::MFCreateAttributes) CreateAttributes = nullptr;
  decltype(&::MFCreateMediaType) CreateMediaType = nullptr;
  decltype(&::MFCreateSourceReaderFromURL) CreateSourceReaderFromURL = nullptr;
};
const MediaFoundationApi* LoadMediaFoundation();

// COM (multithreaded) and Media Foundation on the calling thread, for as long as the object
// lives. Throws std::runtime_error when the system has no Media Foundation.
class MediaFoundationScope {
 public:
  MediaFoundationScope();
  ~MediaFoundationScope();
  MediaFoundationScope(const MediaFoundationScope&) = delete;
  MediaFoundationScope& operator=(const MediaFoundationScope&) = delete;

  const MediaFoundationApi& Api() const { return *api_; }

 private:
  const MediaFoundationApi* api_ = nullptr;
  bool com_ = false;
};

// A failed call: what was asked and the system's code.
class MediaError : public std::runtime_error {
 public:
  MediaError(const std::string& what, HRESULT code);
  HRESULT Code() const { return code_; }

 private:
  HRESULT code_;
};

// Throws MediaError when `code` is a failure.
inline void Check(HRESULT code, const char* what) {
  if (FAILED(code)) throw MediaError(what, code);
}

// A reader of the decoded samples of `file`, made on a thread inside a MediaFoundationScope and
// used on that thread only. With `videoProcessing`, the reader converts video to the formats
// asked for where the system can. Throws MediaError when the file cannot be read.
ComPtr<IMFSourceReader> OpenSourceReader(const MediaFoundationScope& scope,
                                         const std::filesystem::path& file,
                                         bool videoProcessing);

// The length of what `reader` reads, in units of 100 ns, or 0 when it does not say.
LONGLONG SourceDuration(IMFSourceReader& reader);

// The decoded sound of a file's first audio stream as 16-bit PCM: asked of the decoder as such,
// or as floating-point samples converted here, for a decoder that gives no integer samples on a
// system whose reader converts none. Made and used on one thread inside a MediaFoundationScope.
class SampledSource {
 public:
  // Throws std::runtime_error (MediaError where the system refused) when the file cannot be
  // read, has no sound or none that can be decoded.
  SampledSource(const MediaFoundationScope& scope, const std::filesystem::path& file);

  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  DWORD ChannelMask() const { return channelMask_; }
  // Whether the format changed with the samples Next gave last (once).
  bool TakeFormatChange() { return std::exchange(formatChanged_, false); }

  // The next decoded samples, whole frames of 16-bit PCM; false at the end of the sound.
  // Throws std::runtime_error when the decoder fails.
  bool Next(std::vector<std::uint8_t>& out);

 private:
  void ReadFormat();
  void Append(IMFSample& sample, std::vector<std::uint8_t>& out) const;

  ComPtr<IMFSourceReader> reader_;
  int channels_ = 0;
  int rate_ = 0;
  DWORD channelMask_ = 0;
  bool asFloat_ = false;
  bool formatChanged_ = false;
};

}  // namespace lanternslide::platform::win32
