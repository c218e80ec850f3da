// The Lanternslide player for Windows: one program file, show.scr, that is both the screen
// saver and its show. It is a program of the graphical subsystem (no console window); the
// system starts it with the screen-saver switches, which arrive as a wide command line.
#include "app/startup.h"
#include "app/win32/windows_modes.h"
#include "platform/win32/windows_system_services.h"

int main() {
  lanternslide::platform::win32::WindowsSystemServices system;
  lanternslide::app::WindowsModes modes(system);
  const auto arguments = lanternslide::platform::win32::ProgramArguments();
  return lanternslide::app::RunStartup(arguments, system, modes);
}
