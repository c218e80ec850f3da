#include "platform/x11/freetype_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "platform/utf8.h"

namespace lanternslide::platform::x11 {

namespace {

// The line is the same on every slide, so a few faces and their glyphs cover a whole show; the
// budgets keep a show with many sizes or scripts from growing the caches without end.
constexpr std::size_t kMaxFaces = 8;
constexpr std::size_t kGlyphBudgetPerFace = std::size_t{4} << 20;
// Larger glyph images (only at very large sizes) are rendered each time instead of kept.
constexpr std::size_t kMaxCachedGlyphBytes = std::size_t{256} << 10;
// What one cached glyph costs besides its pixels (map node, metrics).
constexpr std::size_t kGlyphEntryCost = 64;
// Family names longer than this are no real names; they are cut before matching.
constexpr std::size_t kMaxFamilyLength = 255;
constexpr int kDefaultEmPixels = 11;

// The Windows faces that shows name most, and the generic family that stands in for each when
// the face itself is not installed (fontconfig alone may pick a face of another kind).
struct FamilyAlias {
  std::string_view windowsName;  // lower case
  const char* family;
};
constexpr std::array kFamilyAliases{
    FamilyAlias{"ms sans serif", "sans-serif"}, FamilyAlias{"microsoft sans serif", "sans-serif"},
    FamilyAlias{"tahoma", "sans-serif"},        FamilyAlias{"arial", "sans-serif"},
    FamilyAlias{"verdana", "sans-serif"},       FamilyAlias{"times new roman", "serif"},
    FamilyAlias{"courier new", "monospace"},
};

// Fontconfig takes UTF-8 names; the show's name is cut to a sane length and any invalid
// sequence becomes '?'.
std::string CleanFamilyName(std::string_view name) {
  std::string out;
  for (std::size_t pos = 0; pos < name.size() && out.size() < kMaxFamilyLength;) {
    const std::size_t start = pos;
    const char32_t c = NextCodePoint(name, pos);
    if (c == 0) break;
    if (c == kReplacementCharacter && name.substr(start, pos - start) != "\xEF\xBF\xBD") {
      out += '?';
    } else {
      out += name.substr(start, pos - start);
    }
  }
  return out;
}

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;

struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// A glyph's 8-bit coverage, placed relative to the pen on the baseline (top counts upwards).
struct GlyphImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> coverage;  // rows * width, top row first
};

struct Glyph {
  FT_Pos advance = 0;  // 26.6 pixels
  std::optional<GlyphImage> image;
};

// A face opened at one size, with what the renderer learnt about it.
struct Face {
  FacePtr ft;  // null when no face could be found or opened: nothing is drawn
  int emPixels = kDefaultEmPixels;
  int ascent = 0;
  int descent = 0;
  bool embolden = false;
  bool oblique = false;
  bool kerning = false;
  FT_UInt replacementGlyph = 0;
  std::unordered_map<FT_UInt, Glyph> glyphs;
  std::size_t glyphBytes = 0;
};

struct FaceKey {
  std::string family;  // lower case, cleaned
  int height = 0;      // normalised: never 0, within the size limits
  bool bold = false;
  bool italic = false;
  friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

struct FontMatch {
  std::string file;
  int index = 0;
  std::vector<std::string> families;  // lower case
  bool embolden = false;
  bool oblique = false;
};

std::optional<FontMatch> MatchFont(const std::string& family, bool bold, bool italic) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr found(FcFontMatch(nullptr, pattern.get(), &result));
  if (!found) return std::nullopt;

  FontMatch match;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || !file) {
    return std::nullopt;
  }
  match.file = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &index) == FcResultMatch) match.index = index;
  FcChar8* name = nullptr;
  for (int n = 0; FcPatternGetString(found.get(), FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    match.families.push_back(base::LowerCaseAscii(reinterpret_cast<const char*>(name)));
  }
  // Fontconfig marks faces that lack the asked-for weight; a missing slant is found by
  // comparing, since not every configuration asks for a synthetic one.
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(found.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
    match.embolden = embolden == FcTrue;
  }
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(found.get(), FC_WEIGHT, 0, &weight);
  if (bold && weight < FC_WEIGHT_DEMIBOLD) match.embolden = true;
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(found.get(), FC_SLANT, 0, &slant);
  match.oblique = italic && slant == FC_SLANT_ROMAN;
  return match;
}

// The face for a family name: the face itself when it is installed; otherwise the generic
// family that stands in for a common Windows face; otherwise fontconfig's own substitute.
std::optional<FontMatch> FindFont(const std::string& family, bool bold, bool italic) {
  if (family.empty()) return MatchFont("sans-serif", bold, italic);
  std::optional<FontMatch> match = MatchFont(family, bold, italic);
  if (match &&
      std::find(match->families.begin(), match->families.end(), family) != match->families.end()) {
    return match;
  }
  for (const FamilyAlias& alias : kFamilyAliases) {
    if (alias.windowsName == family) {
      if (auto generic = MatchFont(alias.family, bold, italic)) return generic;
    }
  }
  return match;
}

// Sets the face's size: an em of -height pixels, or a cell (ascent + descent) of height
// pixels. A face with bitmap strikes only takes the strike nearest in height.
bool SetSize(FT_Face face, int height) {
  FT_Error error = 0;
  if (height < 0) {
    error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(-height));
  } else {
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(height) * 64;
    error = FT_Request_Size(face, &request);
  }
  if (error == 0) return true;
  if (face->num_fixed_sizes <= 0 || !face->available_sizes) return false;
  const int wanted = height < 0 ? -height : height;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (std::abs(face->available_sizes[i].height - wanted) <
        std::abs(face->available_sizes[best].height - wanted)) {
      best = i;
    }
  }
  return FT_Select_Size(face, best) == 0;
}

// Exact rounding of v / 255 for 0 <= v <= 255 * 255.
constexpr std::uint32_t Div255(std::uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// Blends `image` in `color` into `target` with its top-left pixel at (x0, y0), cut at the
// target's edges. Coverage 255 writes the colour, 0 leaves the pixel, the rest mixes.
void BlendGlyph(surface::Bitmap& target, std::int64_t x0, std::int64_t y0, const GlyphImage& image,
                const std::array<std::uint8_t, 3>& bgr) {
  const std::int64_t left = std::max<std::int64_t>(x0, 0);
  const std::int64_t right = std::min<std::int64_t>(x0 + image.width, target.Width());
  const std::int64_t top = std::max<std::int64_t>(y0, 0);
  const std::int64_t bottom = std::min<std::int64_t>(y0 + image.rows, target.Height());
  if (left >= right || top >= bottom) return;
  for (std::int64_t y = top; y < bottom; ++y) {
    const std::uint8_t* src =
        image.coverage.data() + static_cast<std::size_t>((y - y0) * image.width + (left - x0));
    std::uint8_t* dst = target.Row(static_cast<int>(y)) + left * target.BytesPerPixel();
    for (std::int64_t x = left; x < right; ++x, ++src, dst += target.BytesPerPixel()) {
      const std::uint32_t a = *src;
      if (a == 0) continue;
      if (a == 255) {
        dst[0] = bgr[0];
        dst[1] = bgr[1];
        dst[2] = bgr[2];
        continue;
      }
      const std::uint32_t keep = 255 - a;
      for (int c = 0; c < 3; ++c) {
        dst[c] = static_cast<std::uint8_t>(Div255(bgr[c] * a + dst[c] * keep));
      }
    }
  }
}

// Copies the glyph slot's rendered bitmap (8-bit grey, or 1-bit from a bitmap strike).
std::optional<GlyphImage> CopySlotBitmap(FT_GlyphSlot slot) {
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
    return std::nullopt;
  }
  GlyphImage image;
  image.left = slot->bitmap_left;
  image.top = slot->bitmap_top;
  image.width = static_cast<int>(bitmap.width);
  image.rows = static_cast<int>(bitmap.rows);
  image.coverage.resize(static_cast<std::size_t>(image.width) * image.rows);
  const int pitch = bitmap.pitch;
  const std::size_t stride = static_cast<std::size_t>(pitch < 0 ? -pitch : pitch);
  for (int y = 0; y < image.rows; ++y) {
    // A negative pitch stores the rows bottom-up.
    const std::size_t row = pitch < 0 ? static_cast<std::size_t>(image.rows - 1 - y) : y;
    const unsigned char* src = bitmap.buffer + row * stride;
    std::uint8_t* dst = image.coverage.data() + static_cast<std::size_t>(y) * image.width;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      for (int x = 0; x < image.width; ++x) {
        dst[x] = levels == 255 ? src[x] : static_cast<std::uint8_t>(src[x] * 255u / levels);
      }
    } else {
      for (int x = 0; x < image.width; ++x) {
        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
    }
  }
  return image;
}

}  // namespace

struct FreeTypeTextRenderer::Impl {
  LibraryPtr library;
  std::optional<bool> fontconfigReady;  // unknown until the first face is looked for
  std::list<std::pair<FaceKey, std::unique_ptr<Face>>> faces;  // most recently used first
  GlyphImage scratch;                                          // an image too large to keep

  Impl() {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) == 0) library.reset(raw);
  }

  // Fontconfig's configuration is process-wide and shared with the toolkit; it is loaded when
  // the first face is looked for (when nobody has yet), not at start-up, where reading its
  // files would hold up the show's window, and it is never torn down.
  bool FontconfigReady() {
    if (!fontconfigReady) fontconfigReady = FcInit() == FcTrue;
    return *fontconfigReady;
  }

  static FaceKey KeyFor(const FontSpec& font) {
    FaceKey key;
    key.family = base::LowerCaseAscii(CleanFamilyName(font.face));
    const std::int64_t height = font.height == 0 ? -kDefaultEmPixels : font.height;
    key.height = static_cast<int>(std::clamp<std::int64_t>(height, -kMaxPixelSize, kMaxPixelSize));
    key.bold = font.bold;
    key.italic = font.italic;
    return key;
  }

  Face& FaceFor(const FontSpec& font) {
    FaceKey key = KeyFor(font);
    for (auto it = faces.begin(); it != faces.end(); ++it) {
      if (it->first == key) {
        faces.splice(faces.begin(), faces, it);
        return *faces.front().second;
      }
    }
    auto face = OpenFace(key);
    faces.emplace_front(std::move(key), std::move(face));
    if (faces.size() > kMaxFaces) faces.pop_back();
    return *faces.front().second;
  }

  std::unique_ptr<Face> OpenFace(const FaceKey& key) {
    auto face = std::make_unique<Face>();
    face->emPixels = key.height < 0 ? -key.height : key.height;
    // Without a face the line keeps the height asked for, so it is still placed sensibly.
    face->ascent = face->emPixels;
    std::optional<FontMatch> match;
    if (library && FontconfigReady()) match = FindFont(key.family, key.bold, key.italic);
    if (!match) return face;
    FT_Face raw = nullptr;
    if (FT_New_Face(library.get(), match->file.c_str(), match->index, &raw) != 0) return face;
    FacePtr ft(raw);
    if (!SetSize(ft.get(), key.height)) return face;

    const FT_Size_Metrics& metrics = ft->size->metrics;
    face->ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    face->descent = static_cast<int>((-metrics.descender + 63) >> 6);
    if (key.height > 0) {
      // A cell height is what the show asked for, exactly.
      face->ascent = std::min(face->ascent, key.height);
      face->descent = key.height - face->ascent;
    }
    face->emPixels = std::max<int>(1, metrics.y_ppem);
    face->embolden = match->embolden;
    face->oblique = match->oblique;
    face->kerning = FT_HAS_KERNING(ft.get());
    face->replacementGlyph = FT_Get_Char_Index(ft.get(), kReplacementCharacter);
    if (face->replacementGlyph == 0) face->replacementGlyph = FT_Get_Char_Index(ft.get(), '?');
    face->ft = std::move(ft);
    return face;
  }

  // Loads a glyph into the face's slot with the synthetic styles applied.
  static bool LoadGlyph(Face& face, FT_UInt index) {
    FT_Face ft = face.ft.get();
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP) != 0 &&
        FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT) != 0) {
      return false;
    }
    if (face.oblique) FT_GlyphSlot_Oblique(ft->glyph);
    if (face.embolden) FT_GlyphSlot_Embolden(ft->glyph);
    return true;
  }

  Glyph& CachedGlyph(Face& face, FT_UInt index) {
    if (auto it = face.glyphs.find(index); it != face.glyphs.end()) return it->second;
    if (face.glyphBytes + kGlyphEntryCost > kGlyphBudgetPerFace) {
      face.glyphs.clear();
      face.glyphBytes = 0;
    }
    Glyph glyph;
    if (LoadGlyph(face, index)) glyph.advance = face.ft->glyph->advance.x;
    face.glyphBytes += kGlyphEntryCost;
    return face.glyphs.emplace(index, std::move(glyph)).first->second;
  }

  FT_Pos AdvanceOf(Face& face, FT_UInt index) { return CachedGlyph(face, index).advance; }

  // The glyph's image, from the cache or rendered now; null when it has none. The pointer is
  // good until the next call.
  const GlyphImage* ImageOf(Face& face, FT_UInt index) {
    Glyph& glyph = CachedGlyph(face, index);
    if (glyph.image) return &*glyph.image;
    if (!LoadGlyph(face, index)) return nullptr;
    FT_GlyphSlot slot = face.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
      return nullptr;
    }
    std::optional<GlyphImage> image = CopySlotBitmap(slot);
    if (!image) return nullptr;
    const std::size_t bytes = image->coverage.size();
    if (bytes > kMaxCachedGlyphBytes) {
      scratch = std::move(*image);
      return &scratch;
    }
    if (face.glyphBytes + bytes > kGlyphBudgetPerFace) {
      // Start the face's cache afresh; the glyph being drawn is kept.
      face.glyphs.clear();
      face.glyphBytes = 0;
      Glyph& fresh = CachedGlyph(face, index);
      fresh.image = std::move(*image);
      face.glyphBytes += bytes;
      return &*fresh.image;
    }
    glyph.image = std::move(*image);
    face.glyphBytes += bytes;
    return &*glyph.image;
  }

  // Walks the line's glyphs: visit(glyph index, pen position in 26.6 pixels) for each, until
  // it returns false. Returns the pen position after the last glyph visited.
  template <typename Visit>
  std::int64_t Layout(Face& face, std::string_view text, Visit&& visit) {
    std::int64_t pen = 0;
    FT_UInt previous = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = NextCodePoint(text, pos);
      const FT_UInt index = c == kReplacementCharacter
                                ? face.replacementGlyph
                                : FT_Get_Char_Index(face.ft.get(), static_cast<FT_ULong>(c));
      if (face.kerning && previous != 0 && index != 0) {
        FT_Vector delta{};
        if (FT_Get_Kerning(face.ft.get(), previous, index, FT_KERNING_DEFAULT, &delta) == 0) {
          pen += delta.x;
        }
      }
      if (!visit(index, pen)) break;
      pen += AdvanceOf(face, index);
      previous = index;
    }
    return pen;
  }
};

FreeTypeTextRenderer::FreeTypeTextRenderer() : impl_(std::make_unique<Impl>()) {}
FreeTypeTextRenderer::~FreeTypeTextRenderer() = default;

TextExtent FreeTypeTextRenderer::Measure(std::string_view text, const FontSpec& font) {
  Face& face = impl_->FaceFor(font);
  TextExtent extent;
  extent.height = face.ascent + face.descent;
  if (!face.ft || text.empty()) return extent;
  const std::int64_t pen = impl_->Layout(face, text, [](FT_UInt, std::int64_t) { return true; });
  extent.width = static_cast<int>(std::clamp<std::int64_t>((pen + 32) >> 6, 0, INT_MAX));
  return extent;
}

void FreeTypeTextRenderer::Draw(surface::Bitmap& target, surface::Point at, std::string_view text,
                                const FontSpec& font) {
  if (target.IsEmpty() || text.empty()) return;
  Face& face = impl_->FaceFor(font);
  if (!face.ft) return;
  // How far a glyph's ink may reach outside its advance box (side bearings, slant, synthetic
  // bold): glyphs whose advance box lies farther than this outside the target are passed over
  // without being rendered, so a line far longer than the frame costs little more than
  // measuring it.
  const std::int64_t reach = 2 * std::int64_t{face.emPixels} + 8;
  const std::int64_t baseline = std::int64_t{at.y} + face.ascent;
  if (baseline + reach < 0 || baseline - reach >= target.Height()) return;
  const std::array<std::uint8_t, 3> bgr{surface::BlueOf(font.color), surface::GreenOf(font.color),
                                        surface::RedOf(font.color)};
  impl_->Layout(face, text, [&](FT_UInt index, std::int64_t pen) {
    const std::int64_t x = std::int64_t{at.x} + ((pen + 32) >> 6);
    if (x - reach >= target.Width()) return false;  // the rest of the line lies further right
    if (x + (impl_->AdvanceOf(face, index) >> 6) + reach < 0) return true;
    if (const GlyphImage* image = impl_->ImageOf(face, index)) {
      BlendGlyph(target, x + image->left, baseline - image->top, *image, bgr);
    }
    return true;
  });
}

}  // namespace lanternslide::platform::x11
