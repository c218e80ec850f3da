#pragma once

#include "platform/text.h"

namespace lanternslide::platform::headless {

// A text renderer for logic tests, independent of installed fonts: with h = |font.height|
// (11 for a height of 0), every character (UTF-8 code point; each byte of an invalid
// sequence counts as one) is a box max(1, h / 2) pixels wide and h high, and Draw fills each
// box with the colour. The face, bold and italic are ignored. Widths that would pass INT_MAX
// stop there.
class BoxTextRenderer final : public TextRenderer {
 public:
  TextExtent Measure(std::string_view text, const FontSpec& font) override;
  void Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
            const FontSpec& font) override;
};

}  // namespace lanternslide::platform::headless
