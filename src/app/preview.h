#pragma once

#include <filesystem>

#include "platform/host_window.h"

namespace lanternslide::app {

// The preview: the show's first picture, stretched to the host window's size, drawn into that
// window of another program; the routine returns when the window is hidden or gone.
//
// It waits (never spinning) until the host can be seen, takes its size, reads the first
// picture record of the program file's content block and draws it, scaled to fill the window
// exactly. A record whose graphic is of a kind the reader does not know draws nothing, and the
// wait goes on. Whenever the host is exposed again the picture is drawn again, so the likeness
// never vanishes from a window that was covered. A window that is gone ends the wait at once,
// also before anything is drawn (a handle that names no window is such a window).
//
// Returns without drawing when the trailer's first field is cut short. Throws, before any wait
// for the end, when the program file or the record cannot be read (no content block, a block
// size of 0, a damaged record, a first record that is not a picture): start-up then ends the
// program quietly.
void RunPreview(platform::HostWindow& host, const std::filesystem::path& programPath);

}  // namespace lanternslide::app
