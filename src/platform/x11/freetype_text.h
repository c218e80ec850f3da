#pragma once

#include <memory>

#include "platform/text.h"

namespace lanternslide::platform::x11 {

// Text through fontconfig and FreeType (no window-system code; it belongs to the Linux
// backend). Fontconfig finds the face by the show's family name, with a generic family for the
// common Windows names whose own fontconfig substitute is poor; FreeType renders 8-bit
// anti-aliased glyphs, which are blended into the frame. The last few faces used and their
// glyph images are kept, within a fixed memory budget. Em sizes above kMaxPixelSize are drawn
// at kMaxPixelSize: no frame line is taller, and a show cannot make one glyph cost more.
class FreeTypeTextRenderer final : public TextRenderer {
 public:
  static constexpr int kMaxPixelSize = 2048;

  // Main thread. Never throws for a missing library or font: a renderer without a usable face
  // measures lines as 0 wide (and as high as asked) and draws nothing.
  FreeTypeTextRenderer();
  ~FreeTypeTextRenderer() override;
  FreeTypeTextRenderer(const FreeTypeTextRenderer&) = delete;
  FreeTypeTextRenderer& operator=(const FreeTypeTextRenderer&) = delete;

  TextExtent Measure(std::string_view text, const FontSpec& font) override;
  void Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
            const FontSpec& font) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lanternslide::platform::x11
