#pragma once

#include <string>
#include <vector>

#include "platform/system_services.h"

namespace lanternslide::platform::win32 {

// The Windows system services: the program path as the system reports it, a named semaphore
// as the instance guard (the system closes it when the process ends in any way), the system's
// screen-saver password change from MPR.DLL in the system folder, and problems on the standard
// error handle when the program has one and always on the debugger's output.
class WindowsSystemServices final : public SystemServices {
 public:
  std::filesystem::path ProgramPath() override;
  // The semaphore is created with a count of 0 and a maximum of 1 under exactly `name`, in
  // the session's namespace; it is never waited on: its existence is the guard.
  std::unique_ptr<InstanceGuard> AcquireInstanceGuard(std::string_view name) override;
  // Calls PwdChangePasswordA("SCRSAVE", parent, 0, 0) of MPR.DLL, loaded by its full path in
  // the system folder (never through the search path). Returns whether it was called: current
  // systems have no such function there, and then nothing happens.
  bool ChangePassword(std::int32_t parentWindow) override;
  void ReportProblem(std::string_view text) override;
};

// The program's command-line arguments, the program's own name left out, split by the system's
// usual rules (blanks separate, double quotes group) and given as UTF-8.
std::vector<std::string> ProgramArguments();

}  // namespace lanternslide::platform::win32
