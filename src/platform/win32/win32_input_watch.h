#pragma once

// The whole-screen input watch of the Win32 backend. Included only by the backend's own
// sources.

#include <functional>
#include <memory>

#include "platform/events.h"
#include "platform/screen_saver.h"

namespace lanternslide::platform::win32 {

// Watches key presses, button presses and pointer movements of the whole desktop through the
// system's low-level input hooks, whatever window holds the input (a movie's, another
// program's). Keys pressed with Alt held (system keys) and releases are not reported; a
// movement is reported without its position (the watcher asks where the pointer is), and
// movements that come faster than the loop takes them are reported as one. The hooks live on a
// thread of their own, so that the system's input never waits for a busy show. Returns null
// when the loop is not attached, another watch is held, or the system refuses the hooks.
std::unique_ptr<InputWatch> WatchLowLevelInput(const LoopPost& post,
                                               std::function<void(const NativeEvent&)> onInput);

}  // namespace lanternslide::platform::win32
