#pragma once

// Owned handles of the Win32 backend. Included only by the backend's own sources: it brings in
// <windows.h>.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace lanternslide::platform::win32 {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// A kernel object's handle (an event, a thread), closed with its owner on every path, a
// constructor that throws included. Null is no handle, as CreateEventW and its kind give it on
// failure (the file calls' INVALID_HANDLE_VALUE is not for it).
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

}  // namespace lanternslide::platform::win32
