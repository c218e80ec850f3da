/*
 * Checks the render command, its file name patterns and the GIF encoder by comparing their output
 * with results worked out separately. The command tests save small gradients as PNG files, call
 * RunRender through Render, and compare the frames it writes with ones drawn directly by
 * RenderStyleFrame or with the target picture. The GIF test encodes frames, reads the palette
 * indices back with a small decoder and compares them with indices computed from the source
 * pixels. Status 0 means success, 1 a failure such as an absent picture, and 2 a usage error.
 */
#include "render.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "image_io.h"
#include "support/test_support.h"
#include "surface/raster.h"
#include "transitions/frame_routine.h"

namespace lanternslide::tools {
namespace {

using lanternslide::testing::BitmapsEqual;
using lanternslide::testing::TempDir;
using surface::Bitmap;

// Seeds 1 and 2 give pictures that differ at every pixel, by 1 in red and 40 in blue, so old and
// new pixels cannot be confused. At 48 by 30 with these seeds no channel passes 255.
Bitmap Gradient(int w, int h, int seed) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.SetPixel(x, y,
                 surface::RgbColor(static_cast<std::uint8_t>(x * 3 + seed),
                                   static_cast<std::uint8_t>(y * 5),
                                   static_cast<std::uint8_t>(seed * 40)));
    }
  }
  return b;
}

struct RenderRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the command in this process and gathers its status and both outputs. The views point into
// args, which is held by value and so outlives the call.
RenderRun Render(std::vector<std::string> args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunRender(views, out, err);
  return {status, out.str(), err.str()};
}

// A doubled percent sign is literal text and does not count as a conversion. Widths such as %05d,
// other conversions and a lone percent sign at the end are refused even when a proper %d is
// present.
TEST(FramePatternTest, ExactlyOnePercentDAndNoOtherConversion) {
  struct Row {
    const char* pattern;
    bool good;
    const char* formatted37;
  };
  const Row rows[] = {
      {"frame-%d.png", true, "frame-37.png"},
      {"%d", true, "37"},
      {"100%%-%d.png", true, "100%-37.png"},
      {"frame.png", false, ""},
      {"%d-%d.png", false, ""},
      {"%s-%d.png", false, ""},
      {"%05d.png", false, ""},
      {"frame-%d.png%", false, ""},
      {"%n%d", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    // An empty result means the pattern is accepted; otherwise it holds the complaint. Only
    // accepted patterns go on to be formatted.
    EXPECT_EQ(CheckFramePattern(row.pattern).empty(), row.good);
    if (row.good) {
      EXPECT_EQ(FormatFramePattern(row.pattern, 37), row.formatted37);
    }
  }
}

class RenderCommandTest : public ::testing::Test {
 protected:
  // The folder and both images are members with initialisers, so they are ready before this runs.
  // The 10 by 10 picture is there for the size mismatch case.
  void SetUp() override {
    SavePngFile(oldImage, dir / "old.png");
    SavePngFile(newImage, dir / "new.png");
    SavePngFile(Gradient(10, 10, 3), dir / "small.png");
  }
  std::string P(const char* name) const { return (dir / name).string(); }

  TempDir dir;
  Bitmap oldImage = Gradient(48, 30, 1);
  Bitmap newImage = Gradient(48, 30, 2);
};

TEST_F(RenderCommandTest, WritesEveryFrameAsThePlayerComputesThem) {
  // With a step of 30 the frames fall at 30, 60 and 90. The next would be 120, so the last one is
  // held to 100.
  const RenderRun run = Render({"--from", P("old.png"), "--to", P("new.png"), "--style", "65",
                                "--step", "30", "--out", P("f%d.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Frames 30, 60, 90 and 100, computed with one generator from its starting state.
  transitions::RandomGenerator random;
  // The same bitmap and generator serve all four frames. Starting either afresh for each frame
  // could give other pixels for a style that builds on the frame before or draws random numbers.
  Bitmap frame(48, 30);
  // The loop changes only this variable and leaves the context as built, so the test relies on the
  // context seeing each new value.
  std::uint8_t progress = 0;
  transitions::FrameContext ctx{.frameImage = frame,
                                .oldImage = oldImage,
                                .newImage = newImage,
                                .style = 65,
                                .step = 30,
                                .progress = progress,
                                .random = random,
                                .painting = false,
                                .invalidateFrameRect = {},
                                .repaintNow = {},
                                .onBeforeNewFrame = {},
                                .onAfterNewFrame = {},
                                .onCustomDraw = {}};
  for (int p : {30, 60, 90, 100}) {
    SCOPED_TRACE(p);
    progress = static_cast<std::uint8_t>(p);
    transitions::RenderStyleFrame(ctx);
    const std::string file = P(("f" + std::to_string(p) + ".png").c_str());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(BitmapsEqual(LoadImageFile(file), frame, "render-frame"));
  }
  // Progress 0 is the untouched old picture and is not written as a frame.
  EXPECT_FALSE(std::filesystem::exists(P("f0.png")));
}

TEST_F(RenderCommandTest, ProgressListWritesOnlyThoseFrames) {
  const RenderRun run = Render({"--from", P("old.png"), "--to", P("new.png"), "--style", "127",
                                "--progress", "8,100", "--out", P("g%d.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    // The folder also holds the three input pictures, and none of their names starts with g.
    if (entry.path().filename().string().starts_with("g"))
      written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  // The sort is by text, so g100 comes before g8.
  EXPECT_EQ(written, (std::vector<std::string>{"g100.png", "g8.png"}));
  // At progress 100 the transition is complete and the frame must equal the new picture exactly.
  EXPECT_TRUE(BitmapsEqual(LoadImageFile(P("g100.png")), newImage, "render-100"));
}

// Each row has a single mistake, so the expected message can only come from that one. Style 256 is
// one past the top of the range, and steps of 3 pass from 48 to 51 without reaching 50.
TEST_F(RenderCommandTest, UsageErrors) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"sizes differ",
       {"--from", P("old.png"), "--to", P("small.png"), "--style", "1", "--out", P("x%d.png")},
       "the pictures differ in size"},
      {"bad pattern",
       {"--from", P("old.png"), "--to", P("new.png"), "--style", "1", "--out", P("x.png")},
       "exactly one %d"},
      {"style out of range",
       {"--from", P("old.png"), "--to", P("new.png"), "--style", "256", "--out", P("x%d.png")},
       "--style needs a whole number from 0 to 255"},
      {"progress not reached",
       {"--from", P("old.png"), "--to", P("new.png"), "--style", "1", "--progress", "50", "--step",
        "3", "--out", P("x%d.png")},
       "progress 50 is not a frame"},
      {"missing style",
       {"--from", P("old.png"), "--to", P("new.png"), "--out", P("x%d.png")},
       "--style is required"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RenderRun run = Render(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  }
  // The arguments are well formed and only the picture is absent, hence status 1 and not 2.
  const RenderRun missing = Render(
      {"--from", P("none.png"), "--to", P("new.png"), "--style", "1", "--out", P("x%d.png")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Render({"--help"}).status, 0);
}

// A GIF reader just large enough to check the encoder: global palette, image blocks, LZW.
std::vector<std::vector<std::uint8_t>> DecodeGifIndices(const std::vector<std::uint8_t>& gif,
                                                        int& w, int& h) {
  std::vector<std::vector<std::uint8_t>> frames;
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  w = gif[6] | (gif[7] << 8);
  h = gif[8] | (gif[9] << 8);
  // The header and screen descriptor take 13 bytes, then come three bytes per palette colour. A
  // size field of 7 means 2 << 7 = 256 colours, so the blocks start at 13 + 768 = 781.
  std::size_t i = 13 + 3 * (2 << (gif[10] & 7));
  while (i < gif.size() && gif[i] != 0x3B) {
    if (gif[i] == 0x21) {  // extension: skip its sub-blocks
      // Steps over the introducer and the label. Sub-blocks follow, each with a length byte in
      // front, until a length of 0.
      i += 2;
      while (gif[i] != 0) i += gif[i] + 1;
      ++i;
      continue;
    }
    EXPECT_EQ(gif[i], 0x2C);
    // Skips the separator and nine bytes of position, size and flags. The flags are not read, so a
    // frame must have no palette of its own and must not be interlaced.
    i += 10;
    const int minSize = gif[i++];
    std::vector<std::uint8_t> data;
    while (gif[i] != 0) {
      // Codes may straddle two sub-blocks, so the pieces are joined into one run of bits before
      // any are read.
      data.insert(data.end(), gif.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  gif.begin() + static_cast<std::ptrdiff_t>(i) + 1 + gif[i]);
      i += gif[i] + 1;
    }
    ++i;
    const int clear = 1 << minSize;
    std::vector<std::vector<std::uint8_t>> table;
    auto reset = [&] {
      table.clear();
      // The two extra entries stand in for the clear and end codes and are never looked up. They
      // keep index and code equal: with a minimum size of 8, the first learned string is 258.
      for (int c = 0; c < clear + 2; ++c) table.push_back({static_cast<std::uint8_t>(c)});
    };
    reset();
    int size = minSize + 1;
    std::size_t bit = 0;
    std::vector<std::uint8_t> pixels;
    int previous = -1;
    for (;;) {
      int code = 0;
      // GIF packs codes from the lowest bit up, so the first bit read becomes bit 0 of the code.
      for (int k = 0; k < size; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
      if (code == clear) {
        reset();
        size = minSize + 1;
        previous = -1;
        continue;
      }
      if (code == clear + 1) break;
      std::vector<std::uint8_t> entry;
      if (code < static_cast<int>(table.size())) {
        entry = table[static_cast<std::size_t>(code)];
      } else {
        // The encoder may send a code in the same step that defines it. For pixels 5 5 5 the codes
        // are 5 and then 258, not yet in the table: the previous string {5} plus its own first
        // value gives {5, 5}.
        entry = table[static_cast<std::size_t>(previous)];
        entry.push_back(entry[0]);
      }
      // The first code after a clear has no predecessor and adds nothing. Codes have at most 12
      // bits, so the table stops at 4096 entries.
      if (previous >= 0 && table.size() < 4096) {
        std::vector<std::uint8_t> added = table[static_cast<std::size_t>(previous)];
        added.push_back(entry[0]);
        table.push_back(added);
        // Has to follow the add: once 512 entries exist the next code can be 512, which needs 10
        // bits. Growing one code early or late would misread the rest of the stream.
        if (table.size() == (1u << size) && size < 12) ++size;
      }
      pixels.insert(pixels.end(), entry.begin(), entry.end());
      previous = code;
    }
    frames.push_back(pixels);
  }
  return frames;
}

// Compares size, frame count and indices. The decoder skips the palette's colours and the
// extension blocks, so those are not checked here.
TEST(GifEncoderTest, DecodesBackToThePaletteIndices) {
  // Enough varied pixels to fill the code table several times over.
  std::vector<Bitmap> frames;
  for (int f = 0; f < 3; ++f) {
    Bitmap b(97, 83);
    for (int y = 0; y < 83; ++y) {
      for (int x = 0; x < 97; ++x) {
        b.SetPixel(x, y,
                   surface::RgbColor(static_cast<std::uint8_t>((x * 37 + y * 11 + f * 50) % 256),
                                     static_cast<std::uint8_t>((x * x + y) % 256),
                                     static_cast<std::uint8_t>((y * 91 + f) % 256)));
      }
    }
    frames.push_back(b);
  }
  const std::vector<std::uint8_t> gif = EncodeGif(frames, 40);
  int w = 0;
  int h = 0;
  const auto decoded = DecodeGifIndices(gif, w, h);
  EXPECT_EQ(w, 97);
  EXPECT_EQ(h, 83);
  ASSERT_EQ(decoded.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    // Guards the indexing below, which would read past the end of a short frame.
    ASSERT_EQ(decoded[f].size(), 97u * 83u);
    for (int y = 0; y < 83; ++y) {
      for (int x = 0; x < 97; ++x) {
        const surface::Color c = frames[f].PixelAt(x, y);
        // The palette: 6 levels of red, 7 of green, 6 of blue, nearest level each.
        const int r = (surface::RedOf(c) * 5 + 127) / 255;
        // Adding 127 before dividing rounds to the nearest level. Green 128 gives (768 + 127) /
        // 255 = 3, and 255 gives 6, the highest.
        const int g = (surface::GreenOf(c) * 6 + 127) / 255;
        const int b = (surface::BlueOf(c) * 5 + 127) / 255;
        // Blue varies fastest, then green in steps of 6, then red in steps of 7 * 6 = 42. The
        // largest index is 210 + 36 + 5 = 251, so 252 colours fit in a byte. The assertion stops
        // at the first wrong pixel, since one decoding slip would spoil thousands after it.
        ASSERT_EQ(decoded[f][static_cast<std::size_t>(y * 97 + x)], r * 42 + g * 6 + b)
            << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace lanternslide::tools
