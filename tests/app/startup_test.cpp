#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/x11/linux_system_services.h"

namespace lanternslide::app {
namespace {

struct SwitchCase {
  const char* name;
  std::vector<std::string> arguments;
  RunMode mode;
};

class RecordingSystem final : public platform::SystemServices {
 public:
  std::filesystem::path ProgramPath() override { return "/opt/shows/show.scr"; }
  std::unique_ptr<platform::InstanceGuard> AcquireInstanceGuard(std::string_view name) override {
    guardNames.emplace_back(name);
    if (guardTaken) return nullptr;
    return std::make_unique<platform::InstanceGuard>();
  }
  bool ChangePassword(std::int32_t parent) override {
    passwordCalls.push_back(parent);
    return true;
  }

  bool guardTaken = false;
  std::vector<std::string> guardNames;
  std::vector<std::int32_t> passwordCalls;
};

class RecordingModes final : public ModeEntryPoints {
 public:
  void InitializeApplication() override { calls.push_back("init"); }
  void RunPreview(std::string_view arg) override { calls.push_back("preview " + std::string(arg)); }
  void RunSetup() override { calls.push_back("setup"); }
  void RunShow(RunMode) override { calls.push_back("show"); }

  std::vector<std::string> calls;
};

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
  ASSERT_EQ(system.guardNames, std::vector<std::string>{"show.scrSemaphore"});
  ASSERT_EQ(modes.calls.size(), 2u);
  EXPECT_EQ(modes.calls[0], "init");
  switch (c.mode) {
    case RunMode::Preview:
      EXPECT_EQ(modes.calls[1].rfind("preview", 0), 0u);
      break;
    case RunMode::Configure:
      EXPECT_EQ(modes.calls[1], "setup");
      break;
    default:
      EXPECT_EQ(modes.calls[1], "show");
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SwitchTest, ::testing::ValuesIn(kSwitches),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Startup, PreviewGetsTheUpperCasedSecondArgument) {
  RecordingSystem system;
  RecordingModes modes;
  RunStartup(std::vector<std::string>{"/p", "0xab"}, system, modes);
  EXPECT_EQ(modes.calls.back(), "preview 0XAB");
}

TEST(Startup, PasswordChangeGetsTheParentWindowOnlyWhenItIsANumber) {
  struct Case {
    std::string second;
    std::vector<std::int32_t> calls;
  };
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
}

TEST(Startup, AFailingModeEndsQuietlyWithZero) {
  struct Throwing final : ModeEntryPoints {
    void InitializeApplication() override {}
    void RunPreview(std::string_view) override { throw std::runtime_error("no host"); }
    void RunSetup() override { throw 42; }
    void RunShow(RunMode) override { throw std::runtime_error("no screen"); }
  } modes;
  for (const char* arg : {"/p", "/c", "/s"}) {
    RecordingSystem system;
    EXPECT_EQ(RunStartup(std::vector<std::string>{arg}, system, modes), 0) << arg;
  }
}

TEST(ParseWindowHandle, AcceptsSigned32BitNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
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

// Two real processes: a child takes the guard and holds it until told to end; meanwhile the
// parent is refused. Once the child has died the name is free again, with no file left behind.
TEST(LinuxInstanceGuard, ExcludesASecondProcessUntilTheFirstEnds) {
  platform::x11::LinuxSystemServices system;
  const std::string name = "guard-test-" + std::to_string(::getpid()) + ".scrSemaphore";

  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto guard = system.AcquireInstanceGuard(name);
    const char ok = guard ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);  // ends without releasing the guard itself: the kernel must do it
  }
  char childGotIt = 0;
  ASSERT_EQ(::read(ready[0], &childGotIt, 1), 1);
  EXPECT_EQ(childGotIt, '1');
  EXPECT_EQ(system.AcquireInstanceGuard(name), nullptr);
  // Names are compared exactly: another letter case is another program.
  EXPECT_NE(system.AcquireInstanceGuard("GUARD-" + name), nullptr);

  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  auto guard = system.AcquireInstanceGuard(name);
  EXPECT_NE(guard, nullptr);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
}  // namespace lanternslide::app
