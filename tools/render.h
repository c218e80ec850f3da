#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "surface/bitmap.h"

namespace lanternslide::tools {

// lanternslide-tool render: renders the frames of one forward transition exactly as the player
// draws its first one (the generator at its starting state, frames at Step, 2 Step, ..., 100),
// as numbered PNG files, as a contact sheet of every style, or as an animated GIF. Takes the
// arguments after "render"; returns 0, 1 when a file cannot be read or written, 2 for a usage
// error.
int RunRender(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// The frames a transition of `style` computes, in order, with the progress of each; frames are
// handed to `onFrame` as they are made. Stops early when a frame ends the run (style 0).
void RenderTransition(const surface::Bitmap& oldImage, const surface::Bitmap& newImage, int style,
                      int step,
                      const std::function<void(int progress, const surface::Bitmap&)>& onFrame);

// Checks an output pattern: exactly one %d and no other conversion ("%%" is a plain percent
// sign). Returns an error message, empty when the pattern is good.
std::string CheckFramePattern(std::string_view pattern);
// The pattern with its %d replaced by `value` and each %% by %.
std::string FormatFramePattern(std::string_view pattern, int value);

// A small animated GIF encoder: every frame is mapped to one fixed palette of 252 colours (6
// levels of red, 7 of green, 6 of blue) and LZW-compressed; the animation loops forever.
std::vector<std::uint8_t> EncodeGif(std::span<const surface::Bitmap> frames, int delayMs);

}  // namespace lanternslide::tools
