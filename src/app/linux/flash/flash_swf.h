#pragma once

// The small SWF files the Flash helper makes for its page: the movie it warms the Flash player
// up with, and the frame reporter that plays an ActionScript 1/2 movie on a level of its own and
// tells the host, every frame, which frame that movie shows. Portable: no system header.

#include <cstdint>
#include <string_view>
#include <vector>

namespace lanternslide::flash {

// The FSCommand the frame reporter sends every frame, with "current/total" of the movie on
// level 1 as its arguments (both counted from 1, as ActionScript counts them).
inline constexpr std::string_view kFrameCommand = "lanternslide-frame";

// What the reporter copies from the movie it plays, so that the stage it makes is the movie's
// own: the stage rectangle in twips, the frame rate in 8.8 fixed point, the background colour
// (0xRRGGBB).
struct StageFacts {
  std::int32_t xMin = 0;
  std::int32_t xMax = 11000;  // 550 by 400 pixels: the authoring tool's default stage
  std::int32_t yMin = 0;
  std::int32_t yMax = 8000;
  std::uint16_t frameRate256 = 12 * 256;
  std::uint32_t background = 0xFFFFFF;
};

// A one-frame black movie.
std::vector<std::uint8_t> BlankSwf();

// A movie of the stage in `stage` that loads `movieUrl` onto level 1 in its first frame and then
// sends kFrameCommand every frame. `movieUrl` must hold no zero byte.
std::vector<std::uint8_t> FrameReporterSwf(const StageFacts& stage, std::string_view movieUrl);

}  // namespace lanternslide::flash
