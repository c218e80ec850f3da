// The player's side of the Flash helper: which movies go to it, where it is found (and which
// helper is not trusted), the movies it makes for its page, and the helper process itself, run
// as a real program and spoken to through its pipes.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/linux/flash/flash_swf.h"
#include "platform/posix/helper_process.h"
#include "platform/swf_assembly.h"
#include "platform/swf_file.h"
#include "platform/x11/x11_flash_player.h"
#include "support/test_support.h"

namespace lanternslide::platform {
namespace {

namespace fs = std::filesystem;
namespace swf = testing::swf;

TEST(FlashHelper, VectorMoviesGoToTheHelper) {
  struct Case {
    const char* name;
    swf::Bytes file;
    bool helper;
  };
  const Case cases[] = {
      {"vector", swf::VectorMovieFile({}), true},
      {"actionscript3", swf::VectorMovieFile({.actionScript3 = true}), true},
      {"pictures", swf::Swf(swf::PictureMovie({swf::kEmptyJpeg}), false, 10, 1), true},
      {"video",
       swf::StageSwf(swf::Join({swf::DefineVideoStream(1, 1), swf::ShowFrame(), swf::End()}), true,
                     10, 1, 320, 240),
       false},
      {"no swf", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x11::PlaysInFlashHelper(ReadSwf(c.file)), c.helper);
  }
}

// An installation under `prefix`: the helper, Ruffle's first file, a program in bin.
void Install(const fs::path& prefix, bool withRuffle = true) {
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "lib/lanternslide");
  fs::create_directories(prefix / "share/lanternslide/ruffle");
  std::ofstream(prefix / "lib/lanternslide/lanternslide-flash") << "#!/bin/sh\n";
  fs::permissions(prefix / "lib/lanternslide/lanternslide-flash", fs::perms::owner_all);
  if (withRuffle) std::ofstream(prefix / "share/lanternslide/ruffle/ruffle.js") << "\n";
  for (const fs::path& folder :
       {prefix / "lib/lanternslide", prefix / "share/lanternslide/ruffle"}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
}

TEST(FlashHelper, FoundBesideTheProgramOrUnderAPrefix) {
  const lanternslide::testing::TempDir temp;
  const fs::path root = temp.Path();
  const fs::path own = root / "own";
  const fs::path build = root / "build";
  const fs::path shows = root / "shows";
  fs::create_directories(shows);
  Install(own);
  Install(build);
  auto found = [&](const fs::path& program) {
    const auto files = x11::FindFlashHelper(program, {build, root / "nowhere"});
    return files ? files->helper : fs::path();
  };
  const fs::path ownHelper = own / "lib/lanternslide/lanternslide-flash";
  const fs::path buildHelper = build / "lib/lanternslide/lanternslide-flash";

  // The installation the program is in comes first; a show kept elsewhere finds the build's.
  EXPECT_EQ(found(own / "bin/lanternslide"), ownHelper);
  EXPECT_EQ(found(shows / "show.scr"), buildHelper);
  EXPECT_EQ(x11::FindFlashHelper(own / "bin/lanternslide", {})->ruffle,
            own / "share/lanternslide/ruffle");

  // What is not taken: a place without Ruffle, a helper that is not executable, or one that
  // others may change (the file or its folder).
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& prefix);
  };
  const Case cases[] = {
      {"no Ruffle",
       [](const fs::path& p) { fs::remove(p / "share/lanternslide/ruffle/ruffle.js"); }},
      {"not executable",
       [](const fs::path& p) {
         fs::permissions(p / "lib/lanternslide/lanternslide-flash", fs::perms::owner_read);
       }},
      {"helper writable by the group",
       [](const fs::path& p) {
         fs::permissions(p / "lib/lanternslide/lanternslide-flash", fs::perms::group_write,
                         fs::perm_options::add);
       }},
      {"folder writable by others",
       [](const fs::path& p) {
         fs::permissions(p / "lib/lanternslide", fs::perms::others_write, fs::perm_options::add);
       }},
      {"Ruffle writable by others",
       [](const fs::path& p) {
         fs::permissions(p / "share/lanternslide/ruffle", fs::perms::others_write,
                         fs::perm_options::add);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(own);
    Install(own);
    c.spoil(own);
    EXPECT_EQ(found(own / "bin/lanternslide"), buildHelper);
  }
}

// The movies the helper makes for its page read back as what they were made to be.
TEST(FlashHelper, ReporterAndBlankMovies) {
  struct Case {
    const char* name;
    lanternslide::flash::StageFacts stage;
  };
  const Case cases[] = {
      {"default stage", {}},
      {"stage off the origin", {-400, 12000, -20, 9000, 30 * 256 + 128, 0x123456}},
      {"large stage", {0, 8191 * 20, 0, 8191 * 20, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto movie =
        lanternslide::flash::FrameReporterSwf(c.stage, "lanternslide://flash/movie/7.swf");
    ASSERT_EQ(movie.size(), static_cast<std::size_t>(movie[4] | movie[5] << 8 | movie[6] << 16));
    const auto facts = ReadSwf(movie);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->xMin, c.stage.xMin);
    EXPECT_EQ(facts->xMax, c.stage.xMax);
    EXPECT_EQ(facts->yMin, c.stage.yMin);
    EXPECT_EQ(facts->yMax, c.stage.yMax);
    EXPECT_EQ(facts->frameRate, c.stage.frameRate256 / 256.0);
    EXPECT_EQ(facts->background, c.stage.background);
    EXPECT_EQ(facts->frameCount, 3);
    EXPECT_EQ(facts->shownFrames, 3);
    // It loads a movie; it sends no command of its own that the header reader would see.
    EXPECT_TRUE(facts->commands.empty());
    EXPECT_FALSE(facts->actionScript3);
  }
  const auto blank = ReadSwf(lanternslide::flash::BlankSwf());
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->shownFrames, 1);
  EXPECT_EQ(blank->background, 0x000000u);
}

// Collects what a helper process reports, for a test to wait on.
class Lines {
 public:
  posix::HelperProcess::OnLine Taker() {
    return [this](const std::string* line) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (line) {
        lines_.push_back(*line);
      } else {
        ended_ = true;
      }
      changed_.notify_all();
    };
  }
  // Waits (a generous while) until the helper has ended; the lines it wrote.
  std::vector<std::string> UntilEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return ended_; });
    EXPECT_TRUE(ended_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

TEST(FlashHelper, ProcessTakesCommandsAndReportsLines) {
  Lines lines;
  int pid = 0;
  {
    // A stand-in helper: answers each command on descriptor 3 and ends when its input does.
    // A line longer than the limit is dropped whole.
    posix::HelperProcess process(
        "/bin/sh",
        {"-c",
         "echo ready >&3; head -c 3000 /dev/zero | tr '\\0' x >&3; echo >&3; "
         "while read -r line; do echo \"got $line\" >&3; done; echo bye >&3"},
        flash::kReportDescriptor, lines.Taker());
    pid = process.Id();
    EXPECT_TRUE(process.Send("load 1"));
    EXPECT_TRUE(process.Send("pause"));
  }
  // Gone, and reaped.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(lines.UntilEnd(),
            (std::vector<std::string>{"ready", "got load 1", "got pause", "bye"}));
}

TEST(FlashHelper, AHelperThatEndsAtOnceIsAnEnd) {
  Lines lines;
  posix::HelperProcess process("/bin/sh", {"-c", "exit 3"}, flash::kReportDescriptor,
                               lines.Taker());
  EXPECT_TRUE(lines.UntilEnd().empty());
  // Writing to it fails (once its input has closed too) without ending the writer.
  bool sent = true;
  for (int i = 0; i < 1000 && sent; ++i) {
    sent = process.Send("load 1");
    if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(sent);
}

// The processes of the real user `uid`, from /proc.
int ProcessesOf(uid_t uid) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // "self" too
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) == 0) {
        if (std::stoul(line.substr(4)) == uid) ++count;
        break;
      }
    }
  }
  return count;
}

// A helper whose reader thread cannot be had is not left running: the constructor throws with
// the helper ended and reaped. Run in a child process as an unprivileged user whose process
// limit lets the helper start and leaves no room for one more thread (the limit does not bind
// root).
TEST(FlashHelper, AHelperWithoutItsReaderIsEnded) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to become another user";
  constexpr uid_t kNobody = 65534;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes: 0 thrown with no child left; 1 not thrown; 2 a child left; 3 no set-up.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    const rlim_t room = static_cast<rlim_t>(ProcessesOf(kNobody)) + 1;
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(3);
    try {
      posix::HelperProcess process("/bin/sleep", {"30"}, flash::kReportDescriptor,
                                   [](const std::string*) {});
      _exit(1);
    } catch (const std::runtime_error&) {
    }
    _exit(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "the user or the limit could not be set";
  EXPECT_NE(WEXITSTATUS(status), 1) << "the thread was had after all";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the helper was left running";
}

TEST(FlashHelper, AProgramThatIsNotThereIsAnEnd) {
  Lines lines;
  posix::HelperProcess process("/nonexistent/lanternslide-flash", {}, flash::kReportDescriptor,
                               lines.Taker());
  EXPECT_TRUE(lines.UntilEnd().empty());
}

// The player's view of a helper, with stand-in helpers: one that starts Ruffle (says "warm")
// and waits, one whose page never starts it, one that ends (its web engine crashed). The last
// two are gone, and a movie loaded into them has ended, so that the show moves on and the next
// Flash movie gets a new helper; the first stays.
TEST(FlashHelper, AHelperThatEndsOrNeverStartsRuffleIsGone) {
  struct Case {
    const char* name;
    const char* script;
    bool gone;
  };
  const Case cases[] = {
      {"starts Ruffle", "echo ready >&3; echo warm >&3; while read -r line; do :; done", false},
      {"never starts Ruffle", "echo ready >&3; while read -r line; do :; done", true},
      {"ends", "echo ready >&3; echo warm >&3; exit 1", true},
  };
  const lanternslide::testing::TempDir temp;
  const fs::path movie = temp.Path() / "movie.swf";
  const swf::Bytes bytes = swf::VectorMovieFile({});
  std::ofstream(movie, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path helper = temp.Path() / "helper.sh";
    std::ofstream(helper) << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(helper, fs::perms::owner_all);
    x11::FlashMoviePlayer player({}, std::make_unique<mpv::DetachedMovieArea>(),
                                 {helper, temp.Path()}, std::chrono::milliseconds(300));
    // A helper that ends may be gone by the time its readiness is asked for.
    const bool ready = player.WaitReady(std::chrono::seconds(10));
    if (!c.gone) {
      ASSERT_TRUE(ready);
    }
    player.Load(movie);
    try {
      player.Play();
    } catch (const std::runtime_error&) {
      // A helper that is gone already plays nothing: the show takes that as the movie's end.
    }
    // Well past the time Ruffle had to start.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player.Gone() != c.gone && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(player.Gone(), c.gone);
    EXPECT_EQ(player.Warm(), std::string_view(c.script).find("warm") != std::string_view::npos);
    EXPECT_EQ(player.CurrentFrame() == player.TotalFrames(), c.gone) << "the movie's end";
  }
}

}  // namespace
}  // namespace lanternslide::platform
