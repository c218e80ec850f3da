#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "surface/bitmap.h"

namespace lanternslide::platform::win32 {

// A picture file's first frame decoded by the Windows Imaging Component, which decodes what the
// system has codecs for: PNG, BMP, GIF, TIFF and JPEG always, WebP, HEIF and AVIF where the
// matching extensions (from the Microsoft Store) are installed.
struct WicPicture {
  // The frame drawn on black: every colour weighted by its pixel's opacity (rounded to
  // nearest), so that transparent parts are black.
  surface::Bitmap bitmap;
  // The EXIF orientation recorded in the file's metadata (1..8), 1 when it records none.
  // Not applied to `bitmap`.
  int orientation = 1;
  // Where the frame lies on the picture's canvas (a GIF's logical screen); 0 elsewhere.
  int left = 0;
  int top = 0;
};

// The system has no decoder for the file (its codec is not installed).
class NoWicDecoder : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes `file`'s first frame. `checkSize(width, height)` is called with the frame's size
// before any pixel memory is allocated, and may throw to refuse it. Throws NoWicDecoder when no
// installed codec takes the file, std::runtime_error with the reason for any other failure
// (damaged data, too little memory). Safe to call from several threads at once; each call
// joins the calling thread to COM's multithreaded apartment for its own length (or uses the
// apartment the thread is already in).
WicPicture DecodeWithWic(std::span<const std::uint8_t> file,
                         const std::function<void(int width, int height)>& checkSize);

}  // namespace lanternslide::platform::win32
