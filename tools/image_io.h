#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "surface/bitmap.h"

namespace lanternslide::tools {

// The picture file formats the tools read. JPEG, PNG and BMP are decoded here on every system;
// the others by the system's own libraries (picture_decoders.h).
enum class ImageFormat { kUnknown, kJpeg, kPng, kBmp, kWebp, kHeif, kAvif, kTiff, kGif };

// Tells the format from the file's first bytes (not from its name). HEIF and AVIF files are
// told apart by the brands of their "ftyp" box: a file that names AVIF among them is AVIF.
ImageFormat DetectImageFormat(std::span<const std::uint8_t> file);

// The names of the formats the tools read, for messages ("JPEG, PNG, BMP, …").
const char* ImageFormatList();

// Reads a whole file; throws std::runtime_error "cannot read <path>: <reason>".
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Decodes a picture file of any ImageFormat into a 24-bit bitmap: transparent parts drawn on
// black, of an animation the first frame, and every format but JPEG turned upright as its file
// says (a JPEG's EXIF orientation is read by ReadExifOrientation, so that the build can turn it
// losslessly). Throws std::runtime_error naming the file when it cannot be read, no decoder
// accepts it, or it is larger than any full-size decode may be (package::kMaxPicturePixels, the
// same bound for every format, checked before the pixels are allocated).
surface::Bitmap LoadImageFile(const std::filesystem::path& path);
// The same for bytes in memory; `what` names them in messages.
surface::Bitmap DecodeImage(std::span<const std::uint8_t> file, const std::string& what);

// Writes a bitmap as a PNG file; throws std::runtime_error naming the file on failure.
void SavePngFile(const surface::Bitmap& bitmap, const std::filesystem::path& path);

// Encodes a bitmap as a baseline JPEG (JFIF) of the given quality (1..100).
std::vector<std::uint8_t> EncodeJpeg(const surface::Bitmap& bitmap, int quality);

// Encodes a bitmap as a 24-bit bottom-up Windows bitmap file.
std::vector<std::uint8_t> EncodeBmp(const surface::Bitmap& bitmap);

// The EXIF orientation of a JPEG file (1..8; 1, upright, when the file has none).
int ReadExifOrientation(std::span<const std::uint8_t> jpeg);
// The orientation an EXIF block holds (1..8; 1 when it has none or cannot be read): the block
// from its TIFF header on, with or without the "Exif\0\0" that some formats put before it.
int ReadExifBlockOrientation(std::span<const std::uint8_t> exif);

// Turns a JPEG with EXIF orientation 2..8 upright. The transform is lossless wherever the
// picture's size allows it; a picture whose edge blocks are partial is decoded, turned and
// encoded again at `quality`. The result carries no EXIF block, so no viewer turns it twice.
std::vector<std::uint8_t> MakeJpegUpright(std::span<const std::uint8_t> jpeg, int orientation,
                                          int quality);

// Turns or mirrors pixels as EXIF orientation 1..8 asks, giving the upright picture.
surface::Bitmap ApplyOrientation(const surface::Bitmap& bitmap, int orientation);

// Scales a picture down (area average) to fit in maxWidth x maxHeight, keeping its proportions;
// a picture that already fits is returned unchanged.
surface::Bitmap FitWithin(const surface::Bitmap& bitmap, int maxWidth, int maxHeight);

}  // namespace lanternslide::tools
