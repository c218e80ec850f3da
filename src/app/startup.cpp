#include "app/startup.h"

#include <memory>

#include "package/number_text.h"

namespace lanternslide::app {

std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

RunMode ChooseRunMode(std::string_view arg) {
  auto switchIs = [arg](char letter) {
    if (arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') && arg[1] == letter) return true;
    return !arg.empty() && arg[0] == letter;
  };
  RunMode mode = RunMode::ScreenSaver;
  if (switchIs('A')) mode = RunMode::ChangePassword;
  if (switchIs('P')) mode = RunMode::Preview;
  if (switchIs('C') || arg.empty()) mode = RunMode::Configure;
  return mode;
}

std::optional<std::int32_t> ParseWindowHandle(std::string_view text) {
  return package::TryTextToInt(text);
}

int RunStartup(std::span<const std::string> arguments, platform::SystemServices& system,
               ModeEntryPoints& modes) {
  try {
    const std::string first = UpperCaseAscii(arguments.size() > 0 ? arguments[0] : "");
    const std::string second = UpperCaseAscii(arguments.size() > 1 ? arguments[1] : "");
    const RunMode mode = ChooseRunMode(first);

    if (mode == RunMode::ChangePassword) {
      // The handle is converted only when there is a service to give it to; a handle that is
      // not a number then ends the program without the call.
      if (const auto handle = ParseWindowHandle(second)) system.ChangePassword(*handle);
      return 0;
    }

    std::unique_ptr<platform::InstanceGuard> guard;
    try {
      const std::string guardName = system.ProgramPath().filename().string() + "Semaphore";
      guard = system.AcquireInstanceGuard(guardName);
      if (!guard) return 0;  // a show from this program file is already running
    } catch (const std::system_error&) {
      // No guard could be made: carry on without one.
    }

    modes.InitializeApplication();
    switch (mode) {
      case RunMode::Preview:
        modes.RunPreview(second);
        break;
      case RunMode::Configure:
        modes.RunSetup();
        break;
      case RunMode::ScreenSaver:
        modes.RunShow(mode);
        break;
      case RunMode::ChangePassword:
        break;
    }
  } catch (...) {
    // Start-up, the preview and the creation of the main window end quietly on any failure.
  }
  return 0;
}

}  // namespace lanternslide::app
