/*
 * Draws text as solid boxes, one per code point, side by side in the font's colour, so the picture
 * depends on the number of characters and not on which they are. Measure and Draw both take the
 * box from BoxOf, which keeps the measured size equal to the drawn one before clipping. Positions
 * are held in 64 bits so that long texts do not overflow.
 */
#include "platform/headless/box_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/utf8.h"

namespace lanternslide::platform::headless {

namespace {

struct BoxSize {
  std::int64_t width;
  std::int64_t height;
};

// Height 0 counts as 11 and a negative height by its absolute value; the width is half of that,
// rounded down, but at least 1. So 0 gives 5 x 11 and -16 gives 8 x 16.
BoxSize BoxOf(const FontSpec& font) {
  const std::int64_t h = font.height == 0 ? 11 : std::llabs(static_cast<std::int64_t>(font.height));
  return {std::max<std::int64_t>(1, h / 2), h};
}

std::int64_t CodePointCount(std::string_view text) {
  std::int64_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) NextCodePoint(text, pos);
  return count;
}

}  // namespace

TextExtent BoxTextRenderer::Measure(std::string_view text, const FontSpec& font) {
  const BoxSize box = BoxOf(font);
  const std::int64_t width = CodePointCount(text) * box.width;
  return {static_cast<int>(std::min<std::int64_t>(width, INT_MAX)),
          static_cast<int>(std::min<std::int64_t>(box.height, INT_MAX))};
}

void BoxTextRenderer::Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
                           const FontSpec& font) {
  const BoxSize box = BoxOf(font);
  // Every box shares the line's rows, so the rows are cut once; columns are cut per box.
  const std::int64_t top = std::max<std::int64_t>(at.y, 0);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{at.y} + box.height, target.Height());
  if (top >= bottom || text.empty()) return;
  const std::uint8_t bgr[3] = {surface::BlueOf(font.color), surface::GreenOf(font.color),
                               surface::RedOf(font.color)};
  std::int64_t left = at.x;
  for (std::size_t pos = 0; pos < text.size() && left < target.Width(); left += box.width) {
    NextCodePoint(text, pos);
    const std::int64_t from = std::max<std::int64_t>(left, 0);
    const std::int64_t to = std::min<std::int64_t>(left + box.width, target.Width());
    // A box wholly left of the bitmap is skipped, but the loop still steps on: at left -12 and
    // width 5, to is -7 and from is 0.
    if (from >= to) continue;
    for (std::int64_t y = top; y < bottom; ++y) {
      std::uint8_t* p = target.Row(static_cast<int>(y)) + from * target.BytesPerPixel();
      for (std::int64_t x = from; x < to; ++x, p += target.BytesPerPixel()) {
        // Only three bytes are written, blue first; a fourth byte in the pixel would keep its
        // value.
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
      }
    }
  }
}

}  // namespace lanternslide::platform::headless
