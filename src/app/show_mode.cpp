#include "app/show_mode.h"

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

}  // namespace lanternslide::app
