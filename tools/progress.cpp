/*
 * Redraws a single status line in place through carriage returns and erase codes, and wipes it
 * when the work ends.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>

namespace lanternslide::tools {

ProgressBar::ProgressBar(std::ostream& out, bool terminal, std::size_t total)
    : out_(out), terminal_(terminal), total_(std::max<std::size_t>(total, 1)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Advance(std::string_view what) {
  done_ = std::min(done_ + 1, total_);
  if (!terminal_) return;
  constexpr std::size_t kWidth = 30;
  // The constructor keeps total_ at 1 or more, so the division holds: 3 of 7 steps fill 90 / 7 =
  // 12 cells.
  const std::size_t filled = done_ * kWidth / total_;
  std::string name(what.substr(0, 40));
  out_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done_
       << '/' << total_ << ' ' << name << "\x1b[K" << std::flush;
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (drawn_) out_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace lanternslide::tools
