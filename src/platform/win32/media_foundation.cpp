/*
 * Loads Media Foundation at run time and turns a file's first audio stream into 16-bit PCM. A
 * MediaFoundationScope comes first, since it holds COM and the started library; OpenSourceReader
 * and SampledSource take it as an argument to reach the loaded functions. SampledSource settles a
 * sample format with the reader once, then each Next pulls one decoded sample through Append into
 * the caller's vector. ReadFormat keeps the channels, rate and sample kind that Append relies on,
 * and runs again when the stream changes format midway. Failed system calls mostly surface as
 * MediaError through Check.
 */
#include "platform/win32/media_foundation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace lanternslide::platform::win32 {

namespace {

// A decoder that gives this many reads in a row without samples or an end has lost its way.
constexpr int kMaxEmptyReads = 10000;

// A DLL of the system folder by its full name: never one that lies beside the program or in
// the current folder.
HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // On success the length leaves out the terminator; a value of MAX_PATH or more is the size
  // needed, with no usable path in the buffer.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  path += name;
  // With a full path, this flag makes the search for the DLL's own dependencies begin in the DLL's
  // folder instead of the program's.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Leaves the pointer null when the module did not load, and stores null when the export is
// missing, so LoadMediaFoundation can test the pointers alone.
template <typename Function>
void Find(HMODULE module, const char* name, Function& function) {
  if (module == nullptr) return;
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

MediaFoundationApi Load() {
  MediaFoundationApi api;
  const HMODULE platform = LoadSystemLibrary(L"mfplat.dll");
  const HMODULE readWrite = LoadSystemLibrary(L"mfreadwrite.dll");
  Find(platform, "MFStartup", api.Startup);
  Find(platform, "MFShutdown", api.Shutdown);
  Find(platform, "MFCreateAttributes", api.CreateAttributes);
  Find(platform, "MFCreateMediaType", api.CreateMediaType);
  Find(readWrite, "MFCreateSourceReaderFromURL", api.CreateSourceReaderFromURL);
  return api;
}

}  // namespace

const MediaFoundationApi* LoadMediaFoundation() {
  // Loaded once and kept: the DLLs stay mapped for the rest of the run.
  static const MediaFoundationApi api = Load();
  // All or nothing: one missing function gives null, so callers never test single pointers. The
  // outcome is kept too, and later calls do not try the DLLs again.
  const bool complete = api.Startup && api.Shutdown && api.CreateAttributes &&
                        api.CreateMediaType && api.CreateSourceReaderFromURL;
  return complete ? &api : nullptr;
}

MediaError::MediaError(const std::string& what, HRESULT code)
    : std::runtime_error([&] {
        // The text must be ready before the base class is built, hence the lambda. Code 0x80070002
        // appends " (0x80070002)", 13 characters, well within the 32.
        char text[32];
        std::snprintf(text, sizeof text, " (0x%08lX)", static_cast<unsigned long>(code));
        return what + text;
      }()),
      code_(code) {}

MediaFoundationScope::MediaFoundationScope() : api_(LoadMediaFoundation()) {
  if (api_ == nullptr) throw std::runtime_error("the system has no Media Foundation");
  // On a thread already in a single-threaded apartment this fails with RPC_E_CHANGED_MODE; the
  // scope carries on in that apartment and leaves com_ false, so it never undoes an initialization
  // it did not make.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE: COM was already on for this thread, and is counted once more all the same.
  com_ = SUCCEEDED(com);
  const HRESULT started = api_->Startup(MF_VERSION, MFSTARTUP_LITE);
  if (FAILED(started)) {
    // The destructor does not run for an object whose constructor throws, so COM is released here.
    if (com_) CoUninitialize();
    throw MediaError("cannot start Media Foundation", started);
  }
}

MediaFoundationScope::~MediaFoundationScope() {
  api_->Shutdown();
  if (com_) CoUninitialize();
}

ComPtr<IMFSourceReader> OpenSourceReader(const MediaFoundationScope& scope,
                                         const std::filesystem::path& file,
                                         bool videoProcessing) {
  const MediaFoundationApi& api = scope.Api();
  ComPtr<IMFAttributes> attributes;
  // The 2 is only the initial room for attributes; the store grows when needed.
  Check(api.CreateAttributes(&attributes, 2), "cannot make the reader's attributes");
  if (videoProcessing) {
    Check(attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE),
          "cannot ask for video processing");
  }
  ComPtr<IMFSourceReader> reader;
  Check(api.CreateSourceReaderFromURL(file.c_str(), attributes.Get(), &reader),
        "cannot read the media file");
  return reader;
}

LONGLONG SourceDuration(IMFSourceReader& reader) {
  PROPVARIANT value;
  PropVariantInit(&value);
  LONGLONG duration = 0;
  // The type tag is tested before the union is read; any other type leaves the duration at 0.
  if (SUCCEEDED(reader.GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION,
                                                &value)) &&
      value.vt == VT_UI8) {
    duration = static_cast<LONGLONG>(value.uhVal.QuadPart);
  }
  PropVariantClear(&value);
  return duration;
}

SampledSource::SampledSource(const MediaFoundationScope& scope, const std::filesystem::path& file)
    : reader_(OpenSourceReader(scope, file, false)) {
  // Everything is switched off first, so that reads decode no video or further audio streams.
  Check(reader_->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE),
        "cannot choose the streams");
  Check(reader_->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, TRUE),
        "the file has no sound");
  // Integer samples are tried first because they need no conversion in Append. The type names no
  // channels or rate: ReadFormat asks the reader what it settled on. A refusal at
  // SetCurrentMediaType only moves on to the next kind.
  for (const bool asFloat : {false, true}) {
    ComPtr<IMFMediaType> type;
    Check(scope.Api().CreateMediaType(&type), "cannot make a media type");
    Check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), "cannot describe the sound");
    Check(type->SetGUID(MF_MT_SUBTYPE, asFloat ? MFAudioFormat_Float : MFAudioFormat_PCM),
          "cannot describe the sound");
    Check(type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, asFloat ? 32 : 16),
          "cannot describe the sound");
    if (SUCCEEDED(reader_->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr,
                                               type.Get()))) {
      ReadFormat();
      return;
    }
  }
  throw std::runtime_error("the sound cannot be decoded");
}

bool SampledSource::Next(std::vector<std::uint8_t>& out) {
  out.clear();
  // The count starts afresh with each call, so only an unbroken run of empty reads ends in the
  // exception below.
  for (int reads = 0; reads < kMaxEmptyReads; ++reads) {
    DWORD stream = 0;
    DWORD flags = 0;
    LONGLONG time = 0;
    ComPtr<IMFSample> sample;
    Check(reader_->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &stream, &flags, &time,
                              &sample),
          "cannot decode the sound");
    if ((flags & MF_SOURCE_READERF_ERROR) != 0) {
      throw std::runtime_error("the sound cannot be decoded further");
    }
    // Must come before Append, which splits the bytes by channels_ and asFloat_. The flag stays
    // set until TakeFormatChange collects it.
    if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0) {
      ReadFormat();
      formatChanged_ = true;
    }
    // A read can succeed without a sample, for instance at a gap in the stream; the loop then
    // reads on.
    if (sample) Append(*sample.Get(), out);
    // Tested before the end flag, so samples that arrive together with it are still handed out.
    if (!out.empty()) return true;
    if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) return false;
  }
  throw std::runtime_error("the decoder gives no sound");
}

void SampledSource::ReadFormat() {
  ComPtr<IMFMediaType> type;
  Check(reader_->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &type),
        "cannot read the sound's format");
  GUID subtype{};
  UINT32 channels = 0;
  UINT32 rate = 0;
  UINT32 bits = 0;
  Check(type->GetGUID(MF_MT_SUBTYPE, &subtype), "cannot read the sound's format");
  Check(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels), "cannot read the channels");
  Check(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate), "cannot read the rate");
  Check(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits), "cannot read the sample size");
  asFloat_ = subtype == MFAudioFormat_Float;
  // Accepts 32-bit float or 16-bit PCM, 1 to 8 channels and a rate up to 768000. At least one
  // channel also keeps the frame size that Append divides by above zero.
  if (!(asFloat_ ? bits == 32 : subtype == MFAudioFormat_PCM && bits == 16) || channels == 0 ||
      channels > 8 || rate == 0 || rate > 768000) {
    throw std::runtime_error("the decoder gives samples of another format");
  }
  UINT32 mask = 0;
  // The mask is optional; 0 makes WaveOutput choose the usual speakers for the channel count.
  channelMask_ = SUCCEEDED(type->GetUINT32(MF_MT_AUDIO_CHANNEL_MASK, &mask)) ? mask : 0;
  channels_ = static_cast<int>(channels);
  rate_ = static_cast<int>(rate);
}

void SampledSource::Append(IMFSample& sample, std::vector<std::uint8_t>& out) const {
  ComPtr<IMFMediaBuffer> buffer;
  Check(sample.ConvertToContiguousBuffer(&buffer), "cannot read the decoded sound");
  BYTE* data = nullptr;
  DWORD length = 0;
  Check(buffer->Lock(&data, nullptr, &length), "cannot read the decoded sound");
  const std::size_t frame = static_cast<std::size_t>(channels_) * (asFloat_ ? 4 : 2);
  // Rounds down to whole frames: 4098 bytes of 16-bit stereo, at 4 bytes a frame, give 1024
  // frames, and the last 2 bytes are dropped.
  const std::size_t frames = length / frame;
  if (!asFloat_) {
    out.insert(out.end(), data, data + frames * frame);
  } else {
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
    const std::size_t at = out.size();
    out.resize(at + count * 2);
    for (std::size_t i = 0; i < count; ++i) {
      float value = 0;
      // Copied bytewise, as the buffer is plain bytes with no promise of float alignment.
      std::memcpy(&value, data + i * 4, 4);
      // NaN and infinities become silence; clamp would let a NaN through to lrint, whose result is
      // then unspecified. 0.5 becomes 16384, while 1.0 scales to 32768 and is clamped to 32767,
      // the largest 16-bit value.
      const float scaled = std::isfinite(value) ? value * 32768.0f : 0.0f;
      const auto sample16 =
          static_cast<std::int16_t>(std::lrint(std::clamp(scaled, -32768.0f, 32767.0f)));
      std::memcpy(out.data() + at + i * 2, &sample16, 2);
    }
  }
  buffer->Unlock();
}

}  // namespace lanternslide::platform::win32
