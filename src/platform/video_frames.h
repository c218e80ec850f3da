#pragma once

// Decoded video frames as video decoders hand them out (planar and packed YUV, 32-bit RGB),
// converted to the 32-bit rows a window draws. Portable: no system header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lanternslide::platform {

// How the pixels of a decoded frame lie in its buffer.
enum class PixelLayout {
  // A plane of luma rows, then one of interleaved U and V rows at half the height (the
  // chroma of each 2 x 2 block of pixels), with the same stride.
  kNv12,
  // Packed rows of Y0 U Y1 V: two pixels in four bytes.
  kYuy2,
  // A plane of luma rows, then a U plane and a V plane at half the width and height, whose
  // stride is half the luma stride (rounded up).
  kI420,
  // Rows of blue, green, red and one unused byte per pixel.
  kBgrx,
};

// The colour matrix of a YUV frame, in limited range (luma 16-235, chroma 16-240): BT.601 is
// the usual for standard definition, BT.709 for high definition.
enum class YuvMatrix { kBt601, kBt709 };

// The matrix to assume for a frame of `height` rows when its source names none: BT.709 from
// 720 rows up, as decoders and players commonly assume for HD video.
YuvMatrix DefaultYuvMatrix(int height);

// A decoded frame in a buffer of bytes.
struct VideoFrame {
  PixelLayout layout = PixelLayout::kNv12;
  int width = 0;  // pixels
  int height = 0;
  // The bytes from one row of the first plane to the next (at least its row's bytes).
  std::size_t stride = 0;
  // The rows the first plane takes before the chroma planes begin: `height`, or more when the
  // decoder pads its planes to whole blocks (a 1080-row picture decoded as 1088). 0: height.
  std::size_t planeRows = 0;
  // kBgrx only: the rows are stored from the bottom row up, as in a bottom-up bitmap: the
  // first stored row is the last of the `planeRows`, padding included, and the picture is the
  // top `height` of them. The YUV layouts are always stored from the top.
  bool bottomUp = false;
  std::span<const std::uint8_t> bytes;
};

// The least stride of a frame of that layout and width (its first plane's row, packed), or
// nothing when the width is not positive.
std::optional<std::size_t> MinimumStride(PixelLayout layout, int width);

// The stored row of the first plane that holds the picture's row `row` (0 at the top): the
// same row counted from the top, or for a bottom-up frame from the bottom of its `planeRows`.
// Callers pass a row of the picture (0 to height - 1) of a frame FrameBytes accepts.
std::size_t StoredRow(const VideoFrame& frame, int row);

// The bytes a frame needs in its buffer for its layout, sizes and stride; nothing when they
// are no frame's (a size not positive, a stride shorter than a row, plane rows fewer than
// the height, or a total past what memory can hold).
std::optional<std::size_t> FrameBytes(const VideoFrame& frame);

// Writes `frame` to `target` as rows of 32-bit pixels (blue, green, red, 255), row 0 at the
// top, `targetStride` bytes apart. A YUV frame's chroma is shared by each 2 x 2 block of
// pixels (the last column and row of an odd size use the chroma of their block). Returns
// false, writing nothing, when the frame's buffer is shorter than FrameBytes, the frame is
// no frame, or the target cannot hold width x height pixels at that stride.
bool ConvertToBgrx(const VideoFrame& frame, YuvMatrix matrix, std::span<std::uint8_t> target,
                   std::size_t targetStride);

}  // namespace lanternslide::platform
