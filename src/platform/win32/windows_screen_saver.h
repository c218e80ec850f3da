#pragma once

#include "platform/screen_saver.h"

namespace lanternslide::platform::win32 {

// The screen-saver services of Windows: no password check of the program's own (the system
// asks for the user's password itself when a screen saver ends), the system's
// screen-saver-running flag, and web and mail addresses opened with the shell's "open" action.
class WindowsScreenSaver final : public ScreenSaverServices {
 public:
  bool VerifyPassword() override { return true; }
  void SetScreenSaverRunning(bool running) override;
  // The system-wide input watch is not offered yet: the show watches its own window.
  std::unique_ptr<InputWatch> WatchInput(std::function<void(const NativeEvent&)>) override {
    return nullptr;
  }
  bool OpenAddress(std::string_view address) override;
};

}  // namespace lanternslide::platform::win32
