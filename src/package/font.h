#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "package/persistent.h"

namespace lanternslide::package {

// Font pitch, as the stream names it.
enum class TFontPitch : std::int32_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// Font style bits (a set of fsBold, fsItalic, fsUnderline, fsStrikeOut).
inline constexpr std::int32_t fsBold = 1 << 0;
inline constexpr std::int32_t fsItalic = 1 << 1;
inline constexpr std::int32_t fsUnderline = 1 << 2;
inline constexpr std::int32_t fsStrikeOut = 1 << 3;

// The font of the text line. A new font has the platform's defaults for new fonts: face
// "MS Sans Serif", height -11 (8 points at 96 pixels per inch), clWindowText, DEFAULT_CHARSET,
// no style, default pitch. Published: Charset, Color, Height, Name, Pitch, Size, Style.
class TFont final : public Persistent {
 public:
  // Pixels per inch used to convert between Size (points) and Height (pixels).
  static constexpr int kPixelsPerInch = 96;

  std::string_view ClassName() const override { return "TFont"; }
  std::span<const PropertyInfo> Properties() const override;

  // The size in points derived from the height: -Height * 72 / 96, rounded.
  std::int32_t Size() const;
  // Sets the height from a size in points: -(Size * 96 / 72), rounded.
  void SetSize(std::int32_t points);

  std::string Name = "MS Sans Serif";
  std::int32_t Height = -11;  // pixels; negative: the character height without leading
  TColor Color = clWindowText;
  std::uint8_t Charset = DEFAULT_CHARSET;
  std::int32_t Style = 0;  // fsBold | fsItalic | fsUnderline | fsStrikeOut
  TFontPitch Pitch = TFontPitch::fpDefault;

  friend bool operator==(const TFont& a, const TFont& b) {
    return a.Name == b.Name && a.Height == b.Height && a.Color == b.Color &&
           a.Charset == b.Charset && a.Style == b.Style && a.Pitch == b.Pitch;
  }
};

}  // namespace lanternslide::package
