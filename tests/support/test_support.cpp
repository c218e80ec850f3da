#include "support/test_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace lanternslide::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("lanternslide-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TestOutputDir() {
  const char* env = std::getenv("LANTERNSLIDE_TEST_OUTPUT");
  fs::path dir = env ? fs::path(env) : fs::temp_directory_path() / "lanternslide-test-output";
  fs::create_directories(dir);
  return dir;
}

void SavePng(const surface::Bitmap& bitmap, const fs::path& file) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot encode " + file.string());
  }
  png_init_io(png, out.get());
  const int w = std::max(bitmap.Width(), 1);
  const int h = std::max(bitmap.Height(), 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_bgr(png);
  png_write_info(png, info);
  std::vector<std::uint8_t> blank(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = bitmap.IsEmpty() ? blank.data() : bitmap.Row(y);
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

::testing::AssertionResult BitmapsEqual(const surface::Bitmap& actual,
                                        const surface::Bitmap& expected, std::string_view name) {
  std::ostringstream why;
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    why << "size " << actual.Width() << "x" << actual.Height() << " != expected "
        << expected.Width() << "x" << expected.Height();
  } else {
    long differing = 0;
    int fx = -1, fy = -1;
    surface::Bitmap mask(actual.Width(), actual.Height(), 0);
    for (int y = 0; y < actual.Height(); ++y) {
      for (int x = 0; x < actual.Width(); ++x) {
        if (actual.PixelAt(x, y) != expected.PixelAt(x, y)) {
          if (differing++ == 0) fx = x, fy = y;
          mask.SetPixel(x, y, surface::RgbColor(255, 255, 255));
        }
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    why << differing << " pixels differ, first at (" << fx << ", " << fy << "): 0x" << std::hex
        << actual.PixelAt(fx, fy) << " != expected 0x" << expected.PixelAt(fx, fy);
    SavePng(mask, TestOutputDir() / (std::string(name) + "-diff.png"));
  }
  const fs::path dir = TestOutputDir();
  SavePng(actual, dir / (std::string(name) + "-actual.png"));
  SavePng(expected, dir / (std::string(name) + "-expected.png"));
  return ::testing::AssertionFailure() << why.str() << " (pictures in " << dir.string() << ")";
}

}  // namespace lanternslide::testing
