/*
 * Publishes the properties of TFont to the component stream code through a static table, and
 * converts between points and pixel height. Height is the only stored measure, so when a stream
 * gives both Size and Height, the one read last wins.
 */
#include "package/font.h"

#include "surface/geometry.h"

namespace lanternslide::package {

namespace {

// Size is a view of Height in points: accepted when read, never written, because the height
// carries it.
PropertyInfo SizeProperty() {
  PropertyInfo p{"Size", &kIntegerType, WriteRule::kNever};
  p.getInt = [](const Persistent& o) { return static_cast<const TFont&>(o).Size(); };
  p.setInt = [](Persistent& o, std::int32_t v) { static_cast<TFont&>(o).SetSize(v); };
  return p;
}

const PropertyInfo kFontProperties[] = {
    IntegerProperty<&TFont::Charset>("Charset", kCharsetType),
    IntegerProperty<&TFont::Color>("Color", kColorType),
    IntegerProperty<&TFont::Height>("Height", kIntegerType),
    StringProperty<&TFont::Name>("Name"),
    IntegerProperty<&TFont::Pitch>("Pitch", kPitchType, WriteRule::kUnlessDefault),
    SizeProperty(),
    IntegerProperty<&TFont::Style>("Style", kFontStyleType),
};

}  // namespace

std::span<const PropertyInfo> TFont::Properties() const { return kFontProperties; }

// The default Height of -11 gives 11 * 72 / 96 = 8.25, so 8 points.
std::int32_t TFont::Size() const { return -surface::MulDiv(Height, 72, kPixelsPerInch); }

// 8 points give 8 * 96 / 72 = 10.67, so Height becomes -11.
void TFont::SetSize(std::int32_t points) { Height = -surface::MulDiv(points, kPixelsPerInch, 72); }

}  // namespace lanternslide::package
