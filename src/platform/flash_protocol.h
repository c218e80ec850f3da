#pragma once

// What the player and the Flash helper (lanternslide-flash) say to each other. The helper plays
// vector Flash movies in a web view with the Ruffle player, inside a window the player names;
// the player writes commands to its standard input and reads reports from its descriptor 3, one
// line each, words separated by single spaces. Portable: no system header.
//
// Commands (player to helper):
//   load SEQ KIND XMIN XMAX YMIN YMAX RATE256 RRGGBB PATH
//       plays the movie in PATH (the rest of the line) from its start; SEQ numbers the load
//       and comes back with every report about it. KIND is "avm1" (the helper plays it under
//       a frame reporter) or "avm2"; the stage rectangle in twips, the frame rate in 8.8
//       fixed point and the background colour are the movie's own, from its header.
//   pause | resume | stop
//       stop: the movie goes and the window shows black.
// Reports (helper to player):
//   ready               the window is in place; the page and Ruffle are loading
//   warm                Ruffle has played its first movie: a load now starts at once
//   total SEQ N         the movie's number of frames
//   frame SEQ N         the movie shows frame N (counted from 1)
//   command SEQ NAME<TAB>ARGS
//                       the movie sent an FSCommand
//   failed SEQ          the movie cannot be played
// The helper ends when its standard input ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanternslide::platform::flash {

// The longest report line the helper writes; the player drops longer ones whole. Command names
// and arguments are cut to fit.
inline constexpr std::size_t kMaxLine = 2048;
// The longest command line the player writes (a load carries a path); the helper drops longer
// ones whole.
inline constexpr std::size_t kMaxCommandLine = 4 * kMaxLine;
inline constexpr std::size_t kMaxCommandText = 900;

// The file descriptor the helper writes its reports to.
inline constexpr int kReportDescriptor = 3;

struct Report {
  enum class Kind : std::uint8_t { kReady, kWarm, kTotal, kFrame, kCommand, kFailed };
  Kind kind = Kind::kReady;
  std::uint64_t seq = 0;
  std::int32_t number = 0;  // the frame or the total
  std::string command;
  std::string arguments;
  friend bool operator==(const Report&, const Report&) = default;
};

// One report line without its line end; nothing when it is none of the above (numbers out of
// range, missing or extra words, a command without its tab).
std::optional<Report> ParseReport(std::string_view line);

// Where the movie the helper plays has got to, from its reports; what the show's poll reads.
// Frames are counted as the poll counts them: from 0, and a movie that has shown its last frame
// (or cannot play) is at its total, where it stays, whatever the movie does after.
class MovieProgress {
 public:
  // A new load, numbered `seq`, of a movie whose header gives `headerTotal` frames (0: none).
  // Until the helper says more the movie is at frame 0 of the header's count (at least 1).
  void Begin(std::uint64_t seq, std::int32_t headerTotal);
  // No movie: at frame 0 of 1, and reports of earlier loads are dropped.
  void Clear();
  // Takes a report about the current load (any other is dropped). Returns true for an
  // FSCommand of the movie's, which the player passes on.
  bool Take(const Report& report);
  // The movie cannot play (the helper has gone, or it is not ready in time).
  void Fail();

  std::uint64_t Seq() const { return seq_; }
  bool Started() const { return frame_ > 0 || ended_; }
  bool Ended() const { return ended_; }
  std::int32_t Total() const { return total_; }
  std::int32_t Current() const;

 private:
  std::uint64_t seq_ = 0;
  std::int32_t total_ = 1;
  std::int32_t frame_ = 0;  // the last frame shown, from 1; 0: none yet
  bool ended_ = false;
};

// Splits a byte stream into lines of at most `maxLine` bytes: Feed hands each complete line to
// `take`, and drops a line that grows longer than that whole, up to its end.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t maxLine = kMaxLine) : maxLine_(maxLine) {}

  template <typename Take>
  void Feed(std::string_view bytes, Take&& take) {
    for (char c : bytes) {
      if (c == '\n') {
        if (!dropping_) take(std::string_view(line_));
        line_.clear();
        dropping_ = false;
      } else if (!dropping_) {
        if (line_.size() == maxLine_) {
          line_.clear();
          dropping_ = true;
        } else {
          line_.push_back(c);
        }
      }
    }
  }

 private:
  std::size_t maxLine_;
  std::string line_;
  bool dropping_ = false;
};

}  // namespace lanternslide::platform::flash
