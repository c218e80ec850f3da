#include "platform/x11/freetype_text.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <gtest/gtest.h>

#include "platform/text_renderer_contract.h"

// These tests use the DejaVu faces (Debian package fonts-dejavu-core, installed by
// scripts/install-deps), which fontconfig also picks for the generic families here.

namespace lanternslide::platform::x11 {
namespace {

using surface::Bitmap;
using text_contract::BackendName;
using text_contract::Font;
using text_contract::TextBackend;
using text_contract::TextRendererContract;

INSTANTIATE_TEST_SUITE_P(FreeType, TextRendererContract,
                         ::testing::Values(TextBackend{
                             .name = "freetype",
                             .make = [] { return std::make_unique<FreeTypeTextRenderer>(); },
                             .face = "DejaVu Sans",
                             .otherFace = "DejaVu Serif",
                             .maxPixelSize = FreeTypeTextRenderer::kMaxPixelSize,
                             .cellSlack = 0,
                             .inkOverhang = 0}),
                         BackendName);

// The rows where a glyph's coverage (drawn white on black) reaches at least half.
std::pair<int, int> SolidRows(const Bitmap& b) {
  int top = INT_MAX;
  int bottom = INT_MIN;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      if (surface::RedOf(b.PixelAt(x, y)) >= 128) {
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
  }
  return {top, bottom};
}

// Whether fontconfig has a face of this very family (a machine with the Windows core fonts
// installed draws them as themselves, not through a generic family).
bool Installed(const char* family) {
  FcInit();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool installed = false;
  FcChar8* name = nullptr;
  for (int n = 0; match && FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    installed = installed || strcasecmp(reinterpret_cast<const char*>(name), family) == 0;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return installed;
}

class FreeTypeTextTest : public ::testing::Test {
 protected:
  FreeTypeTextRenderer renderer;
};

TEST_F(FreeTypeTextTest, KernedPairsAreCloserThanTheirAdvances) {
  // DejaVu Sans kerns "AV" and "To" closer than their advances.
  const FontSpec font = Font("DejaVu Sans", -24);
  EXPECT_LT(renderer.Measure("AV", font).width,
            renderer.Measure("A", font).width + renderer.Measure("V", font).width);
  EXPECT_LT(renderer.Measure("To", font).width,
            renderer.Measure("T", font).width + renderer.Measure("o", font).width);
}

TEST_F(FreeTypeTextTest, CapitalHeightMatchesTheEm) {
  // DejaVu Sans: capitals are 1493 units high in an em of 2048, so 26.97 pixels at an em of 37.
  Bitmap frame(80, 80, 0);
  renderer.Draw(frame, {10, 10}, "H", Font("DejaVu Sans", -37));
  const auto [top, bottom] = SolidRows(frame);
  EXPECT_NEAR(bottom - top, 27, 1);
  // The capital stands on the baseline, which lies an ascent below the top of the line box.
  const int line = renderer.Measure("H", Font("DejaVu Sans", -37)).height;
  EXPECT_GT(bottom, 10 + line / 2);
  EXPECT_LT(bottom, 10 + line);
}

TEST_F(FreeTypeTextTest, MissingWindowsFacesDrawWithTheirGenericFamily) {
  // fontconfig stands in for the Windows faces with its generic families (the contract checks
  // that they draw at all).
  const struct {
    const char* face;
    const char* sameAs;
  } rows[] = {{"MS Sans Serif", "sans-serif"}, {"Microsoft Sans Serif", "sans-serif"},
              {"Arial", "sans-serif"},         {"Tahoma", "sans-serif"},
              {"Times New Roman", "serif"},    {"Courier New", "monospace"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.face);
    if (Installed(row.face)) continue;
    EXPECT_EQ(renderer.Measure("Substitute 0123", Font(row.face, -20)).width,
              renderer.Measure("Substitute 0123", Font(row.sameAs, -20)).width);
  }
  // A monospaced substitute is really monospaced.
  EXPECT_EQ(renderer.Measure("iiii", Font("Courier New", -20)).width,
            renderer.Measure("WWWW", Font("Courier New", -20)).width);
}

}  // namespace
}  // namespace lanternslide::platform::x11
