#pragma once

#include <cstdint>
#include <span>

#include "surface/bitmap.h"

namespace lanternslide::package {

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
// are converted to colour. Throws "JPEG error #<n>" like ReadJpegHeader, or PackageError when
// the picture is too large to hold. A truncated file decodes as far as its data go.
surface::Bitmap DecodeJpeg(std::span<const std::uint8_t> file);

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
