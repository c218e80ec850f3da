#pragma once

#include "platform/system_services.h"

namespace lanternslide::platform::x11 {

// The Linux system services: /proc/self/exe for the program path, an flock on a file in the
// user's private folder for the instance guard (only its owner can take it; the kernel releases
// it when the process dies), no password change (locking is the screen locker's job), and
// problems on the standard error stream, after the program file's name.
class LinuxSystemServices final : public SystemServices {
 public:
  std::filesystem::path ProgramPath() override;
  std::unique_ptr<InstanceGuard> AcquireInstanceGuard(std::string_view name) override;
  bool ChangePassword(std::int32_t parentWindow) override;
  void ReportProblem(std::string_view text) override;
};

}  // namespace lanternslide::platform::x11
