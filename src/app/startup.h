#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.h"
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
using base::UpperCaseAscii;

// Chooses the mode from the first argument, already upper-cased: three tests made one after
// another, each setting the mode when it matches; none matching keeps ScreenSaver. Only the
// first one or two characters are looked at.
RunMode ChooseRunMode(std::string_view firstArgument);

// Converts a window handle given in decimal (or "$"/"0x" hexadecimal) as a signed 32-bit
// integer; nullopt when the text is not such a number.
std::optional<std::int32_t> ParseWindowHandle(std::string_view text);

// The text of the preview's window handle. Hosts give it as the second argument ("/p 1234");
// some attach it to the switch after a colon ("/p:1234"), which counts the same when no
// second argument follows. Other modes, and a preview with a second argument, keep `second`.
std::string PreviewHandleText(RunMode mode, std::string_view first, std::string_view second);

// The root window, as a host window choice.
inline constexpr std::uint32_t kRootWindow = 0;

// A window id as screen-saver hosts of the X Window System write it: decimal, or hexadecimal
// after "0x"; nullopt for anything else, for 0 and for values above 32 bits.
std::optional<std::uint32_t> ParseHostWindowId(std::string_view text);

// Whether a screen-saver host (XScreenSaver and its settings' preview) runs the show in a
// window of its own, and in which. "-root" (or "--root") asks for the root window, unless the
// host names its window in the environment variable XSCREENSAVER_WINDOW (`environmentWindow`,
// ignored when not a window id); "-window-id ID" (or "--window-id ID") names the window and
// wins over both. A command line without arguments takes the environment's window when there
// is one. nullopt: no host, the screen-saver switches decide. kRootWindow: the root window.
// Throws std::invalid_argument when "-window-id" has no window id after it.
std::optional<std::uint32_t> ChooseHostWindow(std::span<const std::string> arguments,
                                              std::string_view environmentWindow);

// The modes that run after the instance guard. Each makes what it runs on (the application
// object of its window system), returns when its mode has ended, and throws a failure, which
// ends the program quietly.
class ModeEntryPoints {
 public:
  virtual ~ModeEntryPoints() = default;
  // The preview in the host window given by the second argument.
  virtual void RunPreview(std::string_view secondArgument) = 0;
  // The setup dialog as the main window, with the message loop.
  virtual void RunSetup() = 0;
  // The show window as the main window, with the message loop.
  virtual void RunShow() = 0;
  // The same show inside the host's window (kRootWindow: the root window), at its size, with no
  // window, grab or cursor change of its own and no end on input: the host ends it with a
  // termination signal. Error reports go to the standard error stream, not into boxes that
  // the host's window would hide.
  virtual void RunHostedShow(std::uint32_t hostWindow) = 0;
};

// The program's entry: reads the arguments (argv without the program name), fixes the run mode,
// performs the password change, keeps a single instance and hands over to the mode. A show
// for a screen-saver host (see ChooseHostWindow; `environmentWindow` is XSCREENSAVER_WINDOW)
// takes no instance guard: a host may run one show per monitor. A program file that holds no
// show it could play is reported through `system` (what is wrong and what to do) before the
// mode runs, in every mode but the password change; the mode then ends as it does for such a
// file. Every failure ends the program quietly. Returns the exit status, 0 on every path.
int RunStartup(std::span<const std::string> arguments, platform::SystemServices& system,
               ModeEntryPoints& modes, std::string_view environmentWindow = {});

}  // namespace lanternslide::app
