#pragma once

#include <functional>

#include "platform/screen_saver.h"

namespace lanternslide::platform::win32 {

// The screen-saver services of Windows: no password check of the program's own (the system
// asks for the user's password itself when a screen saver ends), the system's
// screen-saver-running flag, and web and mail addresses opened with the shell's "open" action.
class WindowsScreenSaver final : public ScreenSaverServices {
 public:
  // `post` hands a call to the application loop; empty while no loop is attached (the input
  // watch needs one).
  explicit WindowsScreenSaver(const LoopPost& post)
      : post_(post) {}

  bool VerifyPassword() override { return true; }
  void SetScreenSaverRunning(bool running) override;
  // Through the system's low-level input hooks (see win32_input_watch.h).
  std::unique_ptr<InputWatch> WatchInput(
      std::function<void(const NativeEvent&)> onInput) override;
  bool OpenAddress(std::string_view address) override;

 private:
  const LoopPost& post_;
};

}  // namespace lanternslide::platform::win32
