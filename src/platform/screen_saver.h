#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/events.h"

namespace lanternslide::platform {

// A watch on the input of the whole screen, held for as long as the object lives. Destroying it
// removes the watch; its callback is not called afterwards.
class InputWatch {
 public:
  virtual ~InputWatch() = default;
};

// What the system offers a running screen saver. Main thread only.
class ScreenSaverServices {
 public:
  virtual ~ScreenSaverServices() = default;

  // Asks whether the user may leave the running show (the system's screen-saver password).
  // Answers true when the user may, and also on every failure and where the system has no such
  // check: locking the screen is the screen locker's job on Linux.
  virtual bool VerifyPassword() = 0;

  // Tells the system whether a screen saver runs (the system may then hold back its own).
  virtual void SetScreenSaverRunning(bool running) = 0;

  // Watches key presses, button presses and pointer movement anywhere on the screen, also while
  // another program's window (an embedded movie player) holds the input. `onInput` is called on
  // the main thread, from the application loop, with kKeyDown, kMouseDown or kMouseMove events
  // (`window` 0; `position` is not given: the display tells where the pointer is). Movements
  // that come faster than the loop takes them may arrive as one. Returns null when the system
  // cannot watch.
  virtual std::unique_ptr<InputWatch> WatchInput(
      std::function<void(const NativeEvent&)> onInput) = 0;

  // Opens a web or mail address with the desktop's handler for it. Only "http:", "https:" and
  // "mailto:" addresses are opened; anything else is refused. Returns whether the handler was
  // started. The outcome of the handler itself is not known.
  virtual bool OpenAddress(std::string_view address) = 0;
};

}  // namespace lanternslide::platform
