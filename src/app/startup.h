#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/system_services.h"

namespace lanternslide::app {

// The run mode, fixed once at start-up and read afterwards (the exit request asks for the
// password only in the screen-saver mode).
enum class RunMode : std::uint8_t {
  ChangePassword = 0,
  Preview = 1,
  Configure = 2,
  ScreenSaver = 3,
};

// ASCII letters only; other bytes (code-page letters included) stay as they are.
std::string UpperCaseAscii(std::string_view text);

// Chooses the mode from the first argument, already upper-cased: three tests made one after
// another, each setting the mode when it matches; none matching keeps ScreenSaver. Only the
// first one or two characters are looked at.
RunMode ChooseRunMode(std::string_view firstArgument);

// Converts a window handle given in decimal (or "$"/"0x" hexadecimal) as a signed 32-bit
// integer; nullopt when the text is not such a number.
std::optional<std::int32_t> ParseWindowHandle(std::string_view text);

// The modes that run after the instance guard. Each returns when its mode has ended; a failure
// is thrown and ends the program quietly.
class ModeEntryPoints {
 public:
  virtual ~ModeEntryPoints() = default;
  // Initialises the application object and processes the messages already waiting, once.
  virtual void InitializeApplication() = 0;
  // The preview in the host window given by the second argument.
  virtual void RunPreview(std::string_view secondArgument) = 0;
  // The setup dialog as the main window, with the message loop.
  virtual void RunSetup() = 0;
  // The show window as the main window, with the message loop.
  virtual void RunShow(RunMode mode) = 0;
};

// The program's entry: reads the arguments (argv without the program name), fixes the run mode,
// performs the password change, keeps a single instance and hands over to the mode. Every
// failure ends the program quietly. Returns the exit status, 0 on every path.
int RunStartup(std::span<const std::string> arguments, platform::SystemServices& system,
               ModeEntryPoints& modes);

}  // namespace lanternslide::app
