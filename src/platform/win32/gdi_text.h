#pragma once

#include <memory>

#include "platform/text.h"

namespace lanternslide::platform::win32 {

// Text through GDI: the show's face by its name (GDI picks its own substitute for a face that
// is not installed), in grey-scale anti-aliasing (never ClearType, whose coloured fringes would
// show on a frame that is later scaled or blended). A line is drawn white on black into a
// memory bitmap only as large as the part of the line that lands on the frame, and that
// coverage is blended into the frame in the font's colour. The last few fonts used are kept.
// Heights beyond kMaxPixelSize are drawn at kMaxPixelSize: no frame line is taller, and a show
// cannot make one glyph cost more. Needs no window: it works through a memory device context.
class GdiTextRenderer final : public TextRenderer {
 public:
  static constexpr int kMaxPixelSize = 2048;

  // Main thread. Never throws for a missing font or device context: a renderer without a
  // usable font measures lines as 0 wide (and as high as asked) and draws nothing.
  GdiTextRenderer();
  ~GdiTextRenderer() override;
  GdiTextRenderer(const GdiTextRenderer&) = delete;
  GdiTextRenderer& operator=(const GdiTextRenderer&) = delete;

  TextExtent Measure(std::string_view text, const FontSpec& font) override;
  void Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
            const FontSpec& font) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lanternslide::platform::win32
