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

// The one JPEG compressor of the tests and the fuzz seeds: libjpeg's, writing `components`
// samples per pixel in `space` (JCS_RGB, JCS_GRAYSCALE or JCS_CMYK), each pixel's samples
// filled in by `samples`. A scan script, when given, replaces the default scans (progressive
// or not) and must suit the colour space.
struct JpegFixture {
  int width = 8;
  int height = 8;
  J_COLOR_SPACE space = JCS_RGB;
  bool progressive = false;
  int quality = 95;
  std::vector<jpeg_scan_info> scans;
};

inline std::vector<std::uint8_t> CompressJpeg(
    const JpegFixture& f, const std::function<void(int x, int y, std::uint8_t* samples)>& samples) {
  const int components = f.space == JCS_GRAYSCALE ? 1 : f.space == JCS_CMYK ? 4 : 3;
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(f.width);
  info.image_height = static_cast<JDIMENSION>(f.height);
  info.input_components = components;
  info.in_color_space = f.space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, f.quality, TRUE);
  if (f.progressive) jpeg_simple_progression(&info);
  if (!f.scans.empty()) {
    info.scan_info = f.scans.data();
    info.num_scans = static_cast<int>(f.scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(f.width) *
                                static_cast<std::size_t>(components));
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < f.width; ++x)
      samples(x, y, row.data() + static_cast<std::size_t>(x) * components);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// A colour or grayscale JPEG, each pixel given by `pixel` (grayscale takes the red byte).
inline std::vector<std::uint8_t> MakeJpeg(int width, int height, bool grayscale, bool progressive,
                                          const std::function<surface::Color(int, int)>& pixel) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  f.space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
  f.progressive = progressive;
  return CompressJpeg(f, [&](int x, int y, std::uint8_t* s) {
    const surface::Color c = pixel(x, y);
    s[0] = surface::RedOf(c);
    if (!grayscale) {
      s[1] = surface::GreenOf(c);
      s[2] = surface::BlueOf(c);
    }
  });
}

// A small real JPEG whose frame header (baseline or progressive) is rewritten to claim another
// size; its scan data then run out almost at once. Unchanged when it has no frame header.
inline std::vector<std::uint8_t> ClaimSize(std::vector<std::uint8_t> jpeg, int width, int height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

}  // namespace lanternslide::package
