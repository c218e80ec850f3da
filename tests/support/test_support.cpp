/*
 * Gives tests scratch folders, a place for saved pictures, and a bitmap comparison that leaves
 * evidence when it fails. BitmapsEqual compares sizes, then pixels, and on a mismatch hands the
 * bitmaps to SavePng, which packs the rows with zlib and frames them through PutChunk. Those
 * pictures go to TestOutputDir and are not removed here, while a TempDir folder goes with its
 * object.
 */
#include "support/test_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    // create_directory returns false when the folder already exists, so a name in use leads to
    // another random one instead of a shared folder.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters because an exception
  // leaving a destructor ends the program.
  fs::remove_all(path_, ec);
}

fs::path TestOutputDir() {
  const char* env = std::getenv("LANTERNSLIDE_TEST_OUTPUT");
  fs::path dir = env ? fs::path(env) : fs::temp_directory_path() / "lanternslide-test-output";
  fs::create_directories(dir);
  return dir;
}

namespace {

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Highest byte first: 0x00000102 is appended as 00, 00, 01, 02.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// One PNG chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  // The array's fifth char is the literal's terminating zero, which must stay out of the chunk.
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // Starting at typeAt leaves the length field out of the checksum.
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// A plain PNG writer over zlib (8-bit RGB, no filters), so that the tests need no image library
// on any system they are built for.
void SavePng(const surface::Bitmap& bitmap, const fs::path& file) {
  // An empty bitmap is written as one black pixel, because PNG does not allow a width or height of
  // zero.
  const int w = std::max(bitmap.Width(), 1);
  const int h = std::max(bitmap.Height(), 1);
  std::vector<std::uint8_t> raw;
  // Each row takes a filter byte plus three bytes per pixel: 3 x 2 pixels need 2 * (1 + 9) = 20
  // bytes.
  raw.reserve(static_cast<std::size_t>(h) * (1 + static_cast<std::size_t>(w) * 3));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < w; ++x) {
      const surface::Color c = bitmap.IsEmpty() ? 0 : bitmap.PixelAt(x, y);
      raw.push_back(surface::RedOf(c));
      raw.push_back(surface::GreenOf(c));
      raw.push_back(surface::BlueOf(c));
    }
  }
  // compressBound gives the worst case; compress then overwrites packedSize with the length really
  // used, and the resize below cuts off the unused tail.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("cannot encode " + file.string());
  }
  packed.resize(packedSize);

  std::vector<std::uint8_t> header;
  PutBigEndian32(header, static_cast<std::uint32_t>(w));
  PutBigEndian32(header, static_cast<std::uint32_t>(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});

  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // A failed open also ends up here, since it leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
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
          // Rows are scanned from the top and each from the left, so this keeps the topmost
          // difference, leftmost in its row.
          if (differing++ == 0) fx = x, fy = y;
          mask.SetPixel(x, y, surface::RgbColor(255, 255, 255));
        }
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    // The count and coordinates go out before std::hex, so they stay decimal and only the colours
    // are hexadecimal.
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
