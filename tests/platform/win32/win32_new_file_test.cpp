/*
 * Exercises NewFile, NameExists and RemoveFileOrLink on real files. A table drives the creation
 * test: each row first puts nothing, a file or a folder at the name, then makes a NewFile there
 * and checks the outcome, the writes, the close and what is left on disk. The other tests cover
 * removal and a parent folder that is missing. Each test works in a temporary folder of its own,
 * so none relies on files another left.
 */
#include "platform/win32/win32_new_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lanternslide::platform::win32 {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The iterators do not convert to char, so the braces pick string's range constructor. A file
  // that cannot be opened reads as "".
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What already has the name when the file is made.
enum class Before { kNothing, kFile, kFolder };

struct NewFileCase {
  const char* label;
  const char8_t* name;
  Before before;
  NewFile::Outcome expected;
};

// A new file is made, and written, only where nothing has its name; names outside every
// narrow code page work.
TEST(NewFile, IsMadeOnlyWhereNothingHasTheName) {
  const NewFileCase kCases[] = {
      {"nothing there", u8"new.bin", Before::kNothing, NewFile::Outcome::kCreated},
      {"wide name", u8"caf\u00e9-\u65e5\u672c.bin", Before::kNothing, NewFile::Outcome::kCreated},
      {"a file there", u8"old.bin", Before::kFile, NewFile::Outcome::kExists},
      {"a folder there", u8"folder", Before::kFolder, NewFile::Outcome::kExists},
  };
  testing::TempDir dir;
  for (const NewFileCase& c : kCases) {
    SCOPED_TRACE(c.label);
    // The char8_t string makes the path decode the name as UTF-8, not in the narrow code page.
    const fs::path path = dir.Path() / fs::path(std::u8string(c.name));
    // The unnamed stream closes at the end of the statement, so "kept" is on disk before NewFile
    // tries the name.
    if (c.before == Before::kFile) std::ofstream(path, std::ios::binary) << "kept";
    if (c.before == Before::kFolder) fs::create_directory(path);
    EXPECT_EQ(NameExists(path), c.before != Before::kNothing);

    NewFile file(path);
    ASSERT_EQ(file.Result(), c.expected);
    if (c.expected == NewFile::Outcome::kCreated) {
      EXPECT_TRUE(file.Write("abc", 3));
      // An empty write succeeds and adds nothing: the content below is still "abc".
      EXPECT_TRUE(file.Write("", 0));
      EXPECT_TRUE(file.Close());
      EXPECT_FALSE(file.Write("d", 1)) << "a closed file takes no more bytes";
      EXPECT_EQ(ReadAll(path), "abc");
      EXPECT_TRUE(NameExists(path));
    } else {
      EXPECT_FALSE(file.Problem().empty());
      EXPECT_FALSE(file.Write("x", 1));
      EXPECT_FALSE(file.Close());
      if (c.before == Before::kFile) {
        EXPECT_EQ(ReadAll(path), "kept");
      } else {
        EXPECT_TRUE(fs::is_directory(path));
      }
    }
  }
}

TEST(NewFile, RemovalTakesFilesAndRefusesFolders) {
  testing::TempDir dir;
  const fs::path file = dir.Path() / fs::path(u8"gone-\u00fc.bin");
  std::ofstream(file, std::ios::binary) << "x";
  EXPECT_EQ(RemoveFileOrLink(file), "");
  EXPECT_FALSE(NameExists(file));
  // An empty string means success, so the second removal must return some text.
  EXPECT_NE(RemoveFileOrLink(file), "") << "nothing is left to remove";

  const fs::path folder = dir.Path() / "kept";
  fs::create_directory(folder);
  EXPECT_NE(RemoveFileOrLink(folder), "");
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(NewFile, FailsInAFolderThatIsNotThere) {
  testing::TempDir dir;
  NewFile file(dir.Path() / "missing" / "new.bin");
  EXPECT_EQ(file.Result(), NewFile::Outcome::kFailed);
  EXPECT_FALSE(file.Problem().empty());
}

}  // namespace
}  // namespace lanternslide::platform::win32
