#pragma once

// A helper program the player runs beside itself, spoken to in lines: commands on its standard
// input, reports read from a descriptor of its own. Portable interface, POSIX inside.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lanternslide::platform::posix {

class HelperProcess {
 public:
  // Called on the process object's reader thread with each line the helper writes (without its
  // line end, at most flash::kMaxLine bytes: longer lines are dropped), and once with nothing
  // when the helper has closed its end or ended.
  using OnLine = std::function<void(const std::string* line)>;

  // Starts `program` (a fixed path, run directly, never through a shell) with `arguments`; its
  // descriptor `reportDescriptor` is the writing end of the report pipe, its standard output
  // goes to the player's standard error, and it gets SIGTERM when the player dies. Throws
  // std::runtime_error when it cannot be started, or no thread can be had to read its reports
  // (the helper is ended and reaped then); a program that starts and fails at once is seen as
  // an end of its reports.
  HelperProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                int reportDescriptor, OnLine onLine);
  // Closes the helper's input, which asks it to end, and waits for it a few seconds; one that
  // is still there then is killed. No process is left behind.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Writes one line (a line end is added); false when the helper has gone. Main thread.
  bool Send(std::string_view line);
  int Id() const { return pid_; }

 private:
  void Read();

  int pid_ = -1;
  int input_ = -1;          // the writing end of the helper's standard input
  int reports_ = -1;        // the reading end of its report pipe
  int wake_[2] = {-1, -1};  // tells the reader thread to stop
  OnLine onLine_;
  struct Thread;
  std::unique_ptr<Thread> thread_;
};

}  // namespace lanternslide::platform::posix
