#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/screen_saver.h"
#include "platform/show_platform.h"
#include "show/show_window.h"

namespace lanternslide::app {

// The screen-saver run mode on any platform: the application with the show window as its main
// window, the window shown and then activated (the loader runs as the first message), and the
// message loop until the program ends. Returns the exit code of the loop.
// `attach`, when given, is called with the application before the loop runs, so that the
// platform's players can hand their notices to it.
int RunShowWindow(platform::Services services, const show::ShowEnvironment& environment,
                  const std::function<void(ui::Application&)>& attach = {});

// Where a show runs: full screen, as the screen saver of the system, or inside a window that a
// screen-saver host gave the program.
enum class ShowPlace : std::uint8_t { kFullScreen, kHostWindow };

// Runs the show from the program file `programPath` on `platform`: a private temporary folder
// for its media files (deleted on every way out, also when the window system goes away), the
// shared random generator, the players' notices through the application loop, and the show
// window until the program ends. In a host's window the show ends only when the host ends it,
// and its reports go to the standard error stream (see HostedScreenSaver, HostedMessageBox).
void RunShow(platform::ShowPlatform& platform, ShowPlace place,
             const std::filesystem::path& programPath);

// The screen-saver services of a show in a host's window: input anywhere on the screen is the
// host's to watch (it may be a screen locker) and the host has the password, so the show asks
// for none, watches nothing and tells the system nothing; addresses open as `system` opens them.
class HostedScreenSaver final : public platform::ScreenSaverServices {
 public:
  explicit HostedScreenSaver(platform::ScreenSaverServices& system) : system_(system) {}
  bool VerifyPassword() override { return true; }
  void SetScreenSaverRunning(bool) override {}
  std::unique_ptr<platform::InputWatch> WatchInput(
      std::function<void(const platform::NativeEvent&)>) override {
    return nullptr;
  }
  bool OpenAddress(std::string_view address) override { return system_.OpenAddress(address); }

 private:
  platform::ScreenSaverServices& system_;
};

// The message boxes of a show in a host's window: it cannot put a box in front of the user (the
// host owns the screen and the input, so a box would stay hidden and stop the show until the
// host gives up on it). Reports go to the standard error stream, which hosts keep in their
// log, as "caption: text", and questions are answered as a closed box answers them.
class HostedMessageBox final : public platform::MessageBoxService {
 public:
  platform::MessageBoxResult Show(std::string_view text, std::string_view caption,
                                  platform::MessageBoxButtons buttons) override;
};

}  // namespace lanternslide::app
