#include "platform/win32/gdi_text.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/text_renderer_contract.h"

// These tests use Tahoma, which Windows has and Wine brings in its own prefix.

namespace lanternslide::platform::win32 {
namespace {

using text_contract::BackendName;
using text_contract::Font;
using text_contract::TextBackend;
using text_contract::TextRendererContract;

INSTANTIATE_TEST_SUITE_P(Gdi, TextRendererContract,
                         ::testing::Values(TextBackend{
                             .name = "gdi",
                             .make = [] { return std::make_unique<GdiTextRenderer>(); },
                             .face = "Tahoma",
                             .otherFace = "Courier New",
                             .maxPixelSize = GdiTextRenderer::kMaxPixelSize,
                             // Wine's fonts may round a cell a pixel down.
                             .cellSlack = 1,
                             .inkOverhang = 3}),
                         BackendName);

TEST(GdiTextTest, CharactersArePlacedByWholePixelAdvances) {
  // GDI places characters by whole-pixel advances, also across the pieces a long line is
  // measured in (FreeType keeps fractions, so its sums may be a pixel off).
  GdiTextRenderer renderer;
  for (const int height : {-20, -24}) {
    SCOPED_TRACE(height);
    const FontSpec font = Font("Tahoma", height);
    const int w = renderer.Measure("W", font).width;
    const int i = renderer.Measure("i", font).width;
    EXPECT_EQ(renderer.Measure("WWWWWiiiii", font).width, 5 * w + 5 * i);
  }
}

}  // namespace
}  // namespace lanternslide::platform::win32
