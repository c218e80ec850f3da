#pragma once

#include <cstdint>
#include <memory>

#include "platform/host_window.h"

namespace lanternslide::platform::win32 {

// The window `handle` of another program (the display settings' preview pane), for drawing in
// its own device context. `handle` is the number the preview's argument gives, a 32-bit
// window handle (sign-extended, as the system does for 64-bit programs). A handle that names no
// window gives a host that is gone.
//
// The window belongs to another process, so no message about it ever reaches this one: Wait
// polls. Each round sleeps a little on this thread's own message queue (dispatching what
// arrives there), then asks the window's state afresh. A changed state ends the wait with
// kState; otherwise a viewable host ends it with kExposed. Nothing tells this process when the
// host's owner repaints the pane (uncovering it, or a change of its size erases what was
// drawn), so the picture is put back every round: the preview's picture is as small as the
// pane, and a few copies a second cost next to nothing.
std::unique_ptr<HostWindow> OpenHostWindow(std::uint32_t handle);

}  // namespace lanternslide::platform::win32
