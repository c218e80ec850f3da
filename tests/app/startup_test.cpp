/*
 * Checks how the command line, the host's environment text and the program file decide what
 * RunStartup does, and that it returns 0 even when a mode fails. Most tests hand it a
 * RecordingSystem and a RecordingModes, which note the calls instead of opening windows, and then
 * compare the notes. A host window is chosen ahead of the switches and skips the instance guard; a
 * password change skips the guard too, while setup, preview and a plain show take it first. The
 * last part runs on systems other than Windows and tests the real Linux guard with forked
 * processes, real lock files and redirected environment variables.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/content_block.h"
#ifndef _WIN32
#include "platform/x11/linux_system_services.h"
#endif
#include "support/test_support.h"

namespace lanternslide::app {
namespace {

// One command line and the mode it must select. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct SwitchCase {
  const char* name;
  std::vector<std::string> arguments;
  RunMode mode;
};

// Stands in for the system: it notes each guard name, password call and reported problem, and a
// test sets programPath and guardTaken before the call to steer the outcome.
class RecordingSystem final : public platform::SystemServices {
 public:
  std::filesystem::path ProgramPath() override { return programPath; }
  std::unique_ptr<platform::InstanceGuard> AcquireInstanceGuard(std::string_view name) override {
    guardNames.emplace_back(name);
    // A null guard is how the interface says that another instance holds the name. The name is
    // noted before this, so a refused request is recorded as well.
    if (guardTaken) return nullptr;
    return std::make_unique<platform::InstanceGuard>();
  }
  bool ChangePassword(std::int32_t parent) override {
    passwordCalls.push_back(parent);
    return true;
  }

  void ReportProblem(std::string_view text) override { problems.emplace_back(text); }

  std::filesystem::path programPath = "/opt/shows/show.scr";
  bool guardTaken = false;
  std::vector<std::string> problems;
  std::vector<std::string> guardNames;
  std::vector<std::int32_t> passwordCalls;
};

// Notes which mode was entered, and with what, as one line of text per call. A test can so check
// the choice, the argument and the number of calls by comparing strings.
class RecordingModes final : public ModeEntryPoints {
 public:
  void RunPreview(std::string_view arg) override { calls.push_back("preview " + std::string(arg)); }
  void RunSetup() override { calls.push_back("setup"); }
  void RunShow() override { calls.push_back("show"); }
  void RunHostedShow(std::uint32_t window) override {
    calls.push_back("hosted " + std::to_string(window));
  }

  std::vector<std::string> calls;
};

// One leading slash or dash is skipped and the next letter decides, in either case: C, P or A,
// with everything else running the show. So "//c" and " c" run the show, because the second slash
// and the blank are themselves the deciding character. No argument and an empty one both mean
// Configure.
const SwitchCase kSwitches[] = {
    {"NoArgument", {}, RunMode::Configure},
    {"EmptyArgument", {""}, RunMode::Configure},
    {"SlashSmallC", {"/c"}, RunMode::Configure},
    {"DashC", {"-C"}, RunMode::Configure},
    {"BareCWithNumber", {"c:1234"}, RunMode::Configure},
    {"SlashCWithNumber", {"/C:1234"}, RunMode::Configure},
    {"SlashP", {"/p", "1234"}, RunMode::Preview},
    {"BareP", {"p"}, RunMode::Preview},
    {"SlashA", {"/a", "1234"}, RunMode::ChangePassword},
    {"WordStartingWithA", {"ABC"}, RunMode::ChangePassword},
    {"SlashS", {"/s"}, RunMode::ScreenSaver},
    {"DashS", {"-s"}, RunMode::ScreenSaver},
    {"SlashAlone", {"/"}, RunMode::ScreenSaver},
    {"SlashDigit", {"/1"}, RunMode::ScreenSaver},
    {"OtherWord", {"xyz"}, RunMode::ScreenSaver},
    {"SlashSlashC", {"//c"}, RunMode::ScreenSaver},
    {"BlankThenC", {" c"}, RunMode::ScreenSaver},
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, ChoosesTheRunMode) {
  const SwitchCase& c = GetParam();
  // ChooseRunMode gets its text already in upper case here, so this test says nothing about how it
  // treats small letters.
  const std::string first = c.arguments.empty() ? "" : UpperCaseAscii(c.arguments[0]);
  EXPECT_EQ(ChooseRunMode(first), c.mode);
}

TEST_P(SwitchTest, HandsOverToTheModeAndExitsWithZero) {
  const SwitchCase& c = GetParam();
  RecordingSystem system;
  RecordingModes modes;
  EXPECT_EQ(RunStartup(c.arguments, system, modes), 0);

  if (c.mode == RunMode::ChangePassword) {
    EXPECT_TRUE(modes.calls.empty()) << "the password change never reaches the guard or a window";
    EXPECT_TRUE(system.guardNames.empty());
    return;
  }
  // The guard's name is the program's file name without its folder, followed by "Semaphore":
  // /opt/shows/show.scr gives show.scrSemaphore. Copies in different folders therefore share a
  // name if their file names are equal.
  ASSERT_EQ(system.guardNames, std::vector<std::string>{"show.scrSemaphore"});
  ASSERT_EQ(modes.calls.size(), 1u);
  switch (c.mode) {
    case RunMode::Preview:
      // With a start position of 0, rfind can match only at the very beginning, which makes this a
      // prefix test. The text after it is checked in the preview test below.
      EXPECT_EQ(modes.calls[0].rfind("preview", 0), 0u);
      break;
    case RunMode::Configure:
      EXPECT_EQ(modes.calls[0], "setup");
      break;
    // Only ScreenSaver arrives here, since ChangePassword has returned above.
    default:
      EXPECT_EQ(modes.calls[0], "show");
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SwitchTest, ::testing::ValuesIn(kSwitches),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Startup, PreviewGetsTheUpperCasedHandleText) {
  struct Case {
    std::vector<std::string> arguments;
    const char* call;
  };
  // The whole handle text is upper-cased, the x of a hexadecimal prefix included. It is handed on
  // unparsed, so a missing handle still starts the preview, with empty text.
  const Case cases[] = {
      {{"/p", "0xab"}, "preview 0XAB"},
      {{"/p:1234"}, "preview 1234"},   // attached to the switch
      {{"-P:0x1f"}, "preview 0X1F"},
      {{"p:77"}, "preview 77"},
      {{"/p:5", "77"}, "preview 77"},  // a second argument wins
      {{"/p"}, "preview "},
      {{"/p1234"}, "preview "},        // no colon: nothing is attached
  };
  for (const Case& c : cases) {
    RecordingSystem system;
    RecordingModes modes;
    RunStartup(c.arguments, system, modes);
    ASSERT_FALSE(modes.calls.empty()) << c.arguments[0];
    EXPECT_EQ(modes.calls.back(), c.call) << c.arguments[0];
  }
}

TEST(Startup, PasswordChangeGetsTheParentWindowOnlyWhenItIsANumber) {
  struct Case {
    std::string second;
    std::vector<std::int32_t> calls;
  };
  // "$10" is hexadecimal and gives 16, and a negative number is passed on as it is. Text that is
  // no number leads to no password call at all, yet the exit status stays 0.
  const Case cases[] = {{"1234", {1234}}, {"-5", {-5}}, {"$10", {16}}, {"12x", {}}, {"", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    RecordingSystem system;
    RecordingModes modes;
    EXPECT_EQ(RunStartup(std::vector<std::string>{"/a", c.second}, system, modes), 0);
    EXPECT_EQ(system.passwordCalls, c.calls);
  }
}

TEST(Startup, SecondInstanceEndsAtTheGuard) {
  RecordingSystem system;
  system.guardTaken = true;
  RecordingModes modes;
  EXPECT_EQ(RunStartup(std::vector<std::string>{"/s"}, system, modes), 0);
  EXPECT_TRUE(modes.calls.empty());
  // The exact comparison also shows that a refused instance reports the refusal and nothing else.
  EXPECT_EQ(system.problems,
            std::vector<std::string>{"a show from this program file is already running"});
}

// No window, status 0, and the reason on the error stream (a host's log).
TEST(Startup, AFailingModeEndsQuietlyWithZero) {
  struct Throwing final : ModeEntryPoints {
    void RunPreview(std::string_view) override { throw std::runtime_error("no host"); }
    // Not a std::exception, so there is no message to pass on and the general text for an unknown
    // failure has to appear.
    void RunSetup() override { throw 42; }
    void RunShow() override { throw std::runtime_error("no screen"); }
    void RunHostedShow(std::uint32_t) override { throw std::runtime_error("no host"); }
  } modes;
  const std::pair<const char*, const char*> cases[] = {{"/p", "no host"},
                                                        {"/c", "ended by an unknown failure"},
                                                        {"/s", "no screen"},
                                                        {"-root", "no host"}};
  for (const auto& [arg, reason] : cases) {
    // Made anew for each case, so that back() cannot be a message left by the case before.
    RecordingSystem system;
    EXPECT_EQ(RunStartup(std::vector<std::string>{arg}, system, modes), 0) << arg;
    ASSERT_FALSE(system.problems.empty()) << arg;
    EXPECT_EQ(system.problems.back(), reason) << arg;  // after the word on the missing show
  }
}

// A program without a show says so, once, in every mode that would run it (a host or an idle
// tool would otherwise log nothing but its end), and the mode still runs as it does for such a
// file; a program with a show says nothing.
TEST(Startup, AProgramWithoutAShowSaysWhatIsWrongAndWhatToDo) {
  lanternslide::testing::TempDir dir;
  const std::filesystem::path bare = dir / "bare.scr";
  std::ofstream(bare, std::ios::binary) << std::string(4096, '\x7f');
  const std::filesystem::path show = dir / "show.scr";
  {
    // The enclosing braces close this stream before RunStartup reads the file; otherwise part of
    // the block could still be in the buffer.
    std::ofstream out(show, std::ios::binary);
    // The same 4096 bytes as in the bare file, so the block is the only difference. Their number
    // must match the offset given to the writer, which is where the block begins.
    out << std::string(4096, '\x7f');
    package::ContentBlockWriter writer(4096);
    // No picture was added, so an empty show still counts as a show.
    writer.Write(package::TSSFileLocations{}, out);
  }
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
  };
  // The two cases with 0x600001 run as hosted shows, once with "-root" and once with no argument,
  // so the check for a missing show covers that path too. "/a" never runs a show and must stay
  // silent.
  const Case cases[] = {{{"/s"}, ""}, {{"/c"}, ""}, {{"/p", "77"}, ""}, {{"-root"}, "0x600001"},
                        {{}, "0x600001"}, {{"/a", "1"}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // The test for an empty list has to come first, because one case has no arguments to index.
    const bool passwordChange = !c.arguments.empty() && c.arguments[0] == "/a";
    RecordingSystem system;
    system.programPath = bare;
    RecordingModes modes;
    EXPECT_EQ(RunStartup(c.arguments, system, modes, c.environment), 0);
    if (passwordChange) {
      EXPECT_TRUE(system.problems.empty());
      continue;
    }
    // Has to be an ASSERT: the lines below index the first problem.
    ASSERT_EQ(system.problems.size(), 1u);
    EXPECT_NE(system.problems[0].find("holds no show"), std::string::npos) << system.problems[0];
    EXPECT_NE(system.problems[0].find("lanternslide-tool build"), std::string::npos);
    EXPECT_EQ(modes.calls.size(), 1u) << "the mode runs on";

    RecordingSystem withShow;
    withShow.programPath = show;
    RecordingModes more;
    RunStartup(c.arguments, withShow, more, c.environment);
    // The message is evaluated only when the expectation fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(withShow.problems.empty()) << withShow.problems.front();
  }
}

TEST(ParseWindowHandle, AcceptsSigned32BitNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Blanks are accepted before the number but not after it. Both "0x" and "$" mark hexadecimal,
  // and the range is checked on the signed value: $7FFFFFFF is the largest accepted, while
  // $80000000 is 2147483648, one too many, and is refused rather than wrapped to a negative
  // number.
  const Case cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"-1", -1},
      {"  77", 77},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"0x1F", 31},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::nullopt},
      {"", std::nullopt},
      {"12 ", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWindowHandle(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(HostWindow, ScreenSaverHostsChooseTheWindowTheShowRunsIn) {
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
    std::optional<std::uint32_t> window;
  };
  // An id given with "-window-id" comes first, then a readable number from the environment, then
  // the root window if "-root" was given. So "-window-id 0x4c0000a" beats "99", and "-root" with
  // unreadable environment text falls back to the root. These options are matched in small letters
  // only, and ids are unsigned, unlike the handles of ParseWindowHandle.
  const Case cases[] = {
      {{"-root"}, "", kRootWindow},
      {{"--root"}, "", kRootWindow},
      {{"-root"}, "0x2A00007", 0x2A00007u},  // the host's own window wins over the root
      {{"-root"}, "not a window", kRootWindow},
      {{"-window-id", "1234"}, "", 1234u},
      {{"-window-id", "0x4c0000a"}, "99", 0x4c0000au},
      {{"--window-id", "0X10"}, "", 16u},
      {{"-root", "-window-id", "77"}, "", 77u},
      {{}, "0x600001", 0x600001u},  // a host that passes no arguments at all
      {{}, "", std::nullopt},
      {{"/s"}, "0x600001", std::nullopt},  // the screen-saver switches keep their meaning
      {{"/c"}, "0x600001", std::nullopt},
      {{"/p", "1234"}, "", std::nullopt},
      {{"-r"}, "", std::nullopt},
      {{"-ROOT"}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + " with " + c.environment);
    EXPECT_EQ(ChooseHostWindow(c.arguments, c.environment), c.window);
  }
  // An id that was asked for but cannot be used is an error, not a reason to fall back to the
  // root, as the last row shows. Zero is refused, and 0x100000000 is 4294967296, one more than 32
  // bits can hold.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"-window-id"},
                                             {"-window-id", "abc"},
                                             {"-window-id", "0"},
                                             {"-window-id", "-5"},
                                             {"-window-id", "0x100000000"},
                                             {"-window-id", "0x"},
                                             {"-root", "-window-id", "1 2"}}) {
    EXPECT_THROW(ChooseHostWindow(arguments, ""), std::invalid_argument)
        << ::testing::PrintToString(arguments);
  }
}

TEST(HostWindow, AHostedShowTakesNoInstanceGuardAndEndsQuietlyOnABadWindowId) {
  RecordingSystem system;
  system.guardTaken = true;  // a show from this file already runs, on another monitor
  RecordingModes modes;
  EXPECT_EQ(RunStartup(std::vector<std::string>{"-root"}, system, modes, "0x1e00004"), 0);
  // 0x1e00004 is 31457280 + 4 = 31457284. The guard is marked as taken, so reaching this call
  // shows that it did not stand in the way.
  EXPECT_EQ(modes.calls, (std::vector<std::string>{"hosted 31457284"}));
  EXPECT_TRUE(system.guardNames.empty());

  RecordingModes refused;
  // ChooseHostWindow throws for such an id; here it must come out as status 0 with no mode
  // entered.
  EXPECT_EQ(RunStartup(std::vector<std::string>{"-window-id", "x"}, system, refused), 0);
  EXPECT_TRUE(refused.calls.empty());
}

#ifndef _WIN32  // the Linux instance guard, between real processes
// Points the guard at folders of the test's own ($XDG_RUNTIME_DIR, $XDG_CACHE_HOME) and puts
// the environment back afterwards.
class LinuxInstanceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied because the setenv calls below may overwrite the storage getenv points
      // to. An empty optional keeps "was not set" apart from "set to empty text", so that TearDown
      // can unset the variable again.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Only the owner may enter, otherwise the guard would pass this folder over and use the cache
    // instead.
    std::filesystem::permissions(runtime_.Path(), std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache_.Path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // Constructed before SetUp changes the environment, so these tests rely on the folders being
  // looked up when a guard is acquired.
  platform::x11::LinuxSystemServices system_;
  testing::TempDir runtime_, cache_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Two real processes: a child takes the guard and holds it until told to end; meanwhile the
// parent is refused. Once the child has died the guard is free again.
TEST_F(LinuxInstanceGuard, ExcludesASecondProcessUntilTheFirstEnds) {
  // The process id keeps test runs that overlap from using the same name.
  const std::string name = "guard-test-" + std::to_string(::getpid()) + ".scrSemaphore";

  // The child reports through ready and the parent answers through release. Both pipes have to
  // exist before the fork so that the two processes share them.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto guard = system_.AcquireInstanceGuard(name);
    // Sent as '1' or '0' because an assertion failing in the child would not reach the parent's
    // test result.
    const char ok = guard ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);  // ends without releasing the guard itself: the kernel must do it
  }
  char childGotIt = 0;
  // Blocks until the child has tried to take the guard; without it the parent could ask first and
  // get the guard itself.
  ASSERT_EQ(::read(ready[0], &childGotIt, 1), 1);
  EXPECT_EQ(childGotIt, '1');
  EXPECT_EQ(system_.AcquireInstanceGuard(name), nullptr);
  // Names are compared exactly: the same name in another letter case is another program.
  std::string upper = name;
  // The cast matters: toupper is undefined for negative values other than EOF, which a plain char
  // can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, name);
  // The guard returned here is a temporary and is given up at the end of the statement, while the
  // child still holds the original name.
  EXPECT_NE(system_.AcquireInstanceGuard(upper), nullptr);
  // A name that would be a path is still one name of its own.
  EXPECT_NE(system_.AcquireInstanceGuard("../" + name), nullptr);

  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Asked only after waitpid has returned: by then the child is gone and the kernel has dropped
  // its lock.
  auto guard = system_.AcquireInstanceGuard(name);
  EXPECT_NE(guard, nullptr);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// The guard lives in a folder that only its user may enter: a runtime folder that others may
// write to is passed over for the user's cache.
TEST_F(LinuxInstanceGuard, LivesInAPrivateFolderOfTheUser) {
  const std::string name = "private-" + std::to_string(::getpid()) + ".scrSemaphore";
  auto guard = system_.AcquireInstanceGuard(name);
  ASSERT_NE(guard, nullptr);
  const auto folder = runtime_ / "lanternslide";
  // The lock file is the guard's name plus ".lock", inside a lanternslide folder that the guard
  // makes itself.
  EXPECT_TRUE(std::filesystem::exists(folder / (name + ".lock")));
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);

  testing::TempDir shared;
  std::filesystem::permissions(shared.Path(), std::filesystem::perms::all);
  ::setenv("XDG_RUNTIME_DIR", shared.Path().c_str(), 1);
  // The "2" gives this guard a name of its own, as the first one is still held. The cache is used
  // although the runtime folder exists, because anyone may write there.
  auto other = system_.AcquireInstanceGuard(name + "2");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(std::filesystem::exists(shared / "lanternslide"));
  EXPECT_TRUE(std::filesystem::exists(cache_ / "lanternslide" / (name + "2.lock")));
  EXPECT_EQ(std::filesystem::status(cache_ / "lanternslide").permissions(),
            std::filesystem::perms::owner_all);
}

// Another local user tries to hold this user's guard first, both on the abstract socket name an
// earlier guard used and on the lock file; neither may keep the show from starting.
TEST_F(LinuxInstanceGuard, AnotherUserCannotTakeItFirst) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = "squat-" + std::to_string(::getpid()) + ".scrSemaphore";
  ASSERT_NE(system_.AcquireInstanceGuard("prepare"), nullptr);  // makes the guard folder
  const std::string lockFile = (runtime_ / "lanternslide" / (name + ".lock")).string();

  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to be changed first: once the user id is given up, the process may no longer
    // change its group.
    if (::setgid(4242) != 0 || ::setuid(4242) != 0) ::_exit(1);
    const std::string bound = "lanternslide/0/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed, and on Linux a leading zero byte in sun_path marks an abstract
    // name, so the text begins at index 1. It stays within the array: 15 + 6 + 13 characters and
    // at most 7 digits of process id make 41. The length given to bind counts exactly these bytes,
    // since zeros after them would be part of the name.
    std::memcpy(address.sun_path + 1, bound.data(), bound.size());
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    (void)::bind(sock, reinterpret_cast<const sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bound.size()));
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0666);
    // Opening may fail, because the folder is closed to this user; the lock is tried only if it
    // worked. The result is ignored, as the test asks only whether the parent still gets its
    // guard.
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
    (void)!::write(ready[1], "x", 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // Asked while the child is still alive, so that whatever it managed to take is still held.
  EXPECT_NE(system_.AcquireInstanceGuard(name), nullptr);
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 1 would mean that the child could not change its user, and the test would have shown
  // nothing.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

#endif

}  // namespace
}  // namespace lanternslide::app
