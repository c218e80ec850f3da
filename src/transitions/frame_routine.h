#pragma once

#include <cstdint>
#include <functional>

#include "surface/bitmap.h"
#include "surface/geometry.h"
#include "transitions/random.h"

namespace lanternslide::transitions {

// Everything the frame routine reads and calls, handed over by its host (the transition player,
// the renderer tool, tests). The three images are of equal size.
struct FrameContext {
  surface::Bitmap& frameImage;
  const surface::Bitmap& oldImage;
  const surface::Bitmap& newImage;
  std::uint8_t style = 51;  // 0..255; above 127 draws nothing
  std::uint16_t step = 4;   // the player's Step, for the snap distance L
  std::uint8_t& progress;   // 0..100; style 0 without OnCustomDraw sets it to 100
  RandomGenerator& random;
  bool painting = false;  // the host's Painting flag: no immediate repaint while set

  // Marks a rectangle of FrameImage (pixel coordinates) as changed.
  std::function<void(const surface::Rect&)> invalidateFrameRect;
  // Repaints the invalidated area at once (step 9).
  std::function<void()> repaintNow;
  // Host events; an empty function is an unassigned event.
  std::function<void()> onBeforeNewFrame;
  std::function<void()> onAfterNewFrame;
  std::function<void()> onCustomDraw;
};

// Composes one frame of style `style` at `progress` into FrameImage.
void RenderStyleFrame(FrameContext& ctx);

}  // namespace lanternslide::transitions
