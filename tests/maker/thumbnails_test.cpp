// Thumbnails for the maker's grid: upright, within their size, never enlarged, a JPEG decoded at
// a reduced scale; made on worker threads, once each, with failures reported and a maker that
// goes while it works.

#include "thumbnails.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "image_io.h"
#include "support/test_support.h"

namespace lanternslide::maker {
namespace {

namespace fs = std::filesystem;
using surface::Bitmap;
using surface::RgbColor;

// A picture whose top half is red and bottom half blue.
Bitmap TopRedBottomBlue(int width, int height) {
  Bitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, y < height / 2 ? RgbColor(230, 20, 20) : RgbColor(20, 20, 230));
  return bitmap;
}

// A JPEG file with an EXIF block that gives `orientation`.
std::vector<std::uint8_t> WithOrientation(std::vector<std::uint8_t> jpeg, int orientation) {
  const std::vector<std::uint8_t> exif = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
      'I', 'I', 0x2A, 0, 8, 0, 0, 0,  // little-endian TIFF, first directory at 8
      1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0,
      0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  return jpeg;
}

bool Reddish(const Bitmap& b, int x, int y) { return surface::RedOf(b.PixelAt(x, y)) > 150; }
bool Bluish(const Bitmap& b, int x, int y) { return surface::BlueOf(b.PixelAt(x, y)) > 150; }

TEST(Thumbnails, UprightWithinTheirSizeAndNeverEnlarged) {
  const auto jpeg = tools::EncodeJpeg(TopRedBottomBlue(640, 320), 92);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int width, height;
    // Where red is in the thumbnail: the top half, or the right half (turned a quarter).
    bool redOnTop;
  };
  const std::vector<Case> cases = {
      {"jpeg", jpeg, 64, 32, true},
      {"jpeg turned a quarter clockwise (orientation 6)", WithOrientation(jpeg, 6), 32, 64, false},
      {"bmp", tools::EncodeBmp(TopRedBottomBlue(640, 320)), 64, 32, true},
      {"smaller than a thumbnail", tools::EncodeJpeg(TopRedBottomBlue(40, 20), 92), 40, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap thumb = MakeThumbnail(c.file, c.name, 64);
    ASSERT_EQ(thumb.Width(), c.width);
    ASSERT_EQ(thumb.Height(), c.height);
    const int w = thumb.Width(), h = thumb.Height();
    if (c.redOnTop) {
      EXPECT_TRUE(Reddish(thumb, w / 2, h / 4));
      EXPECT_TRUE(Bluish(thumb, w / 2, 3 * h / 4));
    } else {
      EXPECT_TRUE(Reddish(thumb, 3 * w / 4, h / 2));
      EXPECT_TRUE(Bluish(thumb, w / 4, h / 2));
    }
  }
  EXPECT_THROW(MakeThumbnail(std::vector<std::uint8_t>{'n', 'o'}, "no picture", 64),
               std::runtime_error);
}

// A large JPEG is never decoded at its full size: a picture whose full decode the bound refuses
// still gives its thumbnail.
TEST(Thumbnails, AJpegIsDecodedAtAReducedScale) {
  const Bitmap small = TopRedBottomBlue(64, 32);
  auto jpeg = tools::EncodeJpeg(small, 92);
  // The frame header claims 16384 x 8192 (2^27 pixels, past the full-size bound); the data
  // decode as far as they go.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0x20;  // height 8192
      jpeg[i + 6] = 0x00;
      jpeg[i + 7] = 0x40;  // width 16384
      jpeg[i + 8] = 0x00;
      break;
    }
  }
  EXPECT_THROW(package::DecodeJpeg(jpeg), std::runtime_error);
  const Bitmap thumb = MakeThumbnail(jpeg, "claims 16384 x 8192", 128);
  EXPECT_EQ(thumb.Width(), 128);
  EXPECT_EQ(thumb.Height(), 64);
}

TEST(Thumbnails, MadeOnWorkersOnceEachWithFailuresReported) {
  const lanternslide::testing::TempDir temp;
  std::vector<fs::path> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back(temp.Path() / ("p" + std::to_string(i) + ".jpg"));
    const auto jpeg = tools::EncodeJpeg(TopRedBottomBlue(200 + i, 100), 90);
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  files.push_back(temp.Path() / "missing.jpg");
  std::ofstream(temp.Path() / "text.jpg") << "not a picture";
  files.push_back(temp.Path() / "text.jpg");

  std::mutex mutex;
  std::map<fs::path, int> delivered;
  std::map<fs::path, std::string> errors;
  std::atomic<int> count{0};
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> onCaller{false};
  {
    ThumbnailMaker maker(48, 2, [&](ThumbnailMaker::Result result) {
      if (std::this_thread::get_id() == caller) onCaller = true;
      std::lock_guard<std::mutex> lock(mutex);
      ++delivered[result.file];
      if (!result.picture) errors[result.file] = result.error;
      if (result.picture) {
        EXPECT_LE(std::max(result.picture->Width(), result.picture->Height()), 48);
      }
      ++count;
    });
    maker.Request(files);
    maker.Request({files[0], files[3]});  // asked again: not made again
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count < static_cast<int>(files.size()) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_FALSE(onCaller);
  ASSERT_EQ(delivered.size(), files.size());
  for (const auto& [file, times] : delivered) EXPECT_EQ(times, 1) << file;
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[temp.Path() / "missing.jpg"].find("missing.jpg"), std::string::npos);
  EXPECT_NE(errors[temp.Path() / "text.jpg"].find("text.jpg"), std::string::npos);
}

// A maker that goes with work queued returns without making the rest.
TEST(Thumbnails, AMakerThatGoesDropsWhatIsQueued) {
  const lanternslide::testing::TempDir temp;
  const auto jpeg = tools::EncodeJpeg(TopRedBottomBlue(2000, 1000), 90);
  std::vector<fs::path> files;
  for (int i = 0; i < 200; ++i) {
    files.push_back(temp.Path() / ("p" + std::to_string(i) + ".jpg"));
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  std::atomic<int> made{0};
  {
    ThumbnailMaker maker(64, 1, [&](ThumbnailMaker::Result) { ++made; });
    maker.Request(files);
    while (made == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(made.load(), 200);
}

}  // namespace
}  // namespace lanternslide::maker
