#include "app/linux_modes.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/preview.h"
#include "app/show_mode.h"
#include "platform/temp_folder.h"
#include "platform/x11/fltk_dialog.h"
#include "platform/x11/x11_host_window.h"
#include "platform/x11/x11_platform.h"
#include "setup/setup_dialog.h"
#include "transitions/random.h"
#include "ui/application.h"

namespace lanternslide::app {

namespace {

// A show in a host's window ends when the host ends it: input anywhere on the screen is the
// host's to watch (it may be a screen locker), and the host has the password.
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

// A show in a host's window cannot put a box in front of the user: the host owns the screen
// and the input, so a box would stay hidden and stop the show until the host gives up on it.
// Reports go to the standard error stream (which hosts keep in their log), and questions are
// answered as a closed box answers them.
class HostedMessageBox final : public platform::MessageBoxService {
 public:
  platform::MessageBoxResult Show(std::string_view text, std::string_view caption,
                                  platform::MessageBoxButtons buttons) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    switch (buttons) {
      case platform::MessageBoxButtons::kOkCancel:
        return platform::MessageBoxResult::kCancel;
      case platform::MessageBoxButtons::kYesNo:
        return platform::MessageBoxResult::kNo;
      case platform::MessageBoxButtons::kOk:
        break;
    }
    return platform::MessageBoxResult::kOk;
  }
};

void RunShowOn(platform::x11::X11Platform& platform, platform::Services services,
               platform::ScreenSaverServices& screenSaver,
               const std::filesystem::path& programPath) {
  platform::PrivateTempFolder tempFolder;
  // Losing the display ends the process inside Xlib, past every destructor: the extracted
  // files go with the folder first.
  const std::string folder = tempFolder.Path().string();
  platform.SetLostDisplayCleanup([folder] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  transitions::RandomGenerator random;
  const show::ShowEnvironment environment{screenSaver,
                                          platform.Media(),
                                          platform.Text(),
                                          tempFolder.Path().string(),
                                          programPath,
                                          random,
                                          LANTERNSLIDE_MOVIE_PLAYER_ADDRESS};
  // The players' notices reach the show through the application's message queue.
  RunShowWindow(services, environment, [&platform](ui::Application& application) {
    platform.AttachLoop(
        [&application](std::function<void()> call) { application.Post(std::move(call)); });
  });
  platform.AttachLoop(nullptr);
}

}  // namespace

void LinuxModes::RunShow(RunMode) {
  platform::x11::X11Platform platform;
  RunShowOn(platform, platform.GetServices(), platform.ScreenSaver(), system_.ProgramPath());
}

void LinuxModes::RunHostedShow(std::uint32_t hostWindow) {
  platform::x11::X11Platform platform(hostWindow);
  HostedScreenSaver screenSaver(platform.ScreenSaver());
  HostedMessageBox messageBox;
  const platform::Services own = platform.GetServices();
  RunShowOn(platform, {own.clock, own.events, own.display, messageBox}, screenSaver,
            system_.ProgramPath());
}

void LinuxModes::RunPreview(std::string_view secondArgument) {
  const std::optional<std::int32_t> handle = ParseWindowHandle(secondArgument);
  if (!handle) return;
  const std::unique_ptr<platform::HostWindow> host =
      platform::x11::OpenHostWindow(static_cast<std::uint32_t>(*handle));
  app::RunPreview(*host, system_.ProgramPath());
}

void LinuxModes::RunSetup() {
  platform::x11::X11DialogPlatform platform;
  setup::TfrmSetup dialog(
      {platform.Dialogs(), platform.ScreenSaver(), platform.MessageBox(), system_.ProgramPath()});
  dialog.ShowModal();
}

}  // namespace lanternslide::app
