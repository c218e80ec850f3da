#include "app/linux_modes.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/show_mode.h"
#include "platform/temp_folder.h"
#include "platform/x11/x11_platform.h"
#include "transitions/random.h"
#include "ui/application.h"

namespace lanternslide::app {

void LinuxModes::RunShow(RunMode) {
  platform::x11::X11Platform platform;
  platform::PrivateTempFolder tempFolder;
  // Losing the display ends the process inside Xlib, past every destructor: the extracted
  // files go with the folder first.
  const std::string folder = tempFolder.Path();
  platform.SetLostDisplayCleanup([folder] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  transitions::RandomGenerator random;
  const show::ShowEnvironment environment{platform.ScreenSaver(),
                                          platform.Media(),
                                          platform.Text(),
                                          tempFolder.Path(),
                                          system_.ProgramPath(),
                                          random,
                                          LANTERNSLIDE_MOVIE_PLAYER_ADDRESS};
  RunShowWindow(platform.GetServices(), environment, [&platform](ui::Application& application) {
    platform.AttachLoop(
        [&application](std::function<void()> call) { application.Post(std::move(call)); });
  });
  platform.AttachLoop(nullptr);
}

}  // namespace lanternslide::app
