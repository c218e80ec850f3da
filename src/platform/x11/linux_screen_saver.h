#pragma once

#include "platform/screen_saver.h"

namespace lanternslide::platform::x11 {

// The screen-saver services of a Linux desktop: no password of its own (the screen locker
// locks), nothing to tell the system while the show runs, and web and mail addresses opened
// with xdg-open, started with an argument vector and never through a shell.
class LinuxScreenSaver final : public ScreenSaverServices {
 public:
  bool VerifyPassword() override { return true; }
  void SetScreenSaverRunning(bool) override {}
  std::unique_ptr<InputWatch> WatchInput(std::function<void(const NativeEvent&)> onInput) override {
    return watchInput ? watchInput(std::move(onInput)) : nullptr;
  }
  bool OpenAddress(std::string_view address) override;

  // What watches the whole screen's input (the display's), or nothing.
  std::function<std::unique_ptr<InputWatch>(std::function<void(const NativeEvent&)>)> watchInput;
};

}  // namespace lanternslide::platform::x11
