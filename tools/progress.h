#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace lanternslide::tools {

// A one-line progress bar for long work, drawn only when the stream is a terminal.
class ProgressBar {
 public:
  // `total` steps; `terminal` says whether to draw at all (pass IsTerminal(stderr)).
  ProgressBar(std::ostream& out, bool terminal, std::size_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // One more step done; `what` names the item just finished.
  void Advance(std::string_view what);
  // Clears the bar's line (also done by the destructor).
  void Finish();

 private:
  std::ostream& out_;
  bool terminal_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool drawn_ = false;
};

// Whether standard error is a terminal.
bool StderrIsTerminal();

}  // namespace lanternslide::tools
