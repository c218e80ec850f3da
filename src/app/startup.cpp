#include "app/startup.h"

#include <memory>
#include <stdexcept>

#include "package/content_block.h"
#include "package/number_text.h"

namespace lanternslide::app {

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

std::optional<std::uint32_t> ParseHostWindowId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ChooseHostWindow(std::span<const std::string> arguments,
                                              std::string_view environmentWindow) {
  bool root = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-window-id" || argument == "--window-id") {
      const auto id = i + 1 < arguments.size() ? ParseHostWindowId(arguments[i + 1]) : std::nullopt;
      if (!id) throw std::invalid_argument("-window-id needs a window id");
      return id;
    }
    if (argument == "-root" || argument == "--root") root = true;
  }
  if (!root && !arguments.empty()) return std::nullopt;
  if (const auto id = ParseHostWindowId(environmentWindow)) return id;
  if (root) return kRootWindow;
  return std::nullopt;
}

std::string PreviewHandleText(RunMode mode, std::string_view first, std::string_view second) {
  const std::size_t colon = first.find(':');
  if (mode == RunMode::Preview && second.empty() && colon != std::string_view::npos &&
      colon <= 2) {
    return std::string(first.substr(colon + 1));
  }
  return std::string(second);
}

namespace {

// Says so when the program holds no show: started by a host or an idle tool, the program would
// otherwise end (or show nothing) without a word in any log.
void ReportMissingShow(platform::SystemServices& system) {
  try {
    if (const auto message = package::MissingShowMessage(system.ProgramPath())) {
      system.ReportProblem(*message);
    }
  } catch (const std::exception& e) {
    system.ReportProblem(e.what());  // the program file cannot be read
  }
}

}  // namespace

int RunStartup(std::span<const std::string> arguments, platform::SystemServices& system,
               ModeEntryPoints& modes, std::string_view environmentWindow) {
  try {
    if (const auto host = ChooseHostWindow(arguments, environmentWindow)) {
      ReportMissingShow(system);
      modes.RunHostedShow(*host);
      return 0;
    }

    const std::string first = UpperCaseAscii(arguments.size() > 0 ? arguments[0] : "");
    std::string second = UpperCaseAscii(arguments.size() > 1 ? arguments[1] : "");
    const RunMode mode = ChooseRunMode(first);
    second = PreviewHandleText(mode, first, second);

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
      if (!guard) {
        // A host that starts the program twice gets one show; the log says why the second ended.
        system.ReportProblem("a show from this program file is already running");
        return 0;
      }
    } catch (const std::system_error&) {
      // No guard could be made: carry on without one.
    }

    ReportMissingShow(system);
    switch (mode) {
      case RunMode::Preview:
        modes.RunPreview(second);
        break;
      case RunMode::Configure:
        modes.RunSetup();
        break;
      case RunMode::ScreenSaver:
        modes.RunShow();
        break;
      case RunMode::ChangePassword:
        break;
    }
  } catch (const std::exception& e) {
    // Start-up, the preview and the creation of the main window end without a window on any
    // failure; the error stream, which a host or an idle tool keeps in its log, says why.
    system.ReportProblem(e.what());
  } catch (...) {
    system.ReportProblem("ended by an unknown failure");
  }
  return 0;
}

}  // namespace lanternslide::app
