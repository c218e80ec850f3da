/*
 * Checks the life of a private temporary folder: made under a given parent, named after the
 * running process, and removed with its object. Making one also sweeps the parent for folders
 * whose names carry the id of an ended process, so the sweep tests lay out the parent first and
 * construct the folder last. Each parent is a fresh testing::TempDir, which keeps leftovers of one
 * test out of another's sweep.
 */
#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lanternslide::platform {
namespace {

// Gives an empty string when nothing is thrown, so comparing with an expected message also fails
// if `make` succeeds.
std::string MessageOf(const std::function<void()>& make) {
  try {
    make();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TempFolderTest, PrivateFolderIsMadeForTheOwnerAloneAndRemoved) {
  testing::TempDir parent;
  // Declared outside the block so the path can still be checked after the folder's destructor has
  // run.
  std::filesystem::path first;
  {
    PrivateTempFolder folder(parent.Path());
    first = folder.Path();
    EXPECT_EQ(first.parent_path(), parent.Path());
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits; 0700 leaves read, write and search to the owner and
    // nothing to group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.Path(), first) << "the folder stays the same for the run";

    PrivateTempFolder other(parent.Path());
    EXPECT_NE(other.Path(), first);
    // A file inside means the removal has to be recursive, since a plain rmdir fails on a folder
    // that isn't empty.
    std::ofstream(first / "track.mp3") << "data";
  }
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST(TempFolderTest, IsNamedAfterTheProcess) {
  testing::TempDir parent;
  PrivateTempFolder folder(parent.Path());
  const std::string name = folder.Path().filename().string();
  const std::string prefix = "lanternslide-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  EXPECT_EQ(name.size(), prefix.size() + 6) << name;
  EXPECT_EQ(TempFolderProcess(name), ::getpid());
  // Each name breaks one rule: no digits, a suffix of five characters instead of six, a letter in
  // the number, a number too large for a 32-bit id, zero, and another prefix.
  for (const char* other :
       {"lanternslide--abcdef", "lanternslide-12-abcde", "lanternslide-x1-abcdef",
        "lanternslide-99999999999-abcdef", "lanternslide-0-abcdef", "other-12-abcdef"}) {
    EXPECT_EQ(TempFolderProcess(other), std::nullopt) << other;
  }
}

// A process id that no process holds: a child that has ended and been reaped.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stdio buffers the child inherited from the test program.
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child is a zombie that still holds its id.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// What killed runs left behind is removed when the next folder is made; nothing else is.
TEST(TempFolderTest, MakingAFolderRemovesThoseOfEndedRunsOnly) {
  namespace fs = std::filesystem;
  testing::TempDir parent;
  const std::string dead = std::to_string(DeadProcess());
  const fs::path stale = parent / ("lanternslide-" + dead + "-aB3xYz");
  fs::create_directories(stale / "inner");
  std::ofstream(stale / "inner" / "track.mp3") << "left behind";
  // The parent process is still running, so only its liveness saves this well-formed name.
  const fs::path live = parent / ("lanternslide-" + std::to_string(::getppid()) + "-q1w2e3");
  fs::create_directory(live);
  const fs::path unlike = parent / ("lanternslide-" + dead + "-toolongname");
  fs::create_directory(unlike);
  const fs::path plainFile = parent / ("lanternslide-" + dead + "-file01");
  std::ofstream(plainFile) << "a file, not a folder";
  testing::TempDir elsewhere;
  std::ofstream(elsewhere / "precious") << "kept";
  const fs::path link = parent / ("lanternslide-" + dead + "-link01");
  fs::create_directory_symlink(elsewhere.Path(), link);
  // Stays empty unless run as root, and the loop below skips an empty path.
  fs::path foreign;
  if (::getuid() == 0) {
    // Run as root, the test can also leave a folder of another user.
    foreign = parent / ("lanternslide-" + dead + "-other1");
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
  }

  PrivateTempFolder folder(parent.Path());
  EXPECT_FALSE(fs::exists(stale)) << "the folder of an ended run stays";
  for (const fs::path& kept : {live, unlike, plainFile, foreign}) {
    if (!kept.empty()) {
      // symlink_status looks at the entry itself and doesn't follow links.
      EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    }
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(elsewhere / "precious")) << "removed through a link";
  EXPECT_TRUE(fs::exists(folder.Path()));
}

// Sweeping the folders of ended runs never costs this run its own: whatever the sweep throws
// (a listing that fails half-way throws filesystem_error from its increment), the folder is
// made and kept, and removed with the object, leaving nothing in the parent.
TEST(TempFolderTest, AFailedSweepIsSkippedAndLeavesNothingBehind) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"the listing fails half-way",
       [] {
         throw fs::filesystem_error("cannot increment the directory iterator",
                                    std::make_error_code(std::errc::io_error));
       }},
      {"memory runs out", [] { throw std::bad_alloc(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir parent;
    int sweeps = 0;
    {
      // The optional lets the object outlive the EXPECT_NO_THROW statement and be destroyed at the
      // end of this block, before the parent is checked.
      std::optional<PrivateTempFolder> folder;
      EXPECT_NO_THROW(folder.emplace(parent.Path(), [&](const fs::path& swept) {
        ++sweeps;
        EXPECT_EQ(swept, parent.Path());
        c.fail();
      }));
      // Proves the sweep really ran and threw; otherwise the case would pass without testing
      // anything.
      EXPECT_EQ(sweeps, 1);
      if (folder) {
        EXPECT_TRUE(fs::is_directory(folder->Path())) << folder->Path();
      }
    }
    EXPECT_TRUE(fs::is_empty(parent.Path())) << "a folder was left behind";
  }
}

TEST(TempFolderTest, MissingParentFails) {
  testing::TempDir parent;
  // The missing level must not be created on the way, and the message is compared whole.
  EXPECT_EQ(MessageOf([&] { PrivateTempFolder f(parent.Path() / "missing"); }),
            "Cannot create the temporary folder");
}

}  // namespace
}  // namespace lanternslide::platform
