#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace lanternslide::platform {

// A held instance guard. Destroying it releases the name; the operating system also releases it
// when the process ends in any way, so a crashed show never blocks the next start.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

// What start-up needs from the operating system. Called on the main thread only.
class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // The full path of the running program file, as the system reports it.
  virtual std::filesystem::path ProgramPath() = 0;

  // Takes the process-wide guard of this name (names are compared exactly). Returns null when
  // another live process holds it. Throws std::system_error when no guard can be made at all;
  // start-up then carries on without one.
  virtual std::unique_ptr<InstanceGuard> AcquireInstanceGuard(std::string_view name) = 0;

  // The system's screen-saver password change, given the parent window handle. Returns false
  // when the system has no such service (then nothing was called).
  virtual bool ChangePassword(std::int32_t parentWindow) = 0;

  // Tells whoever started the program what went wrong (one line, without a newline), where
  // the system keeps such words: the standard error stream on Linux, which screen-saver hosts
  // and idle tools keep in their logs.
  virtual void ReportProblem(std::string_view text) = 0;
};

}  // namespace lanternslide::platform
