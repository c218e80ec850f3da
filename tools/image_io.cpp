/*
 * Turns picture files into in-memory bitmaps and bitmaps back into PNG, JPEG or BMP bytes, with
 * helpers to turn a picture upright and shrink it. DecodeImage picks a decoder from the leading
 * bytes, not from the file name, and the pixels handled here are three bytes each in blue, green,
 * red order. The EXIF readers return an orientation from 1 to 8, the same numbering
 * ApplyOrientation and MakeJpegUpright take. Decoding and encoding failures are thrown as
 * std::runtime_error, while unreadable EXIF data simply counts as orientation 1. The functions
 * share no state, so the calls may come in any order.
 */
#include "image_io.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "package/image_codecs.h"
#include "picture_decoders.h"

namespace lanternslide::tools {

namespace {

using surface::Bitmap;

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// Receives memory that TurboJPEG allocates itself because `data` starts out null. It must go back
// through tjFree, so callers copy the bytes out before this leaves scope.
struct TjBuffer {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~TjBuffer() { tjFree(data); }
};

// Reads two bytes without a bounds check; the caller makes sure they exist.
std::uint16_t Get16(const std::uint8_t* p, bool little) {
  return little ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Each byte is widened before its shift, since a plain int would overflow when a byte of 128 or
// more moves up 24 bits. Like Get16, it leaves the bounds to the caller.
std::uint32_t Get32(const std::uint8_t* p, bool little) {
  return little ? (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                   (std::uint32_t{p[3]} << 24))
                : ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                   (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

// The orientation tag of an EXIF block (the bytes after "Exif\0\0"), or 1.
int OrientationFromTiff(std::span<const std::uint8_t> tiff) {
  // The header takes 8 bytes: the byte order mark, a 16-bit number, then the offset of the first
  // directory, counted from the start of this block.
  if (tiff.size() < 8) return 1;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return 1;
  }
  const std::uint32_t ifd = Get32(tiff.data() + 4, little);
  // Comparing by subtraction keeps a huge offset from wrapping around; two bytes must remain for
  // the entry count.
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return 1;
  const std::uint16_t count = Get16(tiff.data() + ifd, little);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the two-byte count. With the directory at 8, entry 1
    // starts at 8 + 2 + 12 = 22 and needs a block of at least 34 bytes. The 64-bit product keeps
    // the sum from wrapping.
    const std::uint64_t entry = ifd + 2 + std::uint64_t{12} * i;
    if (entry + 12 > tiff.size()) return 1;
    const std::uint8_t* e = tiff.data() + entry;
    if (Get16(e, little) == 0x0112 && Get16(e + 2, little) == 3 /* SHORT */) {
      // A SHORT sits in the first two bytes of the four-byte value field, in either byte order, so
      // it is read as 16 bits. A value outside 1 to 8 counts as upright.
      const int value = Get16(e + 8, little);
      return (value >= 1 && value <= 8) ? value : 1;
    }
  }
  return 1;
}

}  // namespace

ImageFormat DetectImageFormat(std::span<const std::uint8_t> file) {
  // The bytes are compared as unsigned because char may be signed, and then 0xFF would not equal
  // 255. The sv suffix on the signatures matters too: it keeps the zero bytes inside the TIFF
  // ones, where a plain C string would end early.
  auto startsWith = [file](std::string_view magic, std::size_t at = 0) {
    return file.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  using namespace std::string_view_literals;
  if (startsWith("\xFF\xD8\xFF"sv)) return ImageFormat::kJpeg;
  if (startsWith("\x89PNG\r\n\x1A\n"sv)) return ImageFormat::kPng;
  if (startsWith("BM"sv)) return ImageFormat::kBmp;
  if (startsWith("RIFF"sv) && startsWith("WEBP"sv, 8)) return ImageFormat::kWebp;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (startsWith("II*\0"sv) || startsWith("MM\0*"sv) || startsWith("II+\0"sv) ||
      startsWith("MM\0+"sv)) {
    return ImageFormat::kTiff;
  }
  if (startsWith("GIF87a"sv) || startsWith("GIF89a"sv)) return ImageFormat::kGif;
  if (startsWith("ftyp"sv, 4)) {
    // The box's size bounds its brands: the major brand, a minor version, then compatible
    // brands four bytes each.
    const std::size_t boxSize = std::min<std::size_t>(Get32(file.data(), false), file.size());
    bool heif = false;
    // Steps over the minor version at offset 12: a 24-byte box has its brands read at 8, 16 and
    // 20.
    for (std::size_t at = 8; at + 4 <= boxSize; at += (at == 8 ? 8 : 4)) {
      const std::string_view brand(reinterpret_cast<const char*>(file.data() + at), 4);
      // An AVIF brand decides at once, but a HEIF brand is only remembered. A file can list a
      // general brand such as mif1 ahead of avif, and returning at the first match would then
      // report HEIF.
      if (brand == "avif" || brand == "avis") return ImageFormat::kAvif;
      for (std::string_view h : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
        heif = heif || brand == h;
      }
    }
    if (heif) return ImageFormat::kHeif;
  }
  return ImageFormat::kUnknown;
}

const char* ImageFormatList() { return "JPEG, PNG, BMP, WebP, HEIF, AVIF, TIFF or GIF"; }

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code ec;
  // Checked first because some platforms open a folder as a stream and fail only on reading. The
  // error_code overload returns false when the path can't be examined, so a missing file falls
  // through to the open error below.
  if (std::filesystem::is_directory(path, ec)) {
    throw std::runtime_error("cannot read " + path.string() + ": it is a folder");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// Errors thrown inside the try get `what` put in front. The formats that break out of the switch
// are decoded after the try block, so their messages are not prefixed a second time.
Bitmap DecodeImage(std::span<const std::uint8_t> file, const std::string& what) {
  const ImageFormat format = DetectImageFormat(file);
  try {
    switch (format) {
      case ImageFormat::kJpeg:
        return package::DecodeJpeg(file);
      case ImageFormat::kBmp:
        return package::DecodeBmp(file);
      case ImageFormat::kPng: {
        // The decoder's state is freed on every way out, the bitmap's own errors included.
        struct PngReader {
          png_image image{};
          ~PngReader() { png_image_free(&image); }
        } png;
        png.image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&png.image, file.data(), file.size())) {
          throw std::runtime_error(png.image.message);
        }
        // The same bound as every other full-size decode, before anything is allocated.
        package::CheckPictureSize(png.image.width, png.image.height);
        // Set after the header is read, because libpng fills in the file's own format there.
        // Asking for BGR without alpha makes libpng blend transparent pixels onto the background
        // colour, black here.
        png.image.format = PNG_FORMAT_BGR;
        Bitmap bitmap(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
        const png_color black{0, 0, 0};
        if (bitmap.IsEmpty() ||
            !png_image_finish_read(&png.image, &black, bitmap.Row(0),
                                   static_cast<png_int_32>(bitmap.Stride()), nullptr)) {
          throw std::runtime_error(png.image.message);
        }
        return bitmap;
      }
      case ImageFormat::kWebp:
      case ImageFormat::kHeif:
      case ImageFormat::kAvif:
      case ImageFormat::kTiff:
      case ImageFormat::kGif:
        break;
      case ImageFormat::kUnknown:
        throw std::runtime_error(std::string("not a ") + ImageFormatList() + " picture");
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(what + ": " + e.what());
  }
  // The system's decoders name the file themselves.
  return DecodeOtherPicture(format, file, what);
}

Bitmap LoadImageFile(const std::filesystem::path& path) {
  return DecodeImage(ReadFileBytes(path), path.string());
}

void SavePngFile(const Bitmap& bitmap, const std::filesystem::path& path) {
  if (bitmap.IsEmpty()) throw std::runtime_error("cannot write " + path.string() + ": no pixels");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.Width());
  image.height = static_cast<png_uint_32>(bitmap.Height());
  image.format = PNG_FORMAT_BGR;
  // Encoded in memory (the first call measures) and written through the standard library,
  // which opens any path: libpng's own file writer takes a narrow name, which on Windows cannot
  // hold every file name.
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> bytes;
  // `size` is both input and output. With null memory libpng only stores the size needed; on the
  // second call it is the room available and comes back as the bytes written, hence the resize
  // after each call.
  const auto encode = [&](void* memory) {
    return png_image_write_to_memory(&image, memory, &size, 0, bitmap.Row(0),
                                     static_cast<png_int_32>(bitmap.Stride()), nullptr) != 0;
  };
  bool encoded = encode(nullptr);
  if (encoded) {
    bytes.resize(size);
    encoded = encode(bytes.data());
    bytes.resize(size);
  }
  if (!encoded) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path.string() + ": " + message);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a failed write, such as a full disk, while it can still be reported;
  // the stream's destructor would swallow it.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
}

// Quality is clamped, so 0 encodes as 1 and 150 as 100. Colour is stored at half resolution in
// both directions (4:2:0).
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality) {
  if (bitmap.IsEmpty()) throw std::runtime_error("cannot encode an empty picture");
  TjHandle tj(tjInitCompress());
  if (!tj) throw std::runtime_error("cannot start the JPEG encoder");
  TjBuffer out;
  if (tjCompress2(tj.get(), bitmap.Row(0), bitmap.Width(), static_cast<int>(bitmap.Stride()),
                  bitmap.Height(), TJPF_BGR, &out.data, &out.size, TJSAMP_420,
                  std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT) != 0) {
    throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.get()));
  }
  return {out.data, out.data + out.size};
}

std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels,
  // rounded up to 16. The buffer starts zeroed, so the padding and the header fields not set below
  // stay 0.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(bitmap.Width()) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(bitmap.Height());
  std::vector<std::uint8_t> file(54 + imageBytes, 0);
  auto put32 = [&file](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  // Pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(bitmap.Width()));
  put32(22, static_cast<std::uint32_t>(bitmap.Height()));
  file[26] = 1;   // planes
  file[28] = 24;  // bits per pixel
  put32(34, imageBytes);
  put32(38, 3780);  // 96 pixels per inch
  put32(42, 3780);
  for (int y = 0; y < bitmap.Height(); ++y) {
    // A positive height in the header means the rows are stored bottom up, so row 0 of the bitmap
    // goes last in the file.
    const std::size_t at = 54 + static_cast<std::size_t>(bitmap.Height() - 1 - y) * rowBytes;
    std::memcpy(file.data() + at, bitmap.Row(y), static_cast<std::size_t>(bitmap.Width()) * 3);
  }
  return file;
}

// Accepts the block with or without its "Exif" prefix, since the TIFF offsets count from the byte
// after it.
int ReadExifBlockOrientation(std::span<const std::uint8_t> exif) {
  static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  if (exif.size() >= 6 && std::equal(kExif, kExif + 6, exif.begin())) exif = exif.subspan(6);
  return OrientationFromTiff(exif);
}

// Walks the JPEG segments from the start until an EXIF block, the image data or something
// malformed turns up.
int ReadExifOrientation(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 1;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return 1;
    const std::uint8_t marker = jpeg[at + 1];
    // These markers stand alone with no length field, so only the two marker bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data: no EXIF block came first
    const std::size_t length = Get16(jpeg.data() + at + 2, false);
    // The length counts its own two bytes but not the marker. Anything below 2 would make the
    // subtraction below wrap around. A segment at 2 with length 16 puts the next marker at 2 + 2 +
    // 16 = 20.
    if (length < 2 || at + 2 + length > jpeg.size()) return 1;
    const auto body = jpeg.subspan(at + 4, length - 2);
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // The prefix is checked because other data, such as XMP, uses the same marker; those segments
    // are stepped over.
    if (marker == 0xE1 && body.size() >= 6 && std::equal(kExif, kExif + 6, body.begin())) {
      return OrientationFromTiff(body.subspan(6));
    }
    at += 2 + length;
  }
  return 1;
}

// Works backwards: for each output pixel it finds the source pixel. Orientations 5 to 8 swap width
// and height. With 6, a 4 by 3 picture becomes 3 by 4, and output (0, 0) comes from source (0, 2),
// the bottom left corner, which is a quarter turn clockwise. Any value outside 2 to 8 gives a
// plain copy.
Bitmap ApplyOrientation(const Bitmap& in, int orientation) {
  const int w = in.Width();
  const int h = in.Height();
  const bool swaps = orientation >= 5 && orientation <= 8;
  Bitmap out(swaps ? h : w, swaps ? w : h);
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      std::memcpy(dst + 3 * x, in.Row(sy) + 3 * sx, 3);
    }
  }
  return out;
}

// Tries a lossless turn of the compressed blocks first. If that fails for any reason, the picture
// is decoded, turned and encoded again, and only then does `quality` matter. Mirroring a 4:2:0
// picture 1000 pixels wide takes the second path, as 1000 is not a multiple of the 16-pixel block.
std::vector<std::uint8_t> MakeJpegUpright(std::span<const std::uint8_t> jpeg, int orientation,
                                          int quality) {
  // Indexed by orientation and must agree with the cases in ApplyOrientation, or the two paths
  // would turn the same picture differently. Entry 0 only fills the gap, as the value is forced
  // into 1 to 8.
  static constexpr int kOps[9] = {TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                  TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                  TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};
  if (orientation < 1 || orientation > 8) orientation = 1;
  TjHandle tj(tjInitTransform());
  if (!tj) throw std::runtime_error("cannot start the JPEG transformer");
  tjtransform transform{};
  transform.op = kOps[orientation];
  // The EXIF block goes with the turn; "perfect" refuses to drop partial edge blocks, which
  // would cut pixels off the picture.
  transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
  TjBuffer out;
  if (tjTransform(tj.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &out.data,
                  &out.size, &transform, 0) == 0) {
    return {out.data, out.data + out.size};
  }
  return EncodeJpeg(ApplyOrientation(package::DecodeJpeg(jpeg), orientation), quality);
}

// Shrinks by averaging the block of source pixels behind each output pixel, and never enlarges. A
// limit of zero or less on either side returns the picture unchanged. Fitting 4000 by 3000 into
// 1920 by 1080 compares 0.48 with 0.36 and yields 1440 by 1080.
Bitmap FitWithin(const Bitmap& in, int maxWidth, int maxHeight) {
  if (maxWidth <= 0 || maxHeight <= 0 || (in.Width() <= maxWidth && in.Height() <= maxHeight)) {
    return in;
  }
  // The larger shrink of the two sides decides, so both fit.
  const double scale = std::min(static_cast<double>(maxWidth) / in.Width(),
                                static_cast<double>(maxHeight) / in.Height());
  // Rounds to the nearest pixel but keeps at least one, so a very long thin picture doesn't lose
  // its short side.
  const int w = std::max(1, static_cast<int>(in.Width() * scale + 0.5));
  const int h = std::max(1, static_cast<int>(in.Height() * scale + 0.5));
  Bitmap out(w, h);
  // Source column where each output column begins, plus one closing entry equal to the full width.
  // Shrinking 10 columns to 4 gives 0, 2, 5, 7, 10, so the blocks are 2, 3, 2 and 3 wide and no
  // column is skipped or counted twice.
  std::vector<int> xs(static_cast<std::size_t>(w) + 1);
  for (int x = 0; x <= w; ++x) {
    xs[x] = static_cast<int>(static_cast<std::int64_t>(x) * in.Width() / w);
  }
  // One running total per channel for each output column, cleared for every output row. With 255
  // as the largest sample, 32 bits hold a block of about 16.8 million pixels.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * in.Height() / h);
    const int y1 =
        std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * in.Height() / h));
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = y0; sy < y1; ++sy) {
      const std::uint8_t* row = in.Row(sy);
      for (int x = 0; x < w; ++x) {
        const int x1 = std::max(xs[x] + 1, xs[x + 1]);
        for (int sx = xs[x]; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) sums[3 * x + c] += row[3 * sx + c];
        }
      }
    }
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < w; ++x) {
      // Must use the same block bounds as the summing loop. Both sides are at least 1, so the
      // division below never meets a zero.
      const std::uint32_t count =
          static_cast<std::uint32_t>((std::max(xs[x] + 1, xs[x + 1]) - xs[x]) * (y1 - y0));
      for (int c = 0; c < 3; ++c) {
        // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives (10 +
        // 2) / 4 = 3.
        dst[3 * x + c] = static_cast<std::uint8_t>((sums[3 * x + c] + count / 2) / count);
      }
    }
  }
  return out;
}

}  // namespace lanternslide::tools
