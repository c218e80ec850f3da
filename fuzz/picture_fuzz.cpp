// Decodes arbitrary bytes as a picture file, the way the player and the tools do: the first
// byte picks the drawn size, the rest is tried as a JPEG and as a Windows bitmap, each drawn
// through Render and decoded at full size. Only the decoders' own errors may come out; a
// crash, a sanitizer report, another exception, or memory or time out of proportion to the
// input and the drawn size (libFuzzer's -rss_limit_mb and -timeout) is a finding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "package/errors.h"
#include "package/picture.h"

using namespace lanternslide::package;

namespace {

struct Size {
  int width;
  int height;
};
// A small screen, a preview pane, and the thin extremes of the resampler. Larger screens
// take the same paths with more rows, at a fraction of the executions per second.
constexpr std::array<Size, 4> kSizes = {{{800, 600}, {152, 112}, {1, 1}, {7, 600}}};

void Draw(TPicture& picture, Size size) {
  (void)picture.Render(size.width, size.height);
  (void)picture.Pixels();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Size drawn = kSizes[data[0] % kSizes.size()];
  const std::vector<std::uint8_t> file(data + 1, data + size);
  try {
    TPicture picture;
    picture.SetJpeg(file);
    Draw(picture, drawn);
  } catch (const PackageError&) {
  }
  try {
    TPicture picture;
    picture.SetBitmapFile(file);
    Draw(picture, drawn);
  } catch (const PackageError&) {
  }
  return 0;
}
