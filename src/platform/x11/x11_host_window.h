#pragma once

#include <cstdint>
#include <memory>

#include "platform/host_window.h"

namespace lanternslide::platform::x11 {

// The window `window` of another program on the display that DISPLAY names, for drawing in.
// Its mapping, unmapping, destruction, visibility and exposure wake the wait, and so do the
// mapping and unmapping of every window it lies in (which hide it as well). An id that names no
// window, or a window that only takes input, gives a host that is gone. Throws std::runtime_error
// when there is no display.
std::unique_ptr<HostWindow> OpenHostWindow(std::uint32_t window);

}  // namespace lanternslide::platform::x11
