#include "image_io.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/image_codecs.h"
#include "show_builder.h"
#include "support/test_support.h"

namespace lanternslide::tools {
namespace {

using surface::Bitmap;

std::string DecodeError(std::span<const std::uint8_t> file) {
  try {
    DecodeImage(file, "claim");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

void PutBigEndian(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A small PNG whose header (with its checksum) claims another size.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height) {
  lanternslide::testing::TempDir dir;
  SavePngFile(Bitmap(4, 4, surface::RgbColor(9, 8, 7)), dir / "small.png");
  std::vector<std::uint8_t> png = ReadFileBytes(dir / "small.png");
  // Signature (8), IHDR length (4) and type (4), then width and height; the checksum covers
  // the type and the 13 bytes of data.
  PutBigEndian(png, 16, width, 4);
  PutBigEndian(png, 20, height, 4);
  PutBigEndian(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)), 4);
  return png;
}

// A small JPEG whose frame header claims another size.
std::vector<std::uint8_t> JpegClaiming(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> jpeg = EncodeJpeg(Bitmap(16, 16, surface::RgbColor(9, 8, 7)), 90);
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      PutBigEndian(jpeg, i + 5, height, 2);
      PutBigEndian(jpeg, i + 7, width, 2);
      break;
    }
  }
  return jpeg;
}

TEST(DecodeImageTest, FullSizeDecodesShareOneBoundAndSayWhy) {
  // The PNG decoder used to allow up to 32768 pixels a side, more than a bitmap may hold, and
  // left its state behind when the bitmap refused the size (the sanitizer build reports that
  // leak). Every format now stops at the same bound before allocating.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string message;
  };
  const Case cases[] = {
      {"PngBeyondTheBound", PngClaiming(20000, 20000),
       "claim: The picture is too large: 20000 x 20000 pixels"},
      {"PngLongSide", PngClaiming(900000, 100),
       "claim: The picture is too large: 900000 x 100 pixels"},
      {"JpegBeyondTheBound", JpegClaiming(16384, 16384),
       "claim: The picture is too large: 16384 x 16384 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeError(c.file), c.message);
  }
  // Within the bound, the claimed size decodes (the missing PNG rows are an error, the missing
  // JPEG data are not).
  EXPECT_EQ(DecodeError(PngClaiming(64, 64)).rfind("claim: ", 0), 0u);
  const Bitmap wide = DecodeImage(JpegClaiming(4096, 16), "claim");
  EXPECT_EQ(wide.Width(), 4096);
}

TEST(DecodeImageTest, SmallPicturesStillDecode) {
  const Bitmap png = DecodeImage(PngClaiming(4, 4), "small");
  EXPECT_EQ(png.PixelAt(3, 3), surface::RgbColor(9, 8, 7));
}

// --- The formats decoded by the system's libraries -------------------------------------------
//
// Each file is made here with the encoder side of the library that decodes it, from a picture
// of four flat quarters of different colours, wider than high and split off-centre, so that a
// turn, a mirror, a frame offset or swapped colour channels all show.

Bitmap Quarters(int width, int height) {
  const surface::Color colors[] = {surface::RgbColor(200, 40, 40), surface::RgbColor(40, 180, 60),
                                   surface::RgbColor(50, 60, 200), surface::RgbColor(230, 210, 70)};
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      b.SetPixel(x, y, colors[(y < height / 3 ? 0 : 2) + (x < width * 3 / 8 ? 0 : 1)]);
    }
  }
  return b;
}

// Whether a pixel of a flat-coloured picture is at least 4 pixels away from any other colour
// and from the border: where a lossy codec's blocks are flat.
bool Inner(const Bitmap& layout, int x, int y) {
  if (x < 4 || y < 4 || x >= layout.Width() - 4 || y >= layout.Height() - 4) return false;
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      if (layout.PixelAt(x + dx, y + dy) != layout.PixelAt(x, y)) return false;
    }
  }
  return true;
}

// The largest difference of one colour channel between two pictures of the size of `layout`,
// over the pixels inner to its flat areas.
int LargestInnerDifference(const Bitmap& a, const Bitmap& b, const Bitmap& layout) {
  for (const Bitmap* p : {&a, &b}) {
    if (p->Width() != layout.Width() || p->Height() != layout.Height()) return 256;
  }
  int largest = -1;  // stays so when no pixel is compared
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (!Inner(layout, x, y)) continue;
      largest = std::max(largest, 0);
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a.PixelAt(x, y) >> shift) & 0xFF) -
                      static_cast<int>((b.PixelAt(x, y) >> shift) & 0xFF);
        largest = std::max(largest, std::abs(d));
      }
    }
  }
  return largest;
}

// Like BitmapsEqual, within `tolerance` on the pixels inner to the flat areas of `layout`;
// saves both pictures when not.
::testing::AssertionResult CloseTo(const Bitmap& actual, const Bitmap& expected,
                                   const Bitmap& layout, int tolerance, const std::string& name) {
  const int largest = LargestInnerDifference(actual, expected, layout);
  if (largest >= 0 && largest <= tolerance) return ::testing::AssertionSuccess();
  lanternslide::testing::SavePng(actual,
                                 lanternslide::testing::TestOutputDir() / (name + "-actual.png"));
  lanternslide::testing::SavePng(expected,
                                 lanternslide::testing::TestOutputDir() / (name + "-expected.png"));
  return ::testing::AssertionFailure()
         << name << ": " << actual.Width() << "x" << actual.Height() << " against "
         << expected.Width() << "x" << expected.Height() << ", largest inner difference " << largest
         << " (allowed " << tolerance << ")";
}

void PutLittleEndian(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> WebpLossless(const Bitmap& b) {
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeLosslessBGR(b.Row(0), b.Width(), b.Height(), static_cast<int>(b.Stride()), &out);
  std::vector<std::uint8_t> file(out, out + size);
  WebPFree(out);
  return file;
}

// A WebP file in the extended layout: its header ("VP8X": `flags` and the canvas size of
// `canvas`), then the chunks, each a tag and a body.
using WebpChunk = std::pair<std::string_view, std::vector<std::uint8_t>>;
std::vector<std::uint8_t> WebpExtended(std::uint8_t flags, const Bitmap& canvas,
                                       const std::vector<WebpChunk>& chunks) {
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  auto chunk = [&file](std::string_view tag, const std::vector<std::uint8_t>& body) {
    file.insert(file.end(), tag.begin(), tag.end());
    file.resize(file.size() + 4);
    PutLittleEndian(file, file.size() - 4, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) file.push_back(0);
  };
  std::vector<std::uint8_t> header(10, 0);
  header[0] = flags;
  PutLittleEndian(header, 4, static_cast<std::uint32_t>(canvas.Width() - 1), 3);
  PutLittleEndian(header, 7, static_cast<std::uint32_t>(canvas.Height() - 1), 3);
  chunk("VP8X", header);
  for (const auto& [tag, body] : chunks) chunk(tag, body);
  PutLittleEndian(file, 4, static_cast<std::uint32_t>(file.size() - 8), 4);
  return file;
}

// The body of the "VP8L" chunk of a picture's lossless WebP file.
std::vector<std::uint8_t> VP8LBody(const Bitmap& b) {
  const std::vector<std::uint8_t> simple = WebpLossless(b);
  const std::size_t size =
      simple[16] | (simple[17] << 8) | (simple[18] << 16) | (std::size_t{simple[19]} << 24);
  return {simple.begin() + 20, simple.begin() + 20 + static_cast<std::ptrdiff_t>(size)};
}

// The picture followed by an EXIF block with an orientation: libwebp reports the block and
// leaves the turn to its user.
std::vector<std::uint8_t> WebpWithOrientation(const Bitmap& stored, int orientation) {
  // "Exif\0\0", a little-endian TIFF header, one directory entry: orientation (SHORT).
  std::vector<std::uint8_t> exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                    0x12, 0x01, 3,   0,   1, 0, 0,   0,   0,  0, 0, 0, 0, 0, 0, 0};
  exif[6 + 8 + 2 + 8] = static_cast<std::uint8_t>(orientation);
  return WebpExtended(0x08 /* EXIF */, stored, {{"VP8L", VP8LBody(stored)}, {"EXIF", exif}});
}

// An animation of two whole-canvas frames, each drawn without blending.
std::vector<std::uint8_t> WebpAnimation(const Bitmap& first, const Bitmap& second) {
  std::vector<WebpChunk> chunks = {{"ANIM", std::vector<std::uint8_t>(6, 0)}};
  for (const Bitmap* frame : {&first, &second}) {
    // Offset (2 x 3 bytes), size - 1 (2 x 3), duration (3), flags: no blending.
    std::vector<std::uint8_t> body(16, 0);
    PutLittleEndian(body, 6, static_cast<std::uint32_t>(frame->Width() - 1), 3);
    PutLittleEndian(body, 9, static_cast<std::uint32_t>(frame->Height() - 1), 3);
    PutLittleEndian(body, 12, 100, 3);
    body[15] = 0x02;
    const std::vector<std::uint8_t> data = VP8LBody(*frame);
    body.insert(body.end(), {'V', 'P', '8', 'L', 0, 0, 0, 0});
    PutLittleEndian(body, 20, static_cast<std::uint32_t>(data.size()), 4);
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) body.push_back(0);
    chunks.emplace_back("ANMF", std::move(body));
  }
  return WebpExtended(0x02 /* animation */, first, chunks);
}

std::vector<std::uint8_t> Heif(const Bitmap& b, heif_compression_format compression) {
#if defined(__SANITIZE_ADDRESS__)
  // x265 (Debian 12, 3.5) keeps one block of every encoder it opens; the decoders, which are
  // what is tested, do not use it.
  const __lsan::ScopedDisabler encoderLeaks;
#endif
  struct Library {
    Library() { heif_init(nullptr); }
    ~Library() { heif_deinit(); }
  } library;
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                 heif_context_free);
  heif_encoder* rawEncoder = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), compression, &rawEncoder).code !=
      heif_error_Ok) {
    ADD_FAILURE() << "libheif has no encoder for compression " << compression;
    return {};
  }
  std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder.get(), 90);
  heif_image* rawImage = nullptr;
  heif_image_create(b.Width(), b.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &rawImage);
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
  heif_image_add_plane(image.get(), heif_channel_interleaved, b.Width(), b.Height(), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const surface::Color c = b.PixelAt(x, y);
      std::uint8_t* p = plane + y * stride + 3 * x;
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  heif_image_handle* handle = nullptr;
  EXPECT_EQ(
      heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &handle).code,
      heif_error_Ok);
  heif_image_handle_release(handle);
  std::vector<std::uint8_t> file;
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* to) {
                       auto* bytes = static_cast<const std::uint8_t*>(data);
                       static_cast<std::vector<std::uint8_t>*>(to)->insert(
                           static_cast<std::vector<std::uint8_t>*>(to)->end(), bytes, bytes + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  EXPECT_EQ(heif_context_write(context.get(), &writer, &file).code, heif_error_Ok);
  return file;
}

std::vector<std::uint8_t> Tiff(const Bitmap& b, int orientation) {
  lanternslide::testing::TempDir dir;
  const auto path = dir / "picture.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) {
    ADD_FAILURE() << "cannot write " << path;
    return {};
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(b.Width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(b.Height()));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(b.Height()));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(b.Width()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const surface::Color c = b.PixelAt(x, y);
      for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  return ReadFileBytes(path);
}

// A GIF of two frames: the first interlaced (its rows in four passes), the second another
// picture, which the build must not take.
std::vector<std::uint8_t> Gif(const Bitmap& first, const Bitmap& second) {
  std::map<surface::Color, int> palette;
  for (const Bitmap* b : {&first, &second}) {
    for (int y = 0; y < b->Height(); ++y) {
      for (int x = 0; x < b->Width(); ++x) palette.emplace(b->PixelAt(x, y), 0);
    }
  }
  ColorMapObject* colors = GifMakeMapObject(256, nullptr);
  int index = 0;
  for (auto& [color, at] : palette) {
    at = index;
    colors->Colors[index++] =
        GifColorType{static_cast<GifByteType>(color), static_cast<GifByteType>(color >> 8),
                     static_cast<GifByteType>(color >> 16)};
  }
  std::vector<std::uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &file,
      [](GifFileType* g, const GifByteType* data, int size) {
        auto* to = static_cast<std::vector<std::uint8_t>*>(g->UserData);
        to->insert(to->end(), data, data + size);
        return size;
      },
      &error);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, first.Width(), first.Height(), 8, 0, colors);
  std::vector<GifPixelType> line(static_cast<std::size_t>(first.Width()));
  auto putRow = [&](const Bitmap& b, int y) {
    for (int x = 0; x < b.Width(); ++x)
      line[x] = static_cast<GifPixelType>(palette[b.PixelAt(x, y)]);
    EGifPutLine(gif, line.data(), b.Width());
  };
  EGifPutImageDesc(gif, 0, 0, first.Width(), first.Height(), true, nullptr);
  for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int y = start; y < first.Height(); y += step) putRow(first, y);
  }
  EGifPutImageDesc(gif, 0, 0, second.Width(), second.Height(), false, nullptr);
  for (int y = 0; y < second.Height(); ++y) putRow(second, y);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(colors);
  return file;
}

// Writes big-endian numbers at distances from the start of every `tag` in a file.
void PatchEvery(std::vector<std::uint8_t>& file, std::string_view tag,
                std::initializer_list<std::pair<std::size_t, std::uint32_t>> values) {
  int found = 0;
  for (auto at = file.begin();
       (at = std::search(at, file.end(), tag.begin(), tag.end())) != file.end(); ++at, ++found) {
    for (const auto& [offset, value] : values) {
      PutBigEndian(file, static_cast<std::size_t>(at - file.begin()) + offset, value, 4);
    }
  }
  EXPECT_GT(found, 0) << tag;
}

// Damage that leaves the headers whole and spoils the picture's own data.
void CutInHalf(std::vector<std::uint8_t>& f) { f.resize(f.size() / 2); }
void CutMediaData(std::vector<std::uint8_t>& f) {
  static constexpr std::string_view kMdat = "mdat";
  const auto at = std::search(f.begin(), f.end(), kMdat.begin(), kMdat.end());
  ASSERT_NE(at, f.end());
  f.resize(static_cast<std::size_t>(at - f.begin()) + (f.end() - at) / 2);
}
void SpoilStrip(std::vector<std::uint8_t>& f) {
  // libtiff writes the strip first, after the 8-byte header; all-ones codes are beyond any
  // table LZW has built so far.
  std::fill(f.begin() + 8, f.begin() + 16, std::uint8_t{0xFF});
}
void CutFirstFrame(std::vector<std::uint8_t>& f) {
  // The header, the global colour table, the frame's descriptor (10 bytes), its code size,
  // then a few bytes of its first block.
  const std::size_t table = (f[10] & 0x80) ? std::size_t{3} << ((f[10] & 7) + 1) : 0;
  ASSERT_EQ(f[13 + table], ',');
  f.resize(13 + table + 10 + 1 + 4);
}

struct FormatCase {
  const char* name;  // also the file's name in messages
  ImageFormat format;
  std::function<std::vector<std::uint8_t>()> make;
  std::function<Bitmap()> upright;  // what the file shows
  int tolerance;                    // 0: lossless, every pixel equal
  void (*damage)(std::vector<std::uint8_t>&);
  // The file made to claim a size beyond package::kMaxPicturePixels, and the size it claims.
  std::function<void(std::vector<std::uint8_t>&)> claimHuge;
  const char* huge;
};

const Bitmap kStored = Quarters(64, 48);

const FormatCase kFormats[] = {
    {"photo.webp", ImageFormat::kWebp, [] { return WebpLossless(kStored); }, [] { return kStored; },
     0, CutInHalf,
     [](std::vector<std::uint8_t>& f) {
       // After "VP8L", its size and the signature byte: 14 bits of width - 1, 14 of height - 1.
       PutLittleEndian(f, 21, (16383u | (16383u << 14)) | (f[24] & 0xF0u) << 24, 4);
     },
     "16384 x 16384"},
    {"turned.webp", ImageFormat::kWebp, [] { return WebpWithOrientation(kStored, 6); },
     [] { return ApplyOrientation(kStored, 6); }, 0, CutInHalf, nullptr, nullptr},
    {"animation.webp", ImageFormat::kWebp,
     [] { return WebpAnimation(kStored, Bitmap(64, 48, surface::RgbColor(255, 255, 255))); },
     [] { return kStored; }, 0, CutInHalf,
     [](std::vector<std::uint8_t>& f) {
       // The extended header's canvas size, 24 bits each, which the animation decoder
       // allocates at once.
       PutLittleEndian(f, 24, 19999, 3);
       PutLittleEndian(f, 27, 19999, 3);
     },
     "20000 x 20000"},
    {"photo.heic", ImageFormat::kHeif, [] { return Heif(kStored, heif_compression_HEVC); },
     [] { return kStored; }, 8, CutMediaData,
     [](std::vector<std::uint8_t>& f) {
       // libheif writes this picture as a grid of one tile, its descriptor in "idat": version,
       // flags (16-bit sizes), rows and columns - 1, then the canvas's width and height, from
       // which libheif allocates the canvas whatever the picture's "ispe" box says (up to
       // 32768 a side, its own limit). Beyond that limit, the message tells whose check
       // refused the file.
       static constexpr std::string_view kIdat = "idat";
       const auto at = std::search(f.begin(), f.end(), kIdat.begin(), kIdat.end());
       ASSERT_NE(at, f.end());
       const std::size_t body = static_cast<std::size_t>(at - f.begin()) + 4;
       ASSERT_EQ(f[body + 1] & 1, 0);
       PutBigEndian(f, body + 4, 40000, 2);
       PutBigEndian(f, body + 6, 40000, 2);
     },
     "40000 x 40000"},
    {"photo.avif", ImageFormat::kAvif, [] { return Heif(kStored, heif_compression_AV1); },
     [] { return kStored; }, 8, CutMediaData,
     [](std::vector<std::uint8_t>& f) {
       PatchEvery(f, "ispe", {{8, 20000}, {12, 20000}});
     },
     "20000 x 20000"},
    {"scan.tif", ImageFormat::kTiff, [] { return Tiff(kStored, ORIENTATION_TOPLEFT); },
     [] { return kStored; }, 0, SpoilStrip,
     [](std::vector<std::uint8_t>& f) {
       // The first directory's image width entry (tag 256), written as a 32-bit LONG.
       const std::uint32_t ifd = f[4] | (f[5] << 8) | (f[6] << 16) | (std::uint32_t{f[7]} << 24);
       for (std::size_t e = ifd + 2; e + 12 <= f.size(); e += 12) {
         if (f[e] == 0 && f[e + 1] == 1) {
           PutLittleEndian(f, e + 2, 4, 2);
           PutLittleEndian(f, e + 8, 3000000, 4);
           return;
         }
       }
       ADD_FAILURE() << "no width entry";
     },
     "3000000 x 48"},
    {"turned.tif", ImageFormat::kTiff, [] { return Tiff(kStored, ORIENTATION_RIGHTTOP); },
     [] { return ApplyOrientation(kStored, 6); }, 0, SpoilStrip, nullptr, nullptr},
    {"animation.gif", ImageFormat::kGif,
     [] { return Gif(kStored, Bitmap(64, 48, surface::RgbColor(255, 255, 255))); },
     [] { return kStored; }, 0, CutFirstFrame,
     [](std::vector<std::uint8_t>& f) {
       // The logical screen's width and height, 16 bits each.
       PutLittleEndian(f, 6, 65535, 2);
       PutLittleEndian(f, 8, 65535, 2);
     },
     "65535 x 65535"},
};

TEST(SystemPictureFormats, DecodeAsTheirLibrariesEncodedThem) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = c.make();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(DetectImageFormat(file), c.format);
    const Bitmap decoded = DecodeImage(file, c.name);
    const Bitmap upright = c.upright();
    if (c.tolerance == 0) {
      EXPECT_TRUE(lanternslide::testing::BitmapsEqual(decoded, upright, c.name));
    } else {
      EXPECT_TRUE(CloseTo(decoded, upright, upright, c.tolerance, c.name));
    }
  }
}

// The build stores every such picture as a JPEG, or as a Windows bitmap on request, as it does
// PNG pictures; either way the pixels are the decoder's.
TEST(SystemPictureFormats, TheBuildStoresThemAsJpegOrBitmap) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = c.make();
    const Bitmap decoded = DecodeImage(file, c.name);
    ShowDescription show;
    const PreparedPicture jpeg = PreparePicture(file, c.name, show);
    EXPECT_FALSE(jpeg.isBitmap);
    ASSERT_EQ(DetectImageFormat(jpeg.file), ImageFormat::kJpeg);
    EXPECT_EQ(jpeg.width, decoded.Width());
    EXPECT_EQ(jpeg.height, decoded.Height());
    EXPECT_TRUE(CloseTo(package::DecodeJpeg(jpeg.file), decoded, c.upright(), 8,
                        std::string(c.name) + "-stored-as-jpeg"));

    show.storeAs = StoreAs::kBitmap;
    const PreparedPicture bitmap = PreparePicture(file, c.name, show);
    EXPECT_TRUE(bitmap.isBitmap);
    EXPECT_TRUE(lanternslide::testing::BitmapsEqual(package::DecodeBmp(bitmap.file), decoded,
                                                    std::string(c.name) + "-stored-as-bitmap"));
  }
}

TEST(SystemPictureFormats, DamagedFilesStopTheBuildWithTheirName) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = c.make();
    ShowDescription show;
    ASSERT_NO_THROW(PreparePicture(file, c.name, show)) << "whole, the file is taken";
    c.damage(file);
    ASSERT_EQ(DetectImageFormat(file), c.format) << "the headers are whole";
    std::string message = "(no error)";
    try {
      PreparePicture(file, c.name, show);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message.rfind(std::string(c.name) + ": ", 0), 0u) << message;
    EXPECT_EQ(message.find(c.name, 1), std::string::npos) << "named once: " << message;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(message.back()))) << message;
  }
}

TEST(SystemPictureFormats, HugeClaimsAreRefusedBeforeAllocating) {
  for (const FormatCase& c : kFormats) {
    if (!c.claimHuge) continue;
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = c.make();
    c.claimHuge(file);
    ASSERT_EQ(DetectImageFormat(file), c.format);
    EXPECT_EQ(DecodeError(file),
              std::string("claim: The picture is too large: ") + c.huge + " pixels");
  }
}

}  // namespace
}  // namespace lanternslide::tools
