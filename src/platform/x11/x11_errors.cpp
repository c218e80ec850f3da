#include "platform/x11/x11_errors.h"

#include <atomic>

// Xlib's internal header defines min and max as macros: it comes after every other header.
#include <X11/Xlibint.h>

namespace lanternslide::platform::x11 {

namespace {

std::atomic<unsigned long> errorCount{0};

// A connection's wire-to-error hooks see every error it reads, in a reply or among its events;
// one that answers False drops the error before the process-wide handler is asked.
extern "C" Bool CountWireError(::Display*, XErrorEvent*, xError*) {
  errorCount.fetch_add(1);
  return False;
}

extern "C" Bool DropWireError(::Display*, XErrorEvent*, xError*) { return False; }

// The process-wide handler, for what still reaches it while it is the program's.
extern "C" int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

void TakeErrors(::Display* display, Bool (*hook)(::Display*, XErrorEvent*, xError*)) {
  // Codes 1 to 255 (0 is no error). None of the extensions the program uses converts errors
  // of its own on the wire, so no hook of theirs is replaced.
  for (int code = 1; code < 256; ++code) XESetWireToError(display, code, hook);
  XSetErrorHandler(IgnoreXError);
}

}  // namespace

void CountProtocolErrors(::Display* display) { TakeErrors(display, CountWireError); }
void KeepProtocolErrorsQuiet(::Display* display) { TakeErrors(display, DropWireError); }
unsigned long ProtocolErrorCount() { return errorCount.load(); }

}  // namespace lanternslide::platform::x11
