#include "app/startup.h"

#include <charconv>
#include <limits>
#include <memory>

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
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const std::string_view digits = text.substr(i);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) value = -value;
  // Hexadecimal handles may be written as their unsigned 32-bit pattern.
  if (base == 16 && !negative && value > std::numeric_limits<std::int32_t>::max() &&
      value <= std::numeric_limits<std::uint32_t>::max()) {
    value -= std::int64_t{1} << 32;
  }
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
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
