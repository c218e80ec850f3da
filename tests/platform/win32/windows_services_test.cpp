#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/temp_folder.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_window.h"
#include "platform/win32/windows_system_services.h"
#include "support/test_support.h"

// <windows.h> names a function-like macro CreateDialog; the dialog factory's member, which the
// platform's header declares, is meant there.
#undef CreateDialog
#include "platform/win32/win32_platform.h"

namespace lanternslide::platform::win32 {
namespace {

namespace fs = std::filesystem;

// A name no other run of the tests uses at the same time.
std::string GuardName(const char* what) {
  return std::string("lanternslide-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST(WindowsInstanceGuardTest, OneHolderPerNameAndFreeAgainWhenReleased) {
  WindowsSystemServices services;
  const std::string name = GuardName("guard") + ".scrSemaphore";
  auto first = services.AcquireInstanceGuard(name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(services.AcquireInstanceGuard(name), nullptr) << "a second instance is refused";
  // Names are compared exactly: another name, or the same in other letters, is another guard.
  auto other = services.AcquireInstanceGuard(GuardName("other") + ".scrSemaphore");
  EXPECT_NE(other, nullptr);
  auto upper = services.AcquireInstanceGuard(GuardName("GUARD") + ".scrSemaphore");
  EXPECT_NE(upper, nullptr);
  first.reset();
  EXPECT_NE(services.AcquireInstanceGuard(name), nullptr) << "the name stays taken";
}

TEST(WindowsInstanceGuardTest, TheGuardIsTheSystemsNamedSemaphore) {
  // Another program (an older copy of the show) sees the guard as the semaphore of that name.
  WindowsSystemServices services;
  const std::string name = GuardName("shared") + "\xC3\xA9.scrSemaphore";
  auto guard = services.AcquireInstanceGuard(name);
  ASSERT_NE(guard, nullptr);
  const HANDLE opened = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, Widen(name).c_str());
  ASSERT_NE(opened, nullptr);
  // Created with a count of 0 and a maximum of 1: one release fits, a second does not.
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(opened, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(opened, 1, nullptr));
  CloseHandle(opened);
}

TEST(WindowsInstanceGuardTest, ANameTheSystemRefusesThrows) {
  // A backslash names a namespace that does not exist: no guard can be made at all.
  WindowsSystemServices services;
  EXPECT_THROW(services.AcquireInstanceGuard("No\\Such\\Namespace"), std::system_error);
}

TEST(WindowsSystemServicesTest, ProgramPathIsThisProgram) {
  const fs::path path = WindowsSystemServices().ProgramPath();
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.extension(), ".exe");
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

TEST(WindowsSystemServicesTest, ProblemsGoToTheStandardErrorHandleInUtf8) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16));
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, writeEnd);
  WindowsSystemServices().ReportProblem("Cannot read the show: \xC3\xA9t\xC3\xA9");
  SetStdHandle(STD_ERROR_HANDLE, saved);
  CloseHandle(writeEnd);
  std::string got;
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    got.append(buffer, read);
  }
  CloseHandle(readEnd);
  const std::string program = Narrow(WindowsSystemServices().ProgramPath().filename().native());
  EXPECT_EQ(got, program + ": Cannot read the show: \xC3\xA9t\xC3\xA9\r\n");
}

TEST(Win32StringsTest, ConvertsBothWaysAndReplacesWhatIsBroken) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"ascii", "Show 1", L"Show 1"},
      {"accents", "\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"beyond the basic plane", "\xF0\x9F\x8E\x9E", L"\xD83C\xDF9E"},
      {"zero kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Widen(c.utf8), c.utf16);
    EXPECT_EQ(Narrow(c.utf16), c.utf8);
  }
  // One replacement character per broken byte, and per lone surrogate.
  EXPECT_EQ(Widen("a\xFF\xE2\x82z"), L"a\uFFFD\uFFFD\uFFFDz");
  EXPECT_EQ(Narrow(std::wstring(L"a\xD800z\xDC00", 4)), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
  EXPECT_EQ(Narrow(std::wstring(L"\xDF9E\xD83C", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A process that has started and ended: either its process object is still held open (its id
// stays taken, the process has an exit code) or it is closed (the id names nothing).
struct EndedProcess {
  DWORD id = 0;
  HANDLE handle = nullptr;
  ~EndedProcess() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

// Starts this test program (it runs no test) with the creation flags given.
PROCESS_INFORMATION StartSelf(DWORD flags) {
  const std::wstring program = WindowsSystemServices().ProgramPath().native();
  std::wstring commandLine = L"\"" + program + L"\" --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      flags | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << Narrow(program);
  }
  return process;
}

// Waits for `process` to end and records it in `ended`, its process object kept or closed.
void EndProcess(const PROCESS_INFORMATION& process, EndedProcess& ended, bool keepHandle) {
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  ended.id = process.dwProcessId;
  if (keepHandle) {
    ended.handle = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
}

TEST(WindowsTempFolderTest, IsMadeUnderTheParentNamedAfterTheProcessAndRemovedWhole) {
  testing::TempDir parent;
  fs::path first;
  {
    PrivateTempFolder folder(parent.Path());
    first = folder.Path();
    EXPECT_EQ(first.parent_path(), parent.Path());
    EXPECT_TRUE(fs::is_directory(first));
    const std::string name = Narrow(first.filename().native());
    const std::string prefix = "lanternslide-" + std::to_string(GetCurrentProcessId()) + "-";
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), prefix.size() + 6) << name;
    EXPECT_EQ(TempFolderProcess(name), static_cast<std::int32_t>(GetCurrentProcessId()));

    PrivateTempFolder other(parent.Path());
    EXPECT_NE(other.Path(), first);
    fs::create_directories(first / "inner");
    std::ofstream(first / "inner" / L"m\u00FAsica.mp3") << "data";
    std::ofstream(first / "track.mp3") << "data";
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::is_empty(parent.Path()));
}

// Windows deletes no file that is still open without FILE_SHARE_DELETE (a scanner, a media
// worker finishing): the folder goes once the file is let go, a moment later.
TEST(WindowsTempFolderTest, AFileStillOpenIsWaitedForBriefly) {
  testing::TempDir parent;
  fs::path made;
  std::thread releaser;
  {
    PrivateTempFolder folder(parent.Path());
    made = folder.Path();
    fs::create_directories(made / "inner");
    const fs::path file = made / "inner" / "movie.avi";
    std::ofstream(file) << "data";
    const HANDLE open = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    releaser = std::thread([open] {
      Sleep(400);
      CloseHandle(open);
    });
  }
  releaser.join();
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(parent.Path()));
}

// Signing out or shutting down may end the show past its destructors: the show's window
// removes the folder when it hears of it, and not when the end was called off.
TEST(WindowsTempFolderTest, TheSessionsEndRemovesTheFolder) {
  for (const bool ending : {true, false}) {
    SCOPED_TRACE(ending ? "the session ends" : "the end was called off");
    testing::TempDir parent;
    const PrivateTempFolder folder(parent.Path());
    const fs::path made = folder.Path();
    std::ofstream(made / "picture.jpg") << "data";
    Win32Platform platform;
    platform.SetLostDisplayCleanup([made] { RemoveTempFolder(made); });
    const auto window = platform.GetServices().display.CreateNativeWindow({0, 0, 64, 48}, "show");
    SendMessageW(static_cast<Win32Window&>(*window).Handle(), WM_ENDSESSION, ending ? TRUE : FALSE,
                 ENDSESSION_LOGOFF);
    EXPECT_EQ(fs::exists(made), !ending);
  }
}

TEST(WindowsTempFolderTest, TheDefaultFolderIsInTheUsersTemporaryFolder) {
  // The system's temporary folder comes from TMP first: pointed at a folder of the test's own,
  // the default folder is made there.
  testing::TempDir parent;
  wchar_t saved[32768];
  const DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, 32768);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", parent.Path().c_str()));
  fs::path made;
  {
    PrivateTempFolder folder;
    made = folder.Path();
    EXPECT_EQ(made.parent_path(), parent.Path());
    EXPECT_TRUE(fs::is_directory(made));
  }
  SetEnvironmentVariableW(L"TMP", savedLength > 0 ? saved : nullptr);
  EXPECT_FALSE(fs::exists(made));
}

TEST(WindowsTempFolderTest, AParentThatCannotHoldFoldersThrows) {
  testing::TempDir parent;
  try {
    PrivateTempFolder folder(parent / "missing" / "deeper");
    ADD_FAILURE() << "made " << folder.Path();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot create the temporary folder");
  }
}

// What killed runs left behind is removed when the next folder is made; nothing else is.
TEST(WindowsTempFolderTest, MakingAFolderRemovesThoseOfEndedRunsOnly) {
  testing::TempDir parent;
  EndedProcess freed;
  EndProcess(StartSelf(0), freed, false);
  EndedProcess held;
  EndProcess(StartSelf(0), held, true);
  const PROCESS_INFORMATION running = StartSelf(CREATE_SUSPENDED);

  const auto name = [](DWORD pid, const char* suffix) {
    return "lanternslide-" + std::to_string(pid) + "-" + suffix;
  };
  const fs::path staleFreed = parent / name(freed.id, "aB3xYz");
  fs::create_directories(staleFreed / "inner");
  std::ofstream(staleFreed / "inner" / "track.mp3") << "left behind";
  const fs::path staleHeld = parent / name(held.id, "q1w2e3");
  fs::create_directory(staleHeld);
  const fs::path live = parent / name(running.dwProcessId, "r4t5y6");
  fs::create_directory(live);
  const fs::path own = parent / name(GetCurrentProcessId(), "u7i8o9");
  fs::create_directory(own);
  const fs::path unlike = parent / name(freed.id, "toolongname");
  fs::create_directory(unlike);
  const fs::path plainFile = parent / name(freed.id, "file01");
  std::ofstream(plainFile) << "a file, not a folder";
  const fs::path otherPrefix = parent / ("other-" + std::to_string(freed.id) + "-abcdef");
  fs::create_directory(otherPrefix);

  {
    PrivateTempFolder folder(parent.Path());
    EXPECT_FALSE(fs::exists(staleFreed)) << "the folder of an ended run stays";
    EXPECT_FALSE(fs::exists(staleHeld)) << "the folder of an ended run stays";
    for (const fs::path& kept : {live, own, unlike, plainFile, otherPrefix}) {
      EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    EXPECT_TRUE(fs::exists(folder.Path()));
  }
  TerminateProcess(running.hProcess, 0);
  WaitForSingleObject(running.hProcess, INFINITE);
  CloseHandle(running.hThread);
  CloseHandle(running.hProcess);
}

TEST(WindowsTempFolderTest, ALinkIsNeverFollowedNorRemoved) {
  testing::TempDir parent;
  testing::TempDir elsewhere;
  std::ofstream(elsewhere / "precious") << "kept";
  EndedProcess ended;
  EndProcess(StartSelf(0), ended, false);
  const fs::path link = parent / ("lanternslide-" + std::to_string(ended.id) + "-link01");
  // Windows makes the link only with the right to (or in developer mode); Wine 8 answers that
  // it made one and makes nothing.
  CreateSymbolicLinkW(link.c_str(), elsewhere.Path().c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  DWORD attributes = GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "this system makes no links here";
  }
  RemoveStaleTempFolders(parent.Path());
  attributes = GetFileAttributesW(link.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "the link was removed";
  EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_TRUE(fs::exists(elsewhere / "precious")) << "removed through a link";
  RemoveDirectoryW(link.c_str());  // the link alone
}

}  // namespace
}  // namespace lanternslide::platform::win32
