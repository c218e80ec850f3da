/*
 * Runs RunPreview against a ScriptedHostWindow, whose changes are queued beforehand, and checks
 * what was drawn and when the call ended. A test builds a program file in memory (player bytes,
 * then a content block with JPEG pictures), writes it through the fixture, queues the host's
 * changes and makes the call. The results are read after RunPreview returns: DrawnPictures holds
 * what reached the window, ScriptUsedUp tells whether the queue was consumed, and Waits counts the
 * waits for a change.
 */
#include "app/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "package/content_block.h"
#include "package/errors.h"
#include "package/package_fixtures.h"
#include "platform/headless/scripted_host_window.h"
#include "support/test_support.h"

namespace lanternslide::app {
namespace {

using platform::HostWindow;
using platform::headless::ScriptedHostWindow;
using State = HostWindow::State;
using Change = HostWindow::Change;
using surface::Color;
using surface::RgbColor;

const Color kRed = RgbColor(255, 0, 0);
const Color kLime = RgbColor(0, 255, 0);
const Color kBlue = RgbColor(0, 0, 255);
const Color kWhite = RgbColor(255, 255, 255);

// A 640 by 480 JPEG in four coloured quadrants: red, lime / blue, white.
std::vector<std::uint8_t> QuadrantJpeg() {
  // The edges fall at x = 320 and y = 240, so (319, 239) is red and (320, 240) is white. Four
  // different colours make a swapped or mirrored axis visible.
  return package::MakeJpeg(640, 480, false, false, [](int x, int y) {
    if (y < 240) return x < 320 ? kRed : kLime;
    return x < 320 ? kBlue : kWhite;
  });
}

// A program file: a few bytes of player, then a content block with the pictures.
std::vector<std::uint8_t> ProgramWith(const std::vector<std::vector<std::uint8_t>>& jpegs) {
  // These seven bytes put the content block at offset 7, which is both the start handed to the
  // writer and the index the damaged-record case overwrites.
  const std::string player = "player\n";
  std::vector<std::uint8_t> program(player.begin(), player.end());
  package::ContentBlockWriter writer(static_cast<std::int64_t>(program.size()));
  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    writer.AddJpegPicture("picture" + std::to_string(i) + ".jpg", jpegs[i]);
  }
  std::ostringstream block;
  writer.Write(package::TSSFileLocations{}, block);
  const std::string bytes = block.str();
  program.insert(program.end(), bytes.begin(), bytes.end());
  return program;
}

class PreviewTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::vector<std::uint8_t>& program) {
    // Truncating lets one test write several programs to the same path without the tail of a
    // longer one staying behind. The stream closes on return, so the file is complete before the
    // caller opens it.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(program.data()),
              static_cast<std::streamsize>(program.size()));
    return path_;
  }
  lanternslide::testing::TempDir dir_;
  // Built from dir_, so it has to stay declared after it.
  std::filesystem::path path_ = dir_ / "show.scr";
};

// JPEG does not keep colours exactly, so a channel may be off by up to 24. The four test colours
// differ from one another by 255 in at least one channel, so no quadrant can pass for another.
bool Near(Color a, Color b) {
  const auto close = [](int x, int y) { return std::abs(x - y) <= 24; };
  return close(surface::RedOf(a), surface::RedOf(b)) &&
         close(surface::GreenOf(a), surface::GreenOf(b)) &&
         close(surface::BlueOf(a), surface::BlueOf(b));
}

TEST_F(PreviewTest, StretchesThePictureToFillTheHostExactlyAndEndsWhenItIsHidden) {
  const auto program = Write(ProgramWith({QuadrantJpeg()}));
  ScriptedHostWindow host({0, 0, 152, 112}, State::kViewable);
  // The first picture is drawn for the state the host starts in; this change is only there to let
  // RunPreview return.
  host.Script(Change::kState, State::kHidden);
  RunPreview(host, program);

  ASSERT_EQ(host.DrawnPictures().size(), 1u);
  const surface::Bitmap& drawn = host.DrawnPictures()[0].picture;
  ASSERT_EQ(drawn.Width(), 152);
  ASSERT_EQ(drawn.Height(), 112);
  // Width scaled by 152/640 and height by 112/480: the quadrants meet between columns 75 and
  // 76 and between rows 55 and 56, and reach every corner.
  struct Probe {
    int x, y;
    Color color;
  };
  // Column 75 maps back to 75 * 640 / 152 = 315.8, left of the edge, and column 76 to exactly 320;
  // row 55 maps to 235.7 and row 56 to exactly 240. An edge moved by one pixel would therefore
  // show.
  const Probe probes[] = {{0, 0, kRed},    {75, 55, kRed},  {76, 55, kLime},  {151, 0, kLime},
                          {75, 56, kBlue}, {0, 111, kBlue}, {76, 56, kWhite}, {151, 111, kWhite}};
  for (const Probe& p : probes) {
    EXPECT_TRUE(Near(drawn.PixelAt(p.x, p.y), p.color))
        << "(" << p.x << ", " << p.y << ") is " << std::hex << drawn.PixelAt(p.x, p.y);
  }
  EXPECT_TRUE(host.ScriptUsedUp());
}

TEST_F(PreviewTest, DrawsOnlyOnceTheHostCanBeSeenAndAgainWheneverItIsExposed) {
  const auto program = Write(ProgramWith({QuadrantJpeg()}));
  ScriptedHostWindow host({0, 0, 64, 48}, State::kHidden);
  host.Script(Change::kState, State::kHidden);  // its visibility changed, still not mapped
  host.Script(Change::kExposed, State::kHidden);
  host.Script(Change::kState, State::kViewable);
  host.Script(Change::kState, State::kViewable);  // covered: nothing to draw
  host.Script(Change::kExposed, State::kViewable);
  host.Script(Change::kExposed, State::kViewable);
  host.Script(Change::kState, State::kHidden);
  RunPreview(host, program);

  EXPECT_TRUE(host.ScriptUsedUp());
  ASSERT_EQ(host.DrawnPictures().size(), 3u) << "the first drawing and one per exposure";
  for (const auto& drawn : host.DrawnPictures()) {
    // The state is recorded with the picture, so a drawing made while the host was still hidden is
    // noticed even if the count comes out right.
    EXPECT_EQ(drawn.state, State::kViewable);
    EXPECT_TRUE(lanternslide::testing::BitmapsEqual(drawn.picture, host.DrawnPictures()[0].picture,
                                                    "redrawn"));
  }
}

TEST_F(PreviewTest, AHostThatGoesAwayEndsThePreview) {
  const auto program = Write(ProgramWith({QuadrantJpeg()}));
  {
    SCOPED_TRACE("destroyed while shown");
    ScriptedHostWindow host({0, 0, 152, 112}, State::kViewable);
    host.Script(Change::kExposed, State::kViewable);
    host.Script(Change::kState, State::kGone);
    RunPreview(host, program);
    EXPECT_TRUE(host.ScriptUsedUp());
    EXPECT_EQ(host.DrawnPictures().size(), 2u);
  }
  {
    SCOPED_TRACE("destroyed before it was ever shown");
    ScriptedHostWindow host({0, 0, 152, 112}, State::kHidden);
    // Before the first showing a hidden host keeps the preview waiting, but one that is gone ends
    // it.
    host.Script(Change::kState, State::kGone);
    RunPreview(host, program);
    EXPECT_TRUE(host.ScriptUsedUp());
    EXPECT_TRUE(host.DrawnPictures().empty());
  }
  {
    SCOPED_TRACE("a handle that names no window: not even the program file is read");
    ScriptedHostWindow host({0, 0, 152, 112}, State::kGone);
    // No file of this name was written, so returning without an exception, and with no waits,
    // shows that the window's state is looked at first.
    EXPECT_NO_THROW(RunPreview(host, dir_ / "no such program"));
    EXPECT_EQ(host.Waits(), 0);
    EXPECT_TRUE(host.DrawnPictures().empty());
  }
}

TEST_F(PreviewTest, APictureOfAnUnknownKindDrawsNothingAndTheWaitGoesOn) {
  std::vector<std::uint8_t> program = ProgramWith({QuadrantJpeg()});
  const std::string kind = "TJPEGImage";
  // The kind's name is stored as plain bytes in the record. Turning it into TXPEGImage keeps its
  // length, so the offsets and the trailer still fit.
  const auto at = std::search(program.begin(), program.end(), kind.begin(), kind.end());
  ASSERT_NE(at, program.end());
  *(at + 1) = 'X';
  ScriptedHostWindow host({0, 0, 152, 112}, State::kViewable);
  host.Script(Change::kExposed, State::kViewable);
  host.Script(Change::kState, State::kHidden);
  RunPreview(host, Write(program));
  EXPECT_TRUE(host.ScriptUsedUp()) << "it waited for the host to be hidden";
  EXPECT_TRUE(host.DrawnPictures().empty());
}

TEST_F(PreviewTest, AnUnreadableShowEndsWithoutDrawingOrWaiting) {
  const std::vector<std::uint8_t> good = ProgramWith({QuadrantJpeg()});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> program;
    bool throws;
  };
  std::vector<std::uint8_t> zeroBlock = good;
  const std::string zero = package::FormatTrailerField(0);
  // The trailer is the last kTrailerSize bytes of the file; the block before it stays as it was.
  std::copy(zero.begin(), zero.end(), zeroBlock.end() - package::kTrailerSize);
  std::vector<std::uint8_t> damaged = good;
  // The record's stream signature, just after the player's bytes.
  damaged[7] = '?';
  // Five bytes are too few to hold a trailer, and that ends quietly. A trailer that is complete
  // but leads to nothing usable throws PackageError.
  const Case cases[] = {
      {"block size 0: the read fails at the trailer itself", zeroBlock, true},
      {"damaged record", damaged, true},
      {"a show without pictures: the block starts with the settings", ProgramWith({}), true},
      {"trailer field cut short", {'s', 'h', 'o', 'r', 't'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto program = Write(c.program);
    ScriptedHostWindow host({0, 0, 152, 112}, State::kViewable);
    // Meant to stay unused: Waits at 0 shows that the preview ended before asking the host for a
    // change.
    host.Script(Change::kState, State::kHidden);
    if (c.throws) {
      EXPECT_THROW(RunPreview(host, program), package::PackageError);
    } else {
      EXPECT_NO_THROW(RunPreview(host, program));
    }
    EXPECT_EQ(host.Waits(), 0);
    EXPECT_TRUE(host.DrawnPictures().empty());
  }
}

}  // namespace
}  // namespace lanternslide::app
