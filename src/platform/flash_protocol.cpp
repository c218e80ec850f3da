/*
 * Reads the helper's report lines and tracks the current movie from them. ParseReport turns one
 * line into a Report or nothing, and MovieProgress::Take applies a report whose number matches the
 * load that Begin set. Begin has to come first with a number other than 0, since 0 stands for no
 * movie and makes Take and Fail do nothing.
 */
#include "platform/flash_protocol.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace lanternslide::platform::flash {

namespace {

// The next word of `rest` (up to a space or the end); `rest` moves past it and its space.
std::string_view Word(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

// The whole word must be a number that fits: "12x", "+5" and an overflow give nothing, as does a
// minus sign for an unsigned type. Two spaces in a row make an empty word, which is refused too.
template <typename Number>
std::optional<Number> Parse(std::string_view word) {
  Number value{};
  if (word.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Report> ParseReport(std::string_view line) {
  if (line.size() > kMaxLine) return std::nullopt;
  std::string_view rest = line;
  const std::string_view name = Word(rest);
  Report report;
  if (name == "ready" || name == "warm") {
    if (!rest.empty()) return std::nullopt;
    report.kind = name == "ready" ? Report::Kind::kReady : Report::Kind::kWarm;
    return report;
  }
  const auto seq = Parse<std::uint64_t>(Word(rest));
  if (!seq) return std::nullopt;
  report.seq = *seq;
  if (name == "total" || name == "frame") {
    const auto number = Parse<std::int32_t>(Word(rest));
    if (!number || *number < 0 || !rest.empty()) return std::nullopt;
    report.kind = name == "total" ? Report::Kind::kTotal : Report::Kind::kFrame;
    report.number = *number;
    return report;
  }
  if (name == "failed") {
    if (!rest.empty()) return std::nullopt;
    report.kind = Report::Kind::kFailed;
    return report;
  }
  if (name == "command") {
    // The first tab ends the name, so the name may hold spaces and the arguments further tabs.
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    report.kind = Report::Kind::kCommand;
    report.command = std::string(rest.substr(0, std::min(tab, kMaxCommandText)));
    report.arguments = std::string(rest.substr(tab + 1).substr(0, kMaxCommandText));
    return report;
  }
  return std::nullopt;
}

void MovieProgress::Begin(std::uint64_t seq, std::int32_t headerTotal) {
  seq_ = seq;
  // At least 1, which keeps the upper bound in Current from falling below 0.
  total_ = std::max(headerTotal, 1);
  frame_ = 0;
  ended_ = false;
}

void MovieProgress::Clear() { Begin(0, 1); }

bool MovieProgress::Take(const Report& report) {
  if (seq_ == 0 || report.seq != seq_) return false;
  switch (report.kind) {
    case Report::Kind::kTotal:
      // The movie's own count wins over its header's, which some encoders leave at 0; once it
      // has ended the movie stays at the total it ended on.
      if (report.number > 0 && !ended_) total_ = report.number;
      break;
    case Report::Kind::kFrame:
      if (ended_) break;
      frame_ = report.number;
      // With a total of 10, frame 10 ends the movie. A new total alone does not end it; that waits
      // for the next frame report.
      ended_ = frame_ >= total_;
      break;
    case Report::Kind::kFailed:
      Fail();
      break;
    case Report::Kind::kCommand:
      return true;
    case Report::Kind::kReady:
    case Report::Kind::kWarm:
      break;
  }
  return false;
}

void MovieProgress::Fail() {
  if (seq_ != 0) ended_ = true;
}

std::int32_t MovieProgress::Current() const {
  if (ended_) return total_;
  // Reports count frames from 1 and callers from 0: with a total of 10, frame 9 gives 8, while
  // frame 1 and no frame yet both give 0.
  return std::clamp(frame_ - 1, 0, total_ - 1);
}

}  // namespace lanternslide::platform::flash
