#include "platform/win32/gdi_text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

#include "platform/win32/win32_dib.h"
#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {

namespace {

// The line is the same on every slide, so a few fonts cover a whole show; the bound keeps a
// show with many sizes from holding GDI objects without end.
constexpr std::size_t kMaxFonts = 8;
constexpr int kDefaultEmPixels = 11;
// GDI calls take the text in pieces of at most this many UTF-16 units: some of them fail or
// slow down on very long strings, and a piece never splits a surrogate pair.
constexpr std::size_t kPieceUnits = 4096;
// The face that stands for "the default face": the dialog font, which the system maps to its
// own sans-serif face.
constexpr wchar_t kDefaultFace[] = L"MS Shell Dlg";

struct FontKey {
  std::wstring face;  // at most LF_FACESIZE - 1 units, no NUL
  int height = 0;     // never 0, within the size limits
  bool bold = false;
  bool italic = false;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

// A GDI font with its metrics; deleted with the object (callers deselect it first).
struct Font {
  HFONT handle = nullptr;  // null when the system made no font: nothing is drawn
  TEXTMETRICW metrics{};
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font() {
    if (handle != nullptr) DeleteObject(handle);
  }
};

constexpr bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The end of the piece of `text` that starts at `begin`: at most kPieceUnits units, and never
// between the two halves of a surrogate pair.
std::size_t PieceEnd(const std::wstring& text, std::size_t begin) {
  std::size_t end = std::min(text.size(), begin + kPieceUnits);
  if (end < text.size() && end > begin + 1 && IsLowSurrogate(text[end])) --end;
  return end;
}

// Exact rounding of v / 255 for 0 <= v <= 255 * 255.
constexpr std::uint32_t Div255(std::uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// A top-down 32-bit DIB section that GDI draws the line into, kept between calls while the
// size stays (the same line on every slide is the same size).
class CoverageBitmap {
 public:
  CoverageBitmap() = default;
  CoverageBitmap(const CoverageBitmap&) = delete;
  CoverageBitmap& operator=(const CoverageBitmap&) = delete;
  ~CoverageBitmap() { Release(); }

  // Makes the bitmap `width` by `height`, cleared to black, and selects it into `dc`. Returns
  // false when the system cannot make it (then nothing is selected).
  bool Prepare(HDC dc, int width, int height) {
    if (bitmap_ == nullptr || width != width_ || height != height_) {
      Release();
      const BITMAPINFO info = TopDownDib(width, height, 32);
      void* bits = nullptr;
      bitmap_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (bitmap_ == nullptr || bits == nullptr) {
        Release();
        return false;
      }
      bits_ = static_cast<std::uint8_t*>(bits);
      width_ = width;
      height_ = height;
    }
    const HGDIOBJ previous = SelectObject(dc, bitmap_);
    if (previous == nullptr || previous == HGDI_ERROR) return false;
    if (dc_ == nullptr) {
      dc_ = dc;
      original_ = previous;
    }
    std::memset(bits_, 0, static_cast<std::size_t>(width_) * height_ * 4);
    return true;
  }

  // The coverage of a pixel of the white-on-black line: the mean of its three channels, which
  // are equal in grey-scale anti-aliasing.
  std::uint32_t CoverageAt(int x, int y) const {
    const std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return (std::uint32_t{p[0]} + p[1] + p[2] + 1) / 3;
  }

  // Gives the bitmap back to the system, first deselecting it from the context it was in.
  void Release() {
    if (dc_ != nullptr) SelectObject(dc_, original_);
    dc_ = nullptr;
    original_ = nullptr;
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
  }

 private:
  HBITMAP bitmap_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  HDC dc_ = nullptr;            // the device context the bitmap was selected into
  HGDIOBJ original_ = nullptr;  // the bitmap that context held before
};

}  // namespace

struct GdiTextRenderer::Impl {
  HDC dc = nullptr;
  HGDIOBJ originalFont = nullptr;
  std::list<std::pair<FontKey, std::unique_ptr<Font>>> fonts;  // most recently used first
  CoverageBitmap coverage;

  Impl() {
    dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return;
    originalFont = GetCurrentObject(dc, OBJ_FONT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  }

  ~Impl() {
    if (dc == nullptr) return;
    SelectObject(dc, originalFont);
    fonts.clear();
    coverage.Release();
    DeleteDC(dc);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  static FontKey KeyFor(const FontSpec& wanted) {
    FontKey key;
    key.face = Widen(wanted.face);
    key.face = key.face.substr(0, key.face.find(L'\0'));
    if (key.face.size() > LF_FACESIZE - 1) key.face.resize(LF_FACESIZE - 1);
    if (key.face.empty()) key.face = kDefaultFace;
    const int height = wanted.height == 0 ? -kDefaultEmPixels : wanted.height;
    key.height = std::clamp(height, -kMaxPixelSize, kMaxPixelSize);
    key.bold = wanted.bold;
    key.italic = wanted.italic;
    return key;
  }

  // The font for `wanted`, selected into the device context. Null when there is no context.
  Font* Select(const FontSpec& wanted) {
    if (dc == nullptr) return nullptr;
    FontKey key = KeyFor(wanted);
    auto it = std::find_if(fonts.begin(), fonts.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it != fonts.end()) {
      fonts.splice(fonts.begin(), fonts, it);
    } else {
      auto font = Open(key);
      fonts.emplace_front(std::move(key), std::move(font));
      if (fonts.size() > kMaxFonts) {
        SelectObject(dc, originalFont);  // a font is deleted only when no context holds it
        fonts.pop_back();
      }
    }
    Font& font = *fonts.front().second;
    SelectObject(dc, font.handle != nullptr ? font.handle : originalFont);
    return &font;
  }

  std::unique_ptr<Font> Open(const FontKey& key) {
    auto font = std::make_unique<Font>();
    LOGFONTW description{};
    description.lfHeight = key.height;  // negative: em height; positive: cell height
    description.lfWeight = key.bold ? FW_BOLD : FW_NORMAL;
    description.lfItalic = key.italic ? TRUE : FALSE;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = ANTIALIASED_QUALITY;
    description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::copy(key.face.begin(), key.face.end(), description.lfFaceName);
    font->handle = CreateFontIndirectW(&description);
    if (font->handle != nullptr) {
      SelectObject(dc, font->handle);
      if (!GetTextMetricsW(dc, &font->metrics)) {
        DeleteObject(font->handle);
        font->handle = nullptr;
      }
    }
    if (font->handle == nullptr) {
      // Without a font the line keeps the height asked for, so it is still placed sensibly.
      font->metrics = {};
      font->metrics.tmHeight = key.height < 0 ? -key.height : key.height;
    }
    return font;
  }

  // The advance width of text[begin, end) in the selected font (one piece at most).
  std::int64_t Advance(const std::wstring& text, std::size_t begin, std::size_t end) const {
    SIZE size{};
    if (end <= begin ||
        !GetTextExtentPoint32W(dc, text.data() + begin, static_cast<int>(end - begin), &size)) {
      return 0;
    }
    return std::max<LONG>(size.cx, 0);
  }
};

GdiTextRenderer::GdiTextRenderer() : impl_(std::make_unique<Impl>()) {}
GdiTextRenderer::~GdiTextRenderer() = default;

TextExtent GdiTextRenderer::Measure(std::string_view text, const FontSpec& font) {
  TextExtent extent;
  const Font* selected = impl_->Select(font);
  if (selected == nullptr) {
    const int height = font.height == 0 ? kDefaultEmPixels : font.height;
    extent.height = std::min(height == INT_MIN ? INT_MAX : std::abs(height), kMaxPixelSize);
    return extent;
  }
  extent.height = selected->metrics.tmHeight;
  if (selected->handle == nullptr || text.empty()) return extent;
  const std::wstring wide = Widen(text);
  std::int64_t width = 0;
  for (std::size_t begin = 0; begin < wide.size() && width < INT_MAX;) {
    const std::size_t end = PieceEnd(wide, begin);
    width += impl_->Advance(wide, begin, end);
    begin = end;
  }
  extent.width = static_cast<int>(std::min<std::int64_t>(width, INT_MAX));
  return extent;
}

void GdiTextRenderer::Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
                           const FontSpec& font) {
  if (target.IsEmpty() || text.empty()) return;
  const Font* selected = impl_->Select(font);
  if (selected == nullptr || selected->handle == nullptr) return;
  const HDC dc = impl_->dc;
  const TEXTMETRICW& metrics = selected->metrics;
  // How far ink may reach outside the line box (negative side bearings, slant, marks above
  // the ascent): the memory bitmap takes in this much around the box, clipped to the target.
  const std::int64_t reach = std::int64_t{metrics.tmHeight} / 2 + metrics.tmOverhang + 2;
  const std::int64_t lineTop = at.y;
  const std::int64_t top = std::max<std::int64_t>(lineTop - reach, 0);
  const std::int64_t bottom =
      std::min<std::int64_t>(lineTop + metrics.tmHeight + reach, target.Height());
  if (top >= bottom) return;

  // The characters whose advance box comes within `reach` of the target's columns, [first,
  // last), and their pen positions on the line. The rest are measured, never drawn, so a line
  // far longer than the frame or far beside it costs little more than measuring it.
  const std::wstring wide = Widen(text);
  const std::int64_t visibleLeft = -std::int64_t{at.x} - reach;
  const std::int64_t visibleRight = std::int64_t{target.Width()} - at.x + reach;
  std::size_t first = wide.size();
  std::size_t last = wide.size();
  std::int64_t firstPen = 0;
  std::int64_t lastPen = 0;
  std::array<INT, kPieceUnits> ends{};
  std::int64_t pen = 0;
  for (std::size_t begin = 0; begin < wide.size() && last == wide.size();) {
    const std::size_t end = PieceEnd(wide, begin);
    SIZE size{};
    if (!GetTextExtentExPointW(dc, wide.data() + begin, static_cast<int>(end - begin), 0, nullptr,
                               ends.data(), &size)) {
      return;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const std::int64_t start = pen + (i > begin ? ends[i - 1 - begin] : 0);
      const std::int64_t stop = std::max<std::int64_t>(pen + ends[i - begin], start);
      // A pair's halves go together: its low half follows its high half in or out.
      const bool pairTail = i > begin && IsLowSurrogate(wide[i]) && IsHighSurrogate(wide[i - 1]);
      if (first == wide.size()) {
        if (stop <= visibleLeft) continue;
        first = pairTail ? i - 1 : i;
        firstPen = pairTail ? pen + (i - 1 > begin ? ends[i - 2 - begin] : 0) : start;
      } else if (start >= visibleRight && !pairTail) {
        last = i;
        break;
      }
      lastPen = std::max(lastPen, stop);
    }
    pen += std::max<LONG>(size.cx, 0);
    begin = end;
  }
  if (first >= last) return;

  const std::int64_t left = std::max<std::int64_t>(std::int64_t{at.x} + firstPen - reach, 0);
  const std::int64_t right =
      std::min<std::int64_t>(std::int64_t{at.x} + lastPen + reach, target.Width());
  if (left >= right) return;
  const int width = static_cast<int>(right - left);
  const int height = static_cast<int>(bottom - top);
  if (!impl_->coverage.Prepare(dc, width, height)) return;

  // Both offsets are small: the chosen characters start within `reach` of the bitmap.
  const int y = static_cast<int>(lineTop - top);
  std::int64_t x = std::int64_t{at.x} + firstPen - left;
  for (std::size_t begin = first; begin < last;) {
    const std::size_t end = std::min(PieceEnd(wide, begin), last);
    TextOutW(dc, static_cast<int>(x), y, wide.data() + begin, static_cast<int>(end - begin));
    x += impl_->Advance(wide, begin, end);
    begin = end;
  }
  GdiFlush();

  const std::array<std::uint32_t, 3> bgr{surface::BlueOf(font.color), surface::GreenOf(font.color),
                                         surface::RedOf(font.color)};
  for (int row = 0; row < height; ++row) {
    std::uint8_t* dst = target.Row(static_cast<int>(top) + row) + left * target.BytesPerPixel();
    for (int column = 0; column < width; ++column, dst += target.BytesPerPixel()) {
      const std::uint32_t a = impl_->coverage.CoverageAt(column, row);
      if (a == 0) continue;
      if (a >= 255) {
        dst[0] = static_cast<std::uint8_t>(bgr[0]);
        dst[1] = static_cast<std::uint8_t>(bgr[1]);
        dst[2] = static_cast<std::uint8_t>(bgr[2]);
        continue;
      }
      const std::uint32_t keep = 255 - a;
      for (int c = 0; c < 3; ++c) {
        dst[c] = static_cast<std::uint8_t>(Div255(bgr[c] * a + dst[c] * keep));
      }
    }
  }
}

}  // namespace lanternslide::platform::win32
