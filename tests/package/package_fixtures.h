#pragma once

// Fixtures shared by the show package tests.

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "package/errors.h"
#include "surface/geometry.h"

namespace lanternslide::package {

// The message of the PackageError that `action` throws, or "(no error)".
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PackageError& e) {
    return e.what();
  }
  return "(no error)";
}

// A JPEG file made with libjpeg's compressor, each pixel given by `pixel` (grayscale takes the
// red byte).
inline std::vector<std::uint8_t> MakeJpeg(int width, int height, bool grayscale, bool progressive,
                                   const std::function<surface::Color(int, int)>& pixel) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = grayscale ? 1 : 3;
  info.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (grayscale ? 1 : 3));
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const surface::Color c = pixel(x, y);
      if (grayscale) {
        row[static_cast<std::size_t>(x)] = surface::RedOf(c);
      } else {
        row[3 * static_cast<std::size_t>(x)] = surface::RedOf(c);
        row[3 * static_cast<std::size_t>(x) + 1] = surface::GreenOf(c);
        row[3 * static_cast<std::size_t>(x) + 2] = surface::BlueOf(c);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace lanternslide::package
