#include "platform/win32/wic_pictures.h"

#include <windows.h>

#include <propidl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace lanternslide::platform::win32 {

namespace {

using Microsoft::WRL::ComPtr;

// COM for the length of one decode: joined to the multithreaded apartment, or the thread's own
// apartment when it already has one of the other kind (WIC works in either).
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

[[noreturn]] void Fail(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  throw std::runtime_error(std::string(what) + " (WIC error " + code + ")");
}

void Check(HRESULT result, const char* what) {
  if (FAILED(result)) Fail(what, result);
}

// A small whole-number metadata value, or -1 when the query finds none.
int QueryNumber(IWICMetadataQueryReader* reader, const wchar_t* query) {
  PROPVARIANT value;
  PropVariantInit(&value);
  int number = -1;
  if (SUCCEEDED(reader->GetMetadataByName(query, &value))) {
    switch (value.vt) {
      case VT_UI1:
        number = value.bVal;
        break;
      case VT_UI2:
        number = value.uiVal;
        break;
      case VT_I2:
        number = value.iVal;
        break;
      case VT_UI4:
        number = value.ulVal <= 65535 ? static_cast<int>(value.ulVal) : -1;
        break;
      case VT_I4:
        number = value.lVal >= 0 && value.lVal <= 65535 ? value.lVal : -1;
        break;
      default:
        break;
    }
  }
  PropVariantClear(&value);
  return number;
}

// The orientation the frame's metadata records, under the names the system's codecs use: the
// photo policy every codec that knows orientation answers, then the EXIF tag (274) in a TIFF's
// own directory and in a JPEG's APP1 block.
int Orientation(IWICBitmapFrameDecode* frame) {
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader)) || !reader) return 1;
  for (const wchar_t* query :
       {L"System.Photo.Orientation", L"/ifd/{ushort=274}", L"/app1/ifd/{ushort=274}"}) {
    const int value = QueryNumber(reader.Get(), query);
    if (value >= 1 && value <= 8) return value;
  }
  return 1;
}

}  // namespace

WicPicture DecodeWithWic(std::span<const std::uint8_t> file,
                         const std::function<void(int width, int height)>& checkSize) {
  if (file.size() > std::numeric_limits<DWORD>::max()) {
    throw std::runtime_error("the file is too large");
  }
  ComScope com;
  if (!com.Usable()) throw std::runtime_error("COM cannot be started");
  ComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&factory)),
        "the Windows Imaging Component cannot be started");
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(&stream), "cannot make a stream");
  // The stream only reads the bytes; WIC's interface takes them as writable.
  Check(
      stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())),
      "cannot make a stream");
  ComPtr<IWICBitmapDecoder> decoder;
  const HRESULT found = factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                         WICDecodeMetadataCacheOnDemand, &decoder);
  if (found == WINCODEC_ERR_COMPONENTNOTFOUND) {
    throw NoWicDecoder("the system has no decoder for this kind of picture");
  }
  Check(found, "the picture cannot be read");
  ComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "the picture's first frame cannot be read");
  UINT width = 0;
  UINT height = 0;
  Check(frame->GetSize(&width, &height), "the picture's size cannot be read");
  if (width == 0 || height == 0 || width > 1u << 20 || height > 1u << 20) {
    throw std::runtime_error("the picture's size is out of range");
  }
  checkSize(static_cast<int>(width), static_cast<int>(height));

  WicPicture picture;
  picture.orientation = Orientation(frame.Get());
  ComPtr<IWICMetadataQueryReader> reader;
  if (SUCCEEDED(frame->GetMetadataQueryReader(&reader)) && reader) {
    picture.left = std::max(0, QueryNumber(reader.Get(), L"/imgdesc/Left"));
    picture.top = std::max(0, QueryNumber(reader.Get(), L"/imgdesc/Top"));
  }

  // Blue, green, red and alpha, not premultiplied: the weighting below is the same arithmetic
  // as the Linux decoders'.
  ComPtr<IWICBitmapSource> converted;
  Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), &converted),
        "the picture's pixels cannot be converted");
  const UINT stride = width * 4;
  std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * height);
  Check(converted->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()),
        "the picture's pixels cannot be decoded");
  picture.bitmap = surface::Bitmap(static_cast<int>(width), static_cast<int>(height));
  for (UINT y = 0; y < height; ++y) {
    const BYTE* src = pixels.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* dst = picture.bitmap.Row(static_cast<int>(y));
    for (UINT x = 0; x < width; ++x, src += 4, dst += 3) {
      const unsigned a = src[3];
      for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + 127) / 255);
    }
  }
  return picture;
}

}  // namespace lanternslide::platform::win32
