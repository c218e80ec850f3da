#pragma once

#include "platform/system_services.h"

namespace lanternslide::platform::x11 {

// The Linux system services: /proc/self/exe for the program path, an flock on a file in the
// user's private folder for the instance guard (only its owner can take it; the kernel releases
// it when the process dies), no password change (locking is the screen locker's job), and
// problems on the standard error stream, after the program file's name.
class LinuxSystemServices final : public SystemServices {
 public:
  // Standard input, output and error that a host left closed are opened on /dev/null, so that
  // no connection or file of the program takes one of their numbers: a report written to the
  // error stream would go into it, and a library that closes "standard input" would close it.
  LinuxSystemServices();
  std::filesystem::path ProgramPath() override;
  std::unique_ptr<InstanceGuard> AcquireInstanceGuard(std::string_view name) override;
  bool ChangePassword(std::int32_t parentWindow) override;
  void ReportProblem(std::string_view text) override;
};

}  // namespace lanternslide::platform::x11
