#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "surface/geometry.h"

namespace lanternslide::platform {

// Names a native window to the event source; 0 names none.
using NativeWindowId = std::uint32_t;

// Hands a call from any thread to the application loop, which runs it on the main thread: how
// the media players' notices and the whole-screen input watch reach the main thread.
using LoopPost = std::function<void(std::function<void()>)>;

enum class MouseButton : std::uint8_t { kLeft, kRight, kMiddle };

// One input or window-system event, in the coordinates of the window's client area.
struct NativeEvent {
  enum class Kind : std::uint8_t {
    kKeyDown,       // `key` pressed
    kKeyUp,         // `key` released
    kMouseMove,     // pointer at `position`
    kMouseDown,     // `button` pressed at `position`
    kMouseUp,       // `button` released at `position`
    kExpose,        // `area` of the window must be painted again
    kResize,        // the client area is now `area` (origin 0, 0)
    kCloseRequest,  // the user or another program asks the window to close
    kQuit           // the system asks the program to end (a termination signal, the display
                    // gone): no window is asked, the program shuts down in order (`window` 0)
  };
  Kind kind = Kind::kMouseMove;
  NativeWindowId window = 0;
  std::uint32_t key = 0;
  MouseButton button = MouseButton::kLeft;
  surface::Point position;
  surface::Rect area;

  static NativeEvent Of(Kind kind, NativeWindowId window) {
    NativeEvent e;
    e.kind = kind;
    e.window = window;
    return e;
  }
  static NativeEvent Key(Kind kind, NativeWindowId window, std::uint32_t key) {
    NativeEvent e = Of(kind, window);
    e.key = key;
    return e;
  }
  static NativeEvent Mouse(Kind kind, NativeWindowId window, surface::Point position,
                           MouseButton button = MouseButton::kLeft) {
    NativeEvent e = Of(kind, window);
    e.position = position;
    e.button = button;
    return e;
  }
  friend bool operator==(const NativeEvent&, const NativeEvent&) = default;
};

// Where native events come from. The application loop is its only client: it asks for the events
// that are ready and otherwise blocks here, never anywhere else, so an idle program uses no CPU.
class EventSource {
 public:
  virtual ~EventSource() = default;

  // Main thread. Appends every event that is ready to `out`; blocks until at least one is ready,
  // Wake() has been called since the last return, or `timeoutMs` milliseconds of the platform
  // clock have passed (no timeout: wait as long as it takes). A timeout of 0 never blocks.
  // Returns whether a Wake() was taken up by this call, so that a caller which only polled does
  // not lose it.
  virtual bool Wait(std::optional<std::uint32_t> timeoutMs, std::vector<NativeEvent>& out) = 0;

  // Any thread. Makes the current Wait return, or the next one if none is under way, so that a
  // message posted from a worker thread is seen at once.
  virtual void Wake() = 0;
};

}  // namespace lanternslide::platform
