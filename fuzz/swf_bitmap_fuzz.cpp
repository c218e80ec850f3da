// Reads arbitrary bytes as a Flash movie of pictures, plain and (with the signature changed)
// as a zlib-compressed body, and takes every picture it gives. No exception may come out; a
// picture out of frame order or past the frame bound, or one that is not a single JPEG stream,
// is a finding, as are a crash, a sanitizer report, or memory or time out of proportion to the
// input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/swf_bitmap_movie.h"

namespace {

void TakePictures(std::span<const std::uint8_t> bytes) {
  using namespace lanternslide::platform;
  SwfPictureReader reader(SwfBytes(bytes));
  std::int32_t last = -1;
  while (const auto picture = reader.Next()) {
    if (picture->frame <= last || picture->frame >= kSwfMaxPictureFrames) __builtin_trap();
    const std::vector<std::uint8_t>& jpeg = *picture->jpeg;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[jpeg.size() - 2] != 0xFF ||
        jpeg[jpeg.size() - 1] != 0xD9) {
      __builtin_trap();
    }
    last = picture->frame;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  TakePictures(bytes);
  if (size >= 3) {
    std::vector<std::uint8_t> other(bytes.begin(), bytes.end());
    other[0] = other[0] == 'C' ? 'F' : 'C';
    other[1] = 'W';
    other[2] = 'S';
    TakePictures(other);
  }
  return 0;
}
