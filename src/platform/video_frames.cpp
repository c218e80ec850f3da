#include "platform/video_frames.h"

#include <algorithm>
#include <cstring>

namespace lanternslide::platform {

namespace {

// The sizes of a frame's planes, all checked against overflow.
struct Planes {
  std::size_t planeRows = 0;     // rows of the first plane
  std::size_t chromaStride = 0;  // bytes from one chroma row to the next
  std::size_t uStart = 0;        // where the (interleaved, for NV12) chroma plane begins
  std::size_t vStart = 0;        // I420: where the V plane begins
  std::size_t bytes = 0;         // the end of the last byte read
};

std::optional<std::size_t> Multiply(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

std::optional<std::size_t> Add(std::size_t a, std::size_t b) {
  std::size_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// The end of `rows` rows of `rowBytes` bytes each, `stride` apart, from `start`.
std::optional<std::size_t> PlaneEnd(std::size_t start, std::size_t rows, std::size_t stride,
                                    std::size_t rowBytes) {
  const auto last = Multiply(rows - 1, stride);
  if (!last) return std::nullopt;
  const auto lastStart = Add(start, *last);
  return lastStart ? Add(*lastStart, rowBytes) : std::nullopt;
}

std::optional<Planes> MeasurePlanes(const VideoFrame& frame) {
  const auto rowBytes = MinimumStride(frame.layout, frame.width);
  if (!rowBytes || frame.height <= 0 || frame.stride < *rowBytes) return std::nullopt;
  const auto height = static_cast<std::size_t>(frame.height);
  Planes planes;
  planes.planeRows = frame.planeRows == 0 ? height : frame.planeRows;
  if (planes.planeRows < height) return std::nullopt;
  // A bottom-up frame's picture lies at the far end of its padded rows.
  const auto end = PlaneEnd(0, frame.bottomUp ? planes.planeRows : height, frame.stride, *rowBytes);
  if (!end) return std::nullopt;
  planes.bytes = *end;
  if (frame.layout != PixelLayout::kNv12 && frame.layout != PixelLayout::kI420) return planes;

  const std::size_t chromaRows = (height + 1) / 2;
  const std::size_t chromaWidth = (static_cast<std::size_t>(frame.width) + 1) / 2;
  const auto lumaPlane = Multiply(planes.planeRows, frame.stride);
  if (!lumaPlane) return std::nullopt;
  planes.uStart = *lumaPlane;
  std::optional<std::size_t> chromaEnd;
  if (frame.layout == PixelLayout::kNv12) {
    planes.chromaStride = frame.stride;
    chromaEnd = PlaneEnd(planes.uStart, chromaRows, planes.chromaStride, 2 * chromaWidth);
  } else {
    planes.chromaStride = (frame.stride + 1) / 2;
    const auto uPlane = Multiply((planes.planeRows + 1) / 2, planes.chromaStride);
    const auto vStart = uPlane ? Add(planes.uStart, *uPlane) : std::nullopt;
    if (!vStart) return std::nullopt;
    planes.vStart = *vStart;
    chromaEnd = PlaneEnd(planes.vStart, chromaRows, planes.chromaStride, chromaWidth);
  }
  if (!chromaEnd) return std::nullopt;
  planes.bytes = *chromaEnd;
  return planes;
}

// Limited-range YUV to RGB in 16.16 fixed point: the luma scale and the chroma terms.
struct Coefficients {
  int luma;
  int redFromV;
  int greenFromU;
  int greenFromV;
  int blueFromU;
};
constexpr Coefficients kBt601{76309, 104597, -25675, -53279, 132201};
constexpr Coefficients kBt709{76309, 117489, -13975, -34925, 138438};

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// One pixel from its Y and its block's U and V.
inline void PutPixel(std::uint8_t* out, const Coefficients& k, int y, int u, int v) {
  const int luma = (y - 16) * k.luma + 32768;  // rounded on the shift
  u -= 128;
  v -= 128;
  out[0] = Clamp((luma + k.blueFromU * u) >> 16);
  out[1] = Clamp((luma + k.greenFromU * u + k.greenFromV * v) >> 16);
  out[2] = Clamp((luma + k.redFromV * v) >> 16);
  out[3] = 255;
}

// Where the samples of one row of pixels lie: the luma (or packed) row and the chroma rows
// of its block.
struct RowSamples {
  const std::uint8_t* luma;
  const std::uint8_t* u;
  const std::uint8_t* v;
};

// The samples of pixel x of a row, per layout; the layout is chosen once per frame.
struct Nv12 {
  static void Pixel(const RowSamples& row, int x, int& y, int& u, int& v) {
    y = row.luma[x];
    u = row.u[(x & ~1)];
    v = row.u[(x & ~1) + 1];
  }
};
struct I420 {
  static void Pixel(const RowSamples& row, int x, int& y, int& u, int& v) {
    y = row.luma[x];
    u = row.u[x >> 1];
    v = row.v[x >> 1];
  }
};
struct Yuy2 {
  static void Pixel(const RowSamples& row, int x, int& y, int& u, int& v) {
    const std::uint8_t* pair = row.luma + 4 * (x >> 1);
    y = pair[2 * (x & 1)];
    u = pair[1];
    v = pair[3];
  }
};

template <typename Layout>
void ConvertYuv(const VideoFrame& frame, const Planes& planes, const Coefficients& k,
                std::uint8_t* target, std::size_t targetStride) {
  const std::uint8_t* bytes = frame.bytes.data();
  for (int y = 0; y < frame.height; ++y) {
    const std::size_t chromaRow = static_cast<std::size_t>(y / 2) * planes.chromaStride;
    const RowSamples row{bytes + static_cast<std::size_t>(y) * frame.stride,
                         bytes + planes.uStart + chromaRow, bytes + planes.vStart + chromaRow};
    std::uint8_t* out = target + static_cast<std::size_t>(y) * targetStride;
    for (int x = 0; x < frame.width; ++x, out += 4) {
      int luma = 0, u = 0, v = 0;
      Layout::Pixel(row, x, luma, u, v);
      PutPixel(out, k, luma, u, v);
    }
  }
}

void CopyBgrx(const VideoFrame& frame, std::uint8_t* target, std::size_t targetStride) {
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) {
    std::uint8_t* out = target + static_cast<std::size_t>(y) * targetStride;
    std::memcpy(out, frame.bytes.data() + StoredRow(frame, y) * frame.stride, rowBytes);
    for (std::size_t x = 3; x < rowBytes; x += 4) out[x] = 255;
  }
}

}  // namespace

YuvMatrix DefaultYuvMatrix(int height) {
  return height >= 720 ? YuvMatrix::kBt709 : YuvMatrix::kBt601;
}

std::optional<std::size_t> MinimumStride(PixelLayout layout, int width) {
  if (width <= 0) return std::nullopt;
  const auto pixels = static_cast<std::size_t>(width);
  const std::size_t pairs = (pixels + 1) / 2;
  switch (layout) {
    case PixelLayout::kNv12:
      // The interleaved chroma row of an odd width reaches one byte past its luma row.
      return 2 * pairs;
    case PixelLayout::kYuy2:
      return 4 * pairs;
    case PixelLayout::kI420:
      return pixels;
    case PixelLayout::kBgrx:
      return 4 * pixels;
  }
  return std::nullopt;
}

std::size_t StoredRow(const VideoFrame& frame, int row) {
  const auto picture = static_cast<std::size_t>(row);
  if (!frame.bottomUp) return picture;
  const std::size_t rows =
      frame.planeRows == 0 ? static_cast<std::size_t>(frame.height) : frame.planeRows;
  return rows - 1 - picture;
}

std::optional<std::size_t> FrameBytes(const VideoFrame& frame) {
  const auto planes = MeasurePlanes(frame);
  if (!planes) return std::nullopt;
  return planes->bytes;
}

bool ConvertToBgrx(const VideoFrame& frame, YuvMatrix matrix, std::span<std::uint8_t> target,
                   std::size_t targetStride) {
  if (frame.bottomUp && frame.layout != PixelLayout::kBgrx) return false;
  const auto planes = MeasurePlanes(frame);
  if (!planes || frame.bytes.size() < planes->bytes) return false;
  const auto targetEnd = PlaneEnd(0, static_cast<std::size_t>(frame.height), targetStride,
                                  static_cast<std::size_t>(frame.width) * 4);
  if (targetStride < static_cast<std::size_t>(frame.width) * 4 || !targetEnd ||
      target.size() < *targetEnd) {
    return false;
  }
  const Coefficients& k = matrix == YuvMatrix::kBt709 ? kBt709 : kBt601;
  switch (frame.layout) {
    case PixelLayout::kNv12:
      ConvertYuv<Nv12>(frame, *planes, k, target.data(), targetStride);
      break;
    case PixelLayout::kI420:
      ConvertYuv<I420>(frame, *planes, k, target.data(), targetStride);
      break;
    case PixelLayout::kYuy2:
      ConvertYuv<Yuy2>(frame, *planes, k, target.data(), targetStride);
      break;
    case PixelLayout::kBgrx:
      CopyBgrx(frame, target.data(), targetStride);
      break;
  }
  return true;
}

}  // namespace lanternslide::platform
