#pragma once

#include <string>
#include <string_view>

#include "surface/bitmap.h"
#include "surface/geometry.h"

namespace lanternslide::platform {

// The font of a line of text, as the show's font record gives it.
struct FontSpec {
  // Family name as the show names it, e.g. "Arial", "MS Sans Serif". A backend that lacks the
  // face draws with a close substitute; an empty name asks for the default face.
  std::string face;
  // Pixels: negative = character height (em size) without internal leading; positive = cell
  // height (ascent + descent). 0 asks for the default size of a new font (an em of 11 pixels).
  int height = -11;
  // $00BBGGRR as in surface/geometry.h; the high byte is ignored (the caller resolves system
  // colours before it gets here).
  surface::Color color = 0;
  bool bold = false, italic = false;
};

// The size of a measured line, in pixels.
struct TextExtent {
  int width = 0;
  int height = 0;
};

// Draws one line of text over a frame (the show window's text line). A renderer keeps caches
// of faces and glyphs, bounded in size, so drawing the same line on every slide is cheap.
class TextRenderer {
 public:
  virtual ~TextRenderer() = default;

  // Main thread only; called by the show window before it places the line (bottom centre).
  // `text` is UTF-8, one line; invalid sequences count as one replacement character each.
  // Width = advance width of the line (kerning included); height = the font's line height
  // (ascent + descent). An empty text is 0 wide and still a line high.
  virtual TextExtent Measure(std::string_view text, const FontSpec& font) = 0;

  // Main thread only; called by the show window while it composes a frame. Draws `text` with
  // the top-left corner of its line box at `at` (baseline at at.y + ascent), anti-aliased, no
  // background, cut at the bitmap's edges: any `at`, however far outside, is safe. A pixel
  // fully covered by a glyph gets `font.color` exactly; pixels no glyph touches keep their
  // value.
  virtual void Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
                    const FontSpec& font) = 0;
};

}  // namespace lanternslide::platform
