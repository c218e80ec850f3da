#pragma once

// The decoders of the picture formats the tools read through the system's own libraries: on
// Linux Debian's libwebp, libheif, libtiff and giflib (picture_decoders.cpp), on Windows the
// Windows Imaging Component. image_io decodes JPEG, PNG and BMP itself on every system and
// hands every other format it recognises to this one function.

#include <cstdint>
#include <span>
#include <string>

#include "image_io.h"
#include "surface/bitmap.h"

namespace lanternslide::tools {

// Decodes `file`, whose first bytes DetectImageFormat took for `format` (kWebp, kHeif, kAvif,
// kTiff or kGif), into an upright 24-bit bitmap: the orientation the format or its EXIF block
// records is applied, transparent parts are drawn on black, and of an animation only the first
// frame is decoded. The size is checked against package::kMaxPicturePixels before any pixel
// memory is allocated. Throws std::runtime_error "<what>: <reason>" when the file cannot be
// decoded (damaged, too large, or of a kind the system cannot decode). Safe to call from
// several threads at once on different files.
surface::Bitmap DecodeOtherPicture(ImageFormat format, std::span<const std::uint8_t> file,
                                   const std::string& what);

}  // namespace lanternslide::tools
