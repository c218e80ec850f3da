#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

#include "surface/bitmap.h"

namespace lanternslide::package {

// The most pixels a decode at a picture's own size may produce (about 200 MB at 24 bits):
// several times a 4K screen and more than most cameras give, while a header alone can claim
// four times as many. Scaled decodes (RenderJpeg) hold only what they draw.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;

// Throws PackageError "The picture is too large: <w> x <h> pixels" when a full-size decode of
// that size would pass kMaxPicturePixels.
void CheckPictureSize(std::int64_t width, std::int64_t height);

// Asked by a decode between its rows (and, for a picture of several scans, between the parts of
// the scans it reads first): true ends the decode there with DecodeCancelled. An empty check
// never ends it. Called on the decoding thread.
using CancelCheck = std::function<bool()>;

// The failure of a decode that its CancelCheck ended.
class DecodeCancelled : public std::runtime_error {
 public:
  DecodeCancelled() : std::runtime_error("The picture's decoding was cancelled") {}
};

// What the headers of a JPEG file say.
struct JpegHeader {
  int width = 0;
  int height = 0;
  bool grayscale = false;
  bool progressive = false;
  friend bool operator==(const JpegHeader&, const JpegHeader&) = default;
};

// Parses the headers of a JPEG file. Throws PackageError("JPEG error #<n>") with the
// decoder's message number when the decoder rejects them; decoder warnings are ignored.
JpegHeader ReadJpegHeader(std::span<const std::uint8_t> file);

// Decodes a whole JPEG file into a 24-bit bitmap (row 0 on top). Grayscale and CMYK pictures
// are converted to colour. A truncated file decodes as far as its data go; rows after the end
// of a single-scan picture's data are mid-gray. Throws PackageError: "JPEG error #<n>" like
// ReadJpegHeader; "The picture is too large: ..." above kMaxPicturePixels; "The picture is
// too large to decode" when libjpeg's working memory (the coefficients of a progressive
// picture) would pass what the file's size allows; "The picture has more than 100 scans".
surface::Bitmap DecodeJpeg(std::span<const std::uint8_t> file);

// The DCT scale a scaled decode used (numerator / 8) and the size libjpeg decoded at.
struct JpegScale {
  int numerator = 8;
  int width = 0;
  int height = 0;
  friend bool operator==(const JpegScale&, const JpegScale&) = default;
};

// Decodes a JPEG file straight to width x height (both >= 1), proportions not kept: libjpeg
// decodes at the smallest DCT scale n/8 whose output still covers that size in both
// directions (8/8 when even the full size does not), and its rows are area-averaged into the
// target as they come (surface::RowResampler), so memory follows the drawn size, not the
// claimed one. `used`, when given, receives the scale. Throws like DecodeJpeg, except that
// no picture is too large by its pixel count alone; DecodeCancelled when `cancel` ends it.
surface::Bitmap RenderJpeg(std::span<const std::uint8_t> file, int width, int height,
                           JpegScale* used = nullptr, const CancelCheck& cancel = {});

// Decodes only the part of a JPEG file inside `area` (picture coordinates, cut at the
// picture's edges): the rows above it are skipped and the columns outside it are not
// converted (libjpeg's scanline cropping, to whole blocks). The result is the cut-out, of the
// size of `area` within the picture (empty when they do not meet); memory follows that size,
// except for the coefficients a progressive picture keeps (bounded as for DecodeJpeg). Throws
// like DecodeJpeg, except that no picture is too large by its pixel count alone;
// DecodeCancelled when `cancel` ends it.
surface::Bitmap DecodeJpegArea(std::span<const std::uint8_t> file, const surface::Rect& area,
                               const CancelCheck& cancel = {});

// What the headers of a Windows bitmap file say.
struct BmpHeader {
  int width = 0;
  int height = 0;  // rows, whichever way they are stored
  int bitCount = 0;
  bool topDown = false;
  bool runLength = false;  // RLE4 or RLE8
};

// Checks a Windows bitmap file as DecodeBmp does (headers, colour table, the size of
// uncompressed pixel data) without decoding its pixels: a file this accepts decodes without
// error. Throws the same messages as DecodeBmp.
BmpHeader ReadBmpHeader(std::span<const std::uint8_t> file);

// Decodes a Windows bitmap file (beginning with its 14-byte "BM" file header) into a 24-bit
// bitmap: 1, 4, 8, 16 (555, or BI_BITFIELDS 565/555), 24 and 32 bits per pixel, bottom-up and
// top-down rows, RLE4 and RLE8 compression. Run-length data that end early (without the
// end-of-bitmap code, or inside an absolute run) end the picture there; pixels never written
// are black. Throws PackageError "Bitmap image is not valid"
// when the file header lacks "BM", and "Bitmap image is not valid: <reason>" for any other
// malformed file (truncated, sizes out of range, unsupported compression or depth).
surface::Bitmap DecodeBmp(std::span<const std::uint8_t> file);

}  // namespace lanternslide::package
