#pragma once

#include <cstdint>

#include "surface/bitmap.h"

namespace lanternslide::platform {

// A window of another program that this program draws in without a window of its own: the
// small likeness in the display settings. Main thread only.
class HostWindow {
 public:
  enum class State : std::uint8_t {
    kViewable,  // mapped, and every window it lies in is mapped too
    kHidden,    // exists but cannot be seen
    kGone       // destroyed, or the id never named a window that can be drawn in
  };
  // Why a wait ended.
  enum class Change : std::uint8_t {
    kState,    // the window was mapped, unmapped, reparented, destroyed, or its visibility moved
    kExposed,  // part of the window must be drawn again
  };

  virtual ~HostWindow() = default;

  // The window's state now, asked afresh.
  virtual State CurrentState() = 0;
  // The client area's size now (origin 0, 0); empty when the window is gone.
  virtual surface::Rect ClientBounds() = 0;
  // Blocks until something happens to the window: never spins, and returns at once when
  // something already has. Callers ask CurrentState afterwards.
  virtual Change Wait() = 0;
  // Draws `picture` with its top-left corner at the client area's (0, 0).
  virtual void Draw(const surface::Bitmap& picture) = 0;
};

}  // namespace lanternslide::platform
