#pragma once

// Protocol errors on the program's X connections. Included only by the backend's own sources.

#include <X11/Xlib.h>

namespace lanternslide::platform::x11 {

// Protocol errors (a grab refused, a shared segment the server cannot reach, a window already
// gone) must not end the program, as Xlib's default handler would. Xlib's error handler is one
// for the whole process, and libraries put theirs in place and take it away again: the movie
// player's video output puts Xlib's default back, which ends the process, whenever a movie
// stops. The errors of the program's own connections are therefore taken on the connection,
// before that handler is asked: every error `display` reads is counted (see ProtocolErrorCount)
// and dropped there.
void CountProtocolErrors(::Display* display);
// The same for a connection whose errors nobody looks at (a toolkit's): dropped, not counted.
void KeepProtocolErrorsQuiet(::Display* display);

// How many protocol errors the counted connections have read so far; compared before and after
// an XSync, it tells whether the requests in between failed.
unsigned long ProtocolErrorCount();

}  // namespace lanternslide::platform::x11
