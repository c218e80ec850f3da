// Reads arbitrary bytes as a Flash movie of pictures, plain and (with the signature changed)
// as a zlib-compressed body, and takes every picture it gives; then again with a small budget
// for the pictures' bytes, which small inputs can reach. No exception may come out; a picture
// out of frame order or past the frame bound, one that is not a single JPEG stream, or pictures
// that together pass the budget are findings, as are a crash, a sanitizer report, or memory or
// time out of proportion to the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/swf_bitmap_movie.h"

namespace {

// The small budget: a few pictures of the largest JPEG tables a movie may share.
constexpr std::uint64_t kSmallBudget = 1u << 20;

// With `budget`, the distinct pictures handed out (each held here, so no address is used twice)
// must fit in it: each is one the walk kept.
void TakePictures(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> budget = {}) {
  using namespace lanternslide::platform;
  SwfPictureReader reader(SwfBytes(bytes), budget.value_or(kSwfMaxPictureBytes));
  std::int32_t last = -1;
  std::set<std::shared_ptr<const std::vector<std::uint8_t>>> kept;
  std::uint64_t keptBytes = 0;
  while (const auto picture = reader.Next()) {
    if (picture->frame <= last || picture->frame >= kSwfMaxPictureFrames) __builtin_trap();
    const std::vector<std::uint8_t>& jpeg = *picture->jpeg;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[jpeg.size() - 2] != 0xFF ||
        jpeg[jpeg.size() - 1] != 0xD9) {
      __builtin_trap();
    }
    if (budget && kept.insert(picture->jpeg).second) {
      keptBytes += jpeg.size();
      if (keptBytes > *budget) __builtin_trap();
    }
    last = picture->frame;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  TakePictures(bytes);
  TakePictures(bytes, kSmallBudget);
  if (size >= 3) {
    std::vector<std::uint8_t> other(bytes.begin(), bytes.end());
    other[0] = other[0] == 'C' ? 'F' : 'C';
    other[1] = 'W';
    other[2] = 'S';
    TakePictures(other);
  }
  return 0;
}
