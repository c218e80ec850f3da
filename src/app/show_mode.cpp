#include "app/show_mode.h"

#include <cstdio>
#include <string>

#include "platform/temp_folder.h"
#include "transitions/random.h"
#include "ui/application.h"

namespace lanternslide::app {

int RunShowWindow(platform::Services services, const show::ShowEnvironment& environment,
                  const std::function<void(ui::Application&)>& attach) {
  ui::Application application(services);
  if (attach) attach(application);
  auto& form = application.CreateWindow<show::TfrmScrn>(environment);
  form.Show();
  // Activation follows the showing as the first message, before anything is painted, so a
  // show that loads appears in its final, full-screen state.
  application.Post([&form] { form.FormActivate(); });
  return application.Run();
}

void RunShow(platform::ShowPlatform& platform, ShowPlace place,
             const std::filesystem::path& programPath) {
  platform::PrivateTempFolder tempFolder;
  // Losing the window system, or the end of the user's session, may end the process past
  // every destructor: the extracted files go with the folder first.
  platform.SetLostDisplayCleanup(
      [folder = tempFolder.Path()] { platform::RemoveTempFolder(folder); });
  HostedScreenSaver hostedScreenSaver(platform.ScreenSaver());
  HostedMessageBox hostedMessageBox;
  const bool hosted = place == ShowPlace::kHostWindow;
  const platform::Services own = platform.GetServices();
  const platform::Services services{own.clock, own.events, own.display,
                                    hosted ? hostedMessageBox : own.messageBox};
  transitions::RandomGenerator random;
  const show::ShowEnvironment environment{
      hosted ? hostedScreenSaver : platform.ScreenSaver(),
      platform.Media(),
      platform.Text(),
      tempFolder.Path(),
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

platform::MessageBoxResult HostedMessageBox::Show(std::string_view text, std::string_view caption,
                                                  platform::MessageBoxButtons buttons) {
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

}  // namespace lanternslide::app
