// The Linux decoders of the formats image_io hands on: libwebp (with its demuxer for animations
// and EXIF), libheif for HEIF and AVIF, libtiff and giflib. Each reads the picture's size from
// its headers, checks it against the bound every full-size decode shares, and only then lets
// the library allocate pixels.
#include "picture_decoders.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "package/image_codecs.h"

namespace lanternslide::tools {

namespace {

using surface::Bitmap;

[[noreturn]] void Fail(const std::string& reason) { throw std::runtime_error(reason); }

// package::CheckPictureSize for sizes of any width: a side alone beyond the bound is refused
// with the same message before the product could overflow.
void CheckSize(std::uint64_t width, std::uint64_t height) {
  const auto limit = static_cast<std::uint64_t>(package::kMaxPicturePixels);
  if ((width > limit && height > 0) || (height > limit && width > 0)) {
    Fail("The picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels");
  }
  package::CheckPictureSize(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
}

// Copies rows of premultiplied blue, green, red, alpha, which is the picture drawn on black.
void CopyBgra(const std::uint8_t* from, std::size_t stride, Bitmap& to) {
  for (int y = 0; y < to.Height(); ++y) {
    const std::uint8_t* src = from + static_cast<std::size_t>(y) * stride;
    std::uint8_t* dst = to.Row(y);
    for (int x = 0; x < to.Width(); ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
  }
}

// --- WebP -------------------------------------------------------------------------------------

struct WebPDemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct WebPAnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// The orientation of a WebP file's EXIF chunk; libwebp reports the chunk but does not apply it.
int WebpOrientation(std::span<const std::uint8_t> file) {
  const WebPData data{file.data(), file.size()};
  std::unique_ptr<WebPDemuxer, WebPDemuxDeleter> demux(WebPDemux(&data));
  if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)) return 1;
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) return 1;
  const int orientation = ReadExifBlockOrientation({chunk.chunk.bytes, chunk.chunk.size});
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

std::string WebpStatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "not enough memory to decode the WebP picture";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "the WebP picture uses a feature the decoder lacks";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP picture's data end early";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "the WebP picture's data are damaged";
    default:
      return "the WebP picture cannot be decoded (libwebp status " + std::to_string(status) + ")";
  }
}

Bitmap DecodeWebp(std::span<const std::uint8_t> file) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
    Fail("not a WebP picture the decoder can read");
  }
  // For an animation these are the canvas's, which the animation decoder allocates at once.
  CheckSize(features.width, features.height);
  Bitmap bitmap(features.width, features.height);
  if (features.has_animation) {
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) Fail("cannot start the WebP decoder");
    options.color_mode = MODE_bgrA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, WebPAnimDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
      Fail("the WebP animation's first frame cannot be decoded");
    }
    CopyBgra(canvas, static_cast<std::size_t>(features.width) * 4, bitmap);
  } else {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) Fail("cannot start the WebP decoder");
    const std::size_t stride = static_cast<std::size_t>(features.width) * 4;
    std::vector<std::uint8_t> bgra(stride * static_cast<std::size_t>(features.height));
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bgra.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = bgra.size();
    const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) Fail(WebpStatusText(status));
    CopyBgra(bgra.data(), stride, bitmap);
  }
  const int orientation = WebpOrientation(file);
  return orientation == 1 ? bitmap : ApplyOrientation(bitmap, orientation);
}

// --- HEIF and AVIF ----------------------------------------------------------------------------

// The boxes of an ISO media file (HEIF's container), read only as far as the canvas size below
// needs. Every read is bounds-checked; a malformed box ends the walk.
using Bytes = std::span<const std::uint8_t>;

std::uint64_t BigEndian(Bytes b, std::size_t at, std::size_t size) {
  if (size > 8 || at > b.size() || b.size() - at < size) return 0;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | b[at + i];
  return v;
}

// The body of the first box of `type` among the boxes in `data` (after `skip` bytes).
std::optional<Bytes> FindBox(Bytes data, std::string_view type, std::size_t skip = 0) {
  std::size_t at = skip;
  while (at <= data.size() && data.size() - at >= 8) {
    std::uint64_t size = BigEndian(data, at, 4);
    std::size_t header = 8;
    if (size == 1) {
      size = BigEndian(data, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;
    }
    if (size < header || size > data.size() - at) return std::nullopt;
    if (std::equal(type.begin(), type.end(), data.begin() + static_cast<std::ptrdiff_t>(at) + 4)) {
      return data.subspan(at + header, static_cast<std::size_t>(size) - header);
    }
    at += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

// The canvas size that the primary item declares when it is a grid ("grid") or an overlay
// ("iovl") of other pictures. libheif allocates the whole canvas from it and does not compare
// it with the item's "ispe" size, which is what the image handle reports.
std::optional<std::pair<std::uint64_t, std::uint64_t>> HeifCanvasSize(Bytes file) {
  const auto meta = FindBox(file, "meta");
  if (!meta || meta->size() < 4) return std::nullopt;
  const Bytes boxes = meta->subspan(4);  // after the version and flags
  const auto pitm = FindBox(boxes, "pitm");
  const auto iinf = FindBox(boxes, "iinf");
  const auto iloc = FindBox(boxes, "iloc");
  if (!pitm || !iinf || !iloc || pitm->empty() || iinf->empty() || iloc->size() < 6) {
    return std::nullopt;
  }
  const std::uint64_t primary = BigEndian(*pitm, 4, (*pitm)[0] == 0 ? 2 : 4);

  // The primary item's type, from its "infe" entry (version 2 and later carry one).
  std::string_view kind;
  Bytes entries = iinf->subspan(std::min<std::size_t>(iinf->size(), (*iinf)[0] == 0 ? 6 : 8));
  while (const auto infe = FindBox(entries, "infe")) {
    const std::size_t idSize = (*infe)[0] == 2 ? 2 : 4;
    if (infe->size() >= 4 + idSize + 6 && (*infe)[0] >= 2 &&
        BigEndian(*infe, 4, idSize) == primary) {
      kind = std::string_view(reinterpret_cast<const char*>(infe->data() + 4 + idSize + 2), 4);
      break;
    }
    entries =
        entries.subspan(static_cast<std::size_t>(infe->data() + infe->size() - entries.data()));
  }
  if (kind != "grid" && kind != "iovl") return std::nullopt;

  // Where its data lie: the first extent of its "iloc" entry, in the file or in "idat".
  const Bytes loc = *iloc;
  const int version = loc[0];
  const std::size_t offsetSize = loc[4] >> 4, lengthSize = loc[4] & 15, baseSize = loc[5] >> 4;
  const std::size_t indexSize = (version == 1 || version == 2) ? (loc[5] & 15) : 0;
  const std::size_t idSize = version < 2 ? 2 : 4;
  std::size_t at = 6;
  const std::uint64_t count = BigEndian(loc, at, idSize);
  at += idSize;
  for (std::uint64_t item = 0; item < count && at < loc.size(); ++item) {
    const std::uint64_t id = BigEndian(loc, at, idSize);
    at += idSize;
    int method = 0;
    if (version == 1 || version == 2) {
      method = static_cast<int>(BigEndian(loc, at, 2) & 15);
      at += 2;
    }
    at += 2;  // data reference index
    const std::uint64_t base = BigEndian(loc, at, baseSize);
    at += baseSize;
    const std::uint64_t extents = BigEndian(loc, at, 2);
    at += 2;
    const std::size_t extentSize = indexSize + offsetSize + lengthSize;
    if (id == primary) {
      if (extents == 0) return std::nullopt;
      const std::uint64_t offset = base + BigEndian(loc, at + indexSize, offsetSize);
      Bytes source = file;
      if (method == 1) {
        const auto idat = FindBox(boxes, "idat");
        if (!idat) return std::nullopt;
        source = *idat;
      } else if (method != 0) {
        return std::nullopt;
      }
      if (offset >= source.size()) return std::nullopt;
      const Bytes d = source.subspan(static_cast<std::size_t>(offset));
      // version, flags (bit 0: 32-bit sizes), then for a grid its rows and columns, for an
      // overlay its fill colour (four 16-bit values), then the canvas's width and height.
      if (d.size() < 2) return std::nullopt;
      const std::size_t field = (d[1] & 1) ? 4 : 2;
      const std::size_t sizeAt = kind == "grid" ? 4 : 10;
      if (d.size() < sizeAt + 2 * field) return std::nullopt;
      return std::pair{BigEndian(d, sizeAt, field), BigEndian(d, sizeAt + field, field)};
    }
    at += static_cast<std::size_t>(std::min<std::uint64_t>(extents, loc.size())) * extentSize;
  }
  return std::nullopt;
}

// libheif counts its users; its plugins stay loaded while any decode runs.
struct HeifLibrary {
  HeifLibrary() {
    const heif_error error = heif_init(nullptr);
    if (error.code != heif_error_Ok) Fail(error.message);
  }
  ~HeifLibrary() { heif_deinit(); }
  HeifLibrary(const HeifLibrary&) = delete;
  HeifLibrary& operator=(const HeifLibrary&) = delete;
};
struct HeifContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

void Check(const heif_error& error) {
  if (error.code == heif_error_Ok) return;
  std::string message = error.message != nullptr ? error.message : "the HEIF file cannot be read";
  // libheif ends some of its messages with a line break.
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
    message.pop_back();
  }
  Fail(message);
}

// libheif turns the picture as its "irot" and "imir" boxes say (HEIF leaves any EXIF
// orientation to them), so what it decodes is upright.
Bitmap DecodeHeif(std::span<const std::uint8_t> file) {
  const HeifLibrary library;
  const std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
  if (!context) Fail("cannot start the HEIF decoder");
  Check(
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr));
  heif_image_handle* rawHandle = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &rawHandle));
  const std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
  CheckSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
  if (const auto canvas = HeifCanvasSize(file)) {
    CheckSize(canvas->first, canvas->second);
  }
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  heif_image* rawImage = nullptr;
  Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr));
  const std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* pixels =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  if (pixels == nullptr || width <= 0 || height <= 0 ||
      heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != 8 * channels) {
    Fail("the HEIF picture decodes to no 8-bit RGB image");
  }
  CheckSize(width, height);
  Bitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * static_cast<unsigned>(stride);
    std::uint8_t* dst = bitmap.Row(y);
    for (int x = 0; x < width; ++x, src += channels) {
      // Drawn on black: each colour weighted by the pixel's opacity.
      const unsigned a = alpha ? src[3] : 255u;
      dst[3 * x + 0] = static_cast<std::uint8_t>((src[2] * a + 127) / 255);
      dst[3 * x + 1] = static_cast<std::uint8_t>((src[1] * a + 127) / 255);
      dst[3 * x + 2] = static_cast<std::uint8_t>((src[0] * a + 127) / 255);
    }
  }
  return bitmap;
}

// --- TIFF -------------------------------------------------------------------------------------

// The file in memory as libtiff's client I/O sees it, and the first message it reported.
struct TiffMemory {
  std::span<const std::uint8_t> file;
  toff_t at = 0;
  std::string error;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (size <= 0 || m->at >= m->file.size()) return 0;
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(size), m->file.size() - m->at);
  std::memcpy(buffer, m->file.data() + m->at, n);
  m->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  const toff_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->file.size() : 0;
  m->at = base + offset;
  return m->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->file.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* m = static_cast<TiffMemory*>(user);
  if (m->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    m->error = (module != nullptr && *module != '\0') ? std::string(module) + ": " + text : text;
  }
  return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// The first picture of the file. TIFF's orientation tag has the values EXIF took over; the
// pixels are read in their stored order and turned as it says.
Bitmap DecodeTiff(std::span<const std::uint8_t> file) {
  TiffMemory memory;
  memory.file = file;
  const std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) Fail("cannot start the TIFF decoder");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffError, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarning, nullptr);
  // No single block larger than the largest picture the bound lets through could need (16-bit
  // RGBA: 8 bytes a pixel): a directory's arrays and a strip's buffer are sized by fields that
  // the picture's own size does not bound.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                      static_cast<tmsize_t>(package::kMaxPicturePixels * 8));
  auto fail = [&memory](const char* otherwise) {
    Fail(memory.error.empty() ? std::string(otherwise) : memory.error);
  };
  // "m": no mapping, every read goes through TiffRead.
  const std::unique_ptr<TIFF, TiffDeleter> tiff(
      TIFFClientOpenExt("TIFF", "rm", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                        TiffMap, TiffUnmap, options.get()));
  if (!tiff) fail("not a TIFF picture the decoder can read");
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    fail("the TIFF picture has no size");
  }
  CheckSize(width, height);
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), message)) fail(message);
  // Asking for the file's own orientation leaves the rows as stored, top row first.
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), orientation, 1)) {
    fail("the TIFF picture cannot be decoded");
  }
  // libtiff gives premultiplied colours (the picture drawn on black).
  Bitmap bitmap(static_cast<int>(width), static_cast<int>(height));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* dst = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      dst[3 * x + 0] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
      dst[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
      dst[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
    }
  }
  return orientation == ORIENTATION_TOPLEFT ? bitmap : ApplyOrientation(bitmap, orientation);
}

// --- GIF --------------------------------------------------------------------------------------

struct GifMemory {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
};

int GifRead(GifFileType* gif, GifByteType* buffer, int size) {
  auto* m = static_cast<GifMemory*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), m->file.size() - m->at);
  std::memcpy(buffer, m->file.data() + m->at, n);
  m->at += n;
  return static_cast<int>(n);
}

struct GifDeleter {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The first frame, drawn where it lies on the logical screen (grown to hold the frame if it is
// smaller); the rest of the screen and transparent pixels are black.
Bitmap DecodeGif(std::span<const std::uint8_t> file) {
  GifMemory memory;
  memory.file = file;
  int error = 0;
  const std::unique_ptr<GifFileType, GifDeleter> gif(DGifOpen(&memory, GifRead, &error));
  auto fail = [&gif](int code) {
    const char* text = GifErrorString(code != 0 ? code : (gif ? gif->Error : 0));
    Fail(std::string("the GIF picture cannot be decoded: ") + (text ? text : "unknown error"));
  };
  if (!gif) fail(error);
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) fail(0);
    if (type == TERMINATE_RECORD_TYPE) Fail("the GIF file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) fail(0);
      // A graphic control block: flags, delay (2 bytes), transparent colour index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 1)) {
        transparent = block[4];
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) fail(0);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) fail(0);
    const GifImageDesc& frame = gif->Image;
    const int width = std::max(gif->SWidth, frame.Left + frame.Width);
    const int height = std::max(gif->SHeight, frame.Top + frame.Height);
    CheckSize(width, height);
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr) Fail("the GIF picture has no colour table");
    if (frame.Width <= 0 || frame.Height <= 0) Fail("the GIF picture's frame is empty");
    Bitmap bitmap(width, height);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // An interlaced frame comes in four passes over its rows.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0;
      const int step = frame.Interlace ? kStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) fail(0);
        std::uint8_t* dst = bitmap.Row(frame.Top + y) + 3 * static_cast<std::size_t>(frame.Left);
        for (int x = 0; x < frame.Width; ++x) {
          const int index = line[static_cast<std::size_t>(x)];
          if (index == transparent || index >= colors->ColorCount) continue;
          const GifColorType& c = colors->Colors[index];
          dst[3 * x + 0] = c.Blue;
          dst[3 * x + 1] = c.Green;
          dst[3 * x + 2] = c.Red;
        }
      }
    }
    return bitmap;
  }
}

}  // namespace

Bitmap DecodeOtherPicture(ImageFormat format, std::span<const std::uint8_t> file,
                          const std::string& what) {
  try {
    switch (format) {
      case ImageFormat::kWebp:
        return DecodeWebp(file);
      case ImageFormat::kHeif:
      case ImageFormat::kAvif:
        return DecodeHeif(file);
      case ImageFormat::kTiff:
        return DecodeTiff(file);
      case ImageFormat::kGif:
        return DecodeGif(file);
      case ImageFormat::kUnknown:
      case ImageFormat::kJpeg:
      case ImageFormat::kPng:
      case ImageFormat::kBmp:
        break;
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(what + ": " + e.what());
  }
  throw std::runtime_error(what + ": not a picture the system's decoders read");
}

}  // namespace lanternslide::tools
