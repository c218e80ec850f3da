// The lines the Flash helper writes, read as the player reads them: what is a report and what
// is not, lines split and bounded, and where a movie has got to from the reports about it.

#include "platform/flash_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanternslide::platform::flash {
namespace {

Report R(Report::Kind kind, std::uint64_t seq = 0, std::int32_t number = 0,
         std::string command = "", std::string arguments = "") {
  return Report{kind, seq, number, std::move(command), std::move(arguments)};
}

TEST(FlashProtocol, ReportLines) {
  struct Case {
    const char* line;
    std::optional<Report> report;
  };
  const Case cases[] = {
      {"ready", R(Report::Kind::kReady)},
      {"warm", R(Report::Kind::kWarm)},
      {"frame 3 17", R(Report::Kind::kFrame, 3, 17)},
      {"total 18446744073709551615 2147483647",
       R(Report::Kind::kTotal, 18446744073709551615u, 2147483647)},
      {"failed 2", R(Report::Kind::kFailed, 2)},
      {"command 4 quit\t", R(Report::Kind::kCommand, 4, 0, "quit", "")},
      {"command 4 Quit\targs with spaces\tand a tab",
       R(Report::Kind::kCommand, 4, 0, "Quit", "args with spaces\tand a tab")},
      {"command 4  \t", R(Report::Kind::kCommand, 4, 0, " ", "")},
      // Not reports: unknown words, numbers out of range or malformed, words missing or extra.
      {"", std::nullopt},
      {"hello", std::nullopt},
      {"ready now", std::nullopt},
      {"frame 3", std::nullopt},
      {"frame 3 17 18", std::nullopt},
      {"frame 3 -1", std::nullopt},
      {"frame 3 2147483648", std::nullopt},
      {"frame -3 1", std::nullopt},
      {"frame 3 1x", std::nullopt},
      {"frame  3 1", std::nullopt},
      {"total 18446744073709551616 1", std::nullopt},
      {"failed 2 3", std::nullopt},
      {"command 4 quit", std::nullopt},
      {"FRAME 3 17", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseReport(c.line), c.report);
  }
}

TEST(FlashProtocol, CommandTextIsCut) {
  const std::string name(kMaxCommandText + 50, 'n');
  const std::string arguments(kMaxCommandText + 70, 'a');
  const auto report = ParseReport("command 1 " + name + "\t" + arguments);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->command.size(), kMaxCommandText);
  EXPECT_EQ(report->arguments.size(), kMaxCommandText);
  EXPECT_FALSE(ParseReport("command 1 " + std::string(kMaxLine, 'x') + "\t"));
}

TEST(FlashProtocol, LinesAreSplitAndLongOnesDropped) {
  // The player's reader of reports, and the helper's reader of commands.
  for (const std::size_t limit : {kMaxLine, kMaxCommandLine}) {
    SCOPED_TRACE(limit);
    LineSplitter splitter(limit);
    std::vector<std::string> lines;
    auto take = [&lines](std::string_view line) { lines.emplace_back(line); };
    // Lines arrive in pieces; one of exactly the limit is kept, one longer is dropped whole
    // (none of it is taken, not even its first part), and the line after it is whole again.
    const std::string atLimit(limit, 'a');
    const std::string tooLong = "load 1 " + std::string(limit, 'b');
    splitter.Feed("frame 1 ", take);
    splitter.Feed("2\nwarm\n" + atLimit + "\n" + tooLong.substr(0, 100), take);
    splitter.Feed(tooLong.substr(100) + "\nready\n\npartial", take);
    EXPECT_EQ(lines, (std::vector<std::string>{"frame 1 2", "warm", atLimit, "ready", ""}));
  }
}

// Feeds a load's reports to a progress and gives what the poll sees after each.
struct Seen {
  std::int32_t current;
  std::int32_t total;
  friend bool operator==(const Seen&, const Seen&) = default;
};

TEST(FlashProtocol, ProgressOfAMovie) {
  struct Case {
    const char* name;
    std::int32_t headerTotal;
    std::vector<Report> reports;
    std::vector<Seen> seen;  // after Begin, then after each report
  };
  using K = Report::Kind;
  const Case cases[] = {
      {"plays to its last frame, which ends it; the loop after is not seen",
       48,
       {R(K::kTotal, 1, 48), R(K::kFrame, 1, 1), R(K::kFrame, 1, 47), R(K::kFrame, 1, 48),
        R(K::kFrame, 1, 1), R(K::kTotal, 1, 5)},
       {{0, 48}, {0, 48}, {0, 48}, {46, 48}, {48, 48}, {48, 48}, {48, 48}}},
      {"the movie's count wins over its header's",
       0,
       {R(K::kTotal, 1, 3), R(K::kFrame, 1, 1), R(K::kFrame, 1, 2), R(K::kFrame, 1, 3)},
       {{0, 1}, {0, 3}, {0, 3}, {1, 3}, {3, 3}}},
      {"a frame past the total (time at a rate) ends it",
       24,
       {R(K::kFrame, 1, 12), R(K::kFrame, 1, 30)},
       {{0, 24}, {11, 24}, {24, 24}}},
      {"reports of other loads are dropped",
       10,
       {R(K::kFrame, 2, 10), R(K::kFailed, 0), R(K::kFrame, 1, 4)},
       {{0, 10}, {0, 10}, {0, 10}, {3, 10}}},
      {"a failed load has ended",
       10,
       {R(K::kFrame, 1, 4), R(K::kFailed, 1), R(K::kFrame, 1, 5)},
       {{0, 10}, {3, 10}, {10, 10}, {10, 10}}},
      {"frame 0 and no total keep it at its start",
       5,
       {R(K::kFrame, 1, 0), R(K::kTotal, 1, 0)},
       {{0, 5}, {0, 5}, {0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieProgress progress;
    progress.Begin(1, c.headerTotal);
    std::vector<Seen> seen{{progress.Current(), progress.Total()}};
    for (const Report& report : c.reports) {
      EXPECT_FALSE(progress.Take(report));
      seen.push_back({progress.Current(), progress.Total()});
    }
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(FlashProtocol, CommandsOfTheCurrentLoadArePassedOn) {
  MovieProgress progress;
  const Report quit = R(Report::Kind::kCommand, 2, 0, "quit");
  EXPECT_FALSE(progress.Take(quit));  // no load yet
  progress.Begin(2, 10);
  EXPECT_TRUE(progress.Take(quit));
  progress.Begin(3, 10);
  EXPECT_FALSE(progress.Take(quit));
  progress.Clear();
  EXPECT_EQ(progress.Current(), 0);
  EXPECT_EQ(progress.Total(), 1);
  progress.Fail();  // nothing loaded: nothing ends
  EXPECT_FALSE(progress.Ended());
}

}  // namespace
}  // namespace lanternslide::platform::flash
