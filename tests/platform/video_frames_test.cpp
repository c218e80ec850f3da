// Decoded video frames to 32-bit rows: the known colours of each YUV layout and matrix, each
// 2 x 2 block's own chroma, stride and plane padding, odd sizes, bottom-up rows (padded too),
// where each row of a padded frame is stored, and frames whose buffers or sizes do not hold up.

#include "platform/video_frames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace lanternslide::platform {
namespace {

struct Rgb {
  int r, g, b;
};
struct Yuv {
  int y, u, v;
};
// A colour and its limited-range YUV under one matrix.
struct KnownColour {
  const char* name;
  Rgb rgb;
  Yuv yuv;
};

const std::vector<KnownColour> kBt601Colours = {
    {"black", {0, 0, 0}, {16, 128, 128}},  {"white", {255, 255, 255}, {235, 128, 128}},
    {"red", {255, 0, 0}, {81, 90, 240}},   {"green", {0, 255, 0}, {145, 54, 34}},
    {"blue", {0, 0, 255}, {41, 240, 110}},
};
const std::vector<KnownColour> kBt709Colours = {
    {"black", {0, 0, 0}, {16, 128, 128}},  {"white", {255, 255, 255}, {235, 128, 128}},
    {"red", {255, 0, 0}, {63, 102, 240}},  {"green", {0, 255, 0}, {173, 42, 26}},
    {"blue", {0, 0, 255}, {32, 240, 118}},
};

// Bytes that no sample of the frame may be read from: padding at the ends of rows and
// planes. Read as luma or chroma they would show as a colour far from every known one.
constexpr std::uint8_t kPadding = 0xC5;

// A frame of one layout whose 2 x 2 blocks each have a colour of their own, written sample by
// sample as the layout lays them out, with every byte between them left as padding.
class FrameBuilder {
 public:
  FrameBuilder(PixelLayout layout, int width, int height, std::size_t stride,
               std::size_t planeRows = 0, bool bottomUp = false) {
    frame_.layout = layout;
    frame_.width = width;
    frame_.height = height;
    frame_.stride = stride;
    frame_.planeRows = planeRows;
    frame_.bottomUp = bottomUp;
    const auto size = FrameBytes(frame_);
    EXPECT_TRUE(size);
    bytes_.assign(size.value_or(0), kPadding);
  }

  // Gives the block at (bx, by) a colour; for kBgrx, the RGB of the same colour.
  void SetBlock(int bx, int by, const KnownColour& colour) {
    const std::size_t rows = Rows();
    const std::size_t chromaStride = (frame_.stride + 1) / 2;
    for (int y = 2 * by; y < std::min(2 * by + 2, frame_.height); ++y) {
      for (int x = 2 * bx; x < std::min(2 * bx + 2, frame_.width); ++x) {
        const std::size_t row = static_cast<std::size_t>(y) * frame_.stride;
        switch (frame_.layout) {
          case PixelLayout::kNv12:
          case PixelLayout::kI420:
            bytes_.at(row + static_cast<std::size_t>(x)) = Byte(colour.yuv.y);
            break;
          case PixelLayout::kYuy2:
            bytes_.at(row + static_cast<std::size_t>(4 * bx + 2 * (x & 1))) = Byte(colour.yuv.y);
            bytes_.at(row + static_cast<std::size_t>(4 * bx + 1)) = Byte(colour.yuv.u);
            bytes_.at(row + static_cast<std::size_t>(4 * bx + 3)) = Byte(colour.yuv.v);
            break;
          case PixelLayout::kBgrx: {
            // Bottom-up, the first stored row is the last of the padded rows.
            const std::size_t stored = frame_.bottomUp ? rows - 1 - static_cast<std::size_t>(y)
                                                       : static_cast<std::size_t>(y);
            std::uint8_t* pixel = &bytes_.at(stored * frame_.stride + 4 * x);
            pixel[0] = Byte(colour.rgb.b);
            pixel[1] = Byte(colour.rgb.g);
            pixel[2] = Byte(colour.rgb.r);
            break;
          }
        }
      }
    }
    const std::size_t luma = rows * frame_.stride;
    if (frame_.layout == PixelLayout::kNv12) {
      const std::size_t at = luma + static_cast<std::size_t>(by) * frame_.stride + 2 * bx;
      bytes_.at(at) = Byte(colour.yuv.u);
      bytes_.at(at + 1) = Byte(colour.yuv.v);
    } else if (frame_.layout == PixelLayout::kI420) {
      const std::size_t at = static_cast<std::size_t>(by) * chromaStride + bx;
      bytes_.at(luma + at) = Byte(colour.yuv.u);
      bytes_.at(luma + (rows + 1) / 2 * chromaStride + at) = Byte(colour.yuv.v);
    }
  }

  VideoFrame Frame() const {
    VideoFrame frame = frame_;
    frame.bytes = bytes_;
    return frame;
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::size_t Rows() const {
    return frame_.planeRows == 0 ? static_cast<std::size_t>(frame_.height) : frame_.planeRows;
  }
  static std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

  VideoFrame frame_;
  std::vector<std::uint8_t> bytes_;
};

struct Converted {
  std::vector<std::uint8_t> pixels;
  std::size_t stride = 0;
  Rgb At(int x, int y) const {
    const std::uint8_t* p = &pixels.at(static_cast<std::size_t>(y) * stride + 4 * x);
    return {p[2], p[1], p[0]};
  }
};

// Converts with a target stride a little wider than the rows, whose padding must stay as it
// was.
Converted Convert(const VideoFrame& frame, YuvMatrix matrix) {
  Converted out;
  out.stride = static_cast<std::size_t>(frame.width) * 4 + 8;
  out.pixels.assign(out.stride * static_cast<std::size_t>(frame.height), 0x5A);
  EXPECT_TRUE(ConvertToBgrx(frame, matrix, out.pixels, out.stride));
  for (int y = 0; y < frame.height; ++y) {
    for (std::size_t x = static_cast<std::size_t>(frame.width) * 4; x < out.stride; ++x) {
      EXPECT_EQ(out.pixels[static_cast<std::size_t>(y) * out.stride + x], 0x5A) << "row " << y;
    }
  }
  return out;
}

::testing::AssertionResult Near(const Rgb& actual, const Rgb& expected) {
  if (std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 &&
      std::abs(actual.b - expected.b) <= 2) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

struct LayoutCase {
  const char* name;
  PixelLayout layout;
  int width, height;
  std::size_t stride, planeRows;
  bool bottomUp;
};

const std::vector<LayoutCase> kLayoutCases = {
    {"NV12", PixelLayout::kNv12, 6, 4, 6, 0, false},
    {"NV12 odd sizes, padded rows and plane", PixelLayout::kNv12, 5, 3, 9, 6, false},
    {"I420", PixelLayout::kI420, 6, 4, 6, 0, false},
    {"I420 odd sizes, padded rows and plane", PixelLayout::kI420, 5, 3, 7, 5, false},
    {"YUY2", PixelLayout::kYuy2, 6, 4, 12, 0, false},
    {"YUY2 odd sizes, padded rows", PixelLayout::kYuy2, 5, 3, 16, 0, false},
    {"BGRX padded rows", PixelLayout::kBgrx, 5, 3, 24, 0, false},
    {"BGRX bottom-up", PixelLayout::kBgrx, 5, 3, 20, 0, true},
    // The picture is the top of a frame decoded with padding rows below it, which a bottom-up
    // buffer stores first.
    {"BGRX bottom-up, padded rows and plane", PixelLayout::kBgrx, 5, 3, 24, 6, true},
};

// Each block of the frame gets the next known colour in turn, and each pixel must come out
// as its own block's colour: no sample is taken from the padding or a neighbouring block.
TEST(VideoFrames, EachBlockShowsItsKnownColour) {
  struct MatrixCase {
    YuvMatrix matrix;
    const std::vector<KnownColour>* colours;
  };
  for (const MatrixCase& m : {MatrixCase{YuvMatrix::kBt601, &kBt601Colours},
                              MatrixCase{YuvMatrix::kBt709, &kBt709Colours}}) {
    for (const LayoutCase& c : kLayoutCases) {
      SCOPED_TRACE(::testing::Message()
                   << c.name << (m.matrix == YuvMatrix::kBt709 ? ", BT.709" : ", BT.601"));
      FrameBuilder builder(c.layout, c.width, c.height, c.stride, c.planeRows, c.bottomUp);
      const int blocksAcross = (c.width + 1) / 2;
      const int blocksDown = (c.height + 1) / 2;
      auto colourOf = [&](int bx, int by) -> const KnownColour& {
        return (*m.colours)[static_cast<std::size_t>(by * blocksAcross + bx) % m.colours->size()];
      };
      for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) builder.SetBlock(bx, by, colourOf(bx, by));
      }
      const Converted out = Convert(builder.Frame(), m.matrix);
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const KnownColour& colour = colourOf(x / 2, y / 2);
          EXPECT_TRUE(Near(out.At(x, y), colour.rgb)) << colour.name << " at " << x << ", " << y;
          EXPECT_EQ(out.pixels[static_cast<std::size_t>(y) * out.stride + 4 * x + 3], 255);
        }
      }
    }
  }
}

// Where each row of the picture is stored, for pictures shown from the top of a padded frame
// (1080 rows decoded as 1088).
TEST(VideoFrames, StoredRowsCountFromTheFramesFullHeight) {
  struct Case {
    const char* name;
    int height;
    std::size_t planeRows;
    bool bottomUp;
    int row;
    std::size_t stored;
  };
  const Case cases[] = {
      {"top-down, first row", 1080, 1088, false, 0, 0},
      {"top-down, last row", 1080, 1088, false, 1079, 1079},
      {"bottom-up, first row", 1080, 0, true, 0, 1079},
      {"bottom-up, last row", 1080, 0, true, 1079, 0},
      {"bottom-up padded, first row", 1080, 1088, true, 0, 1087},
      {"bottom-up padded, last row", 1080, 1088, true, 1079, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoFrame frame;
    frame.layout = PixelLayout::kBgrx;
    frame.width = 1920;
    frame.height = c.height;
    frame.stride = 1920 * 4;
    frame.planeRows = c.planeRows;
    frame.bottomUp = c.bottomUp;
    EXPECT_EQ(StoredRow(frame, c.row), c.stored);
  }
}

TEST(VideoFrames, HighDefinitionAssumesBt709) {
  EXPECT_EQ(DefaultYuvMatrix(576), YuvMatrix::kBt601);
  EXPECT_EQ(DefaultYuvMatrix(719), YuvMatrix::kBt601);
  EXPECT_EQ(DefaultYuvMatrix(720), YuvMatrix::kBt709);
  EXPECT_EQ(DefaultYuvMatrix(1080), YuvMatrix::kBt709);
}

// A buffer one byte shorter than its frame needs is refused whole, for every layout: the last
// byte a conversion reads is exactly the last byte of the buffer.
TEST(VideoFrames, BufferOneByteShortIsRefused) {
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    FrameBuilder builder(c.layout, c.width, c.height, c.stride, c.planeRows, c.bottomUp);
    VideoFrame frame = builder.Frame();
    frame.bytes = frame.bytes.first(frame.bytes.size() - 1);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(c.width * c.height) * 4, 0x5A);
    EXPECT_FALSE(
        ConvertToBgrx(frame, YuvMatrix::kBt601, target, static_cast<std::size_t>(c.width) * 4));
    EXPECT_EQ(target, std::vector<std::uint8_t>(target.size(), 0x5A)) << "nothing written";
  }
}

TEST(VideoFrames, SizesThatAreNoFrameAreRefused) {
  const std::vector<std::uint8_t> bytes(4096, 16);
  std::vector<std::uint8_t> target(4096);
  struct Case {
    const char* name;
    VideoFrame frame;
    std::size_t targetStride;
    std::size_t targetBytes;
  };
  auto frame = [&](PixelLayout layout, int width, int height, std::size_t stride,
                   std::size_t planeRows = 0, bool bottomUp = false) {
    return VideoFrame{layout, width, height, stride, planeRows, bottomUp, bytes};
  };
  const std::vector<Case> cases = {
      {"zero width", frame(PixelLayout::kNv12, 0, 4, 4), 16, 64},
      {"negative height", frame(PixelLayout::kI420, 4, -4, 4), 16, 64},
      {"stride shorter than a row", frame(PixelLayout::kYuy2, 4, 4, 7), 16, 64},
      {"NV12 odd width with its chroma row past the stride", frame(PixelLayout::kNv12, 5, 4, 5), 20,
       80},
      {"first plane shorter than the picture", frame(PixelLayout::kNv12, 4, 4, 4, 3), 16, 64},
      {"YUV stored bottom-up", frame(PixelLayout::kNv12, 4, 4, 4, 0, true), 16, 64},
      {"target stride shorter than a row", frame(PixelLayout::kNv12, 4, 4, 4), 12, 64},
      {"target too short", frame(PixelLayout::kNv12, 4, 4, 4), 16, 63},
      {"sizes past memory", frame(PixelLayout::kBgrx, INT_MAX, INT_MAX, SIZE_MAX / 2), 16, 64},
      {"plane rows past memory", frame(PixelLayout::kI420, 4, 4, 4, SIZE_MAX / 2), 16, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(target.begin(), target.end(), 0x5A);
    EXPECT_FALSE(ConvertToBgrx(c.frame, YuvMatrix::kBt601, std::span(target).first(c.targetBytes),
                               c.targetStride));
    EXPECT_EQ(target, std::vector<std::uint8_t>(target.size(), 0x5A)) << "nothing written";
  }
  EXPECT_FALSE(FrameBytes(frame(PixelLayout::kBgrx, INT_MAX, INT_MAX, SIZE_MAX / 2)));
}

}  // namespace
}  // namespace lanternslide::platform
