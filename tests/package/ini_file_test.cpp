/*
 * Exercises the INI reader and writer against real files in temporary folders. Tables of cases
 * feed parameterized tests: each writes exact bytes, calls ReadIniString, ReadIniInt or
 * WriteIniString, and compares the result or the whole file. The write cases also read the entry
 * back, so reader and writer are held to the same rules for trimming, quotes and first match.
 * Single tests after the tables cover what needs more than one file text: size limit, permissions,
 * links, refused arguments and unwritable folders. The two halves differ on failure: reads give
 * nothing or the default, while writes throw std::system_error with a specific errno and leave the
 * old content alone.
 */
#include "package/ini_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lanternslide::package {
namespace {

namespace fs = std::filesystem;
using lanternslide::testing::TempDir;

// Binary mode keeps "\n" and "\r\n" exactly as the case spells them. The function returns void
// because ASSERT_TRUE leaves only the function it stands in; the calling test goes on after a
// failure here.
void WriteFile(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good());
}

// Binary again, so line ends are compared byte for byte. A file that can't be opened yields an
// empty string, the same as an empty file.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Reading -------------------------------------------------------------------------------

struct LookupCase {
  // Becomes the suffix of the test name, so within one table it must be unique and made of letters
  // and digits.
  const char* name;
  // A std::string rather than a C string, so that a case can hold zero bytes.
  std::string file;
  const char* section;
  const char* key;
  // std::nullopt means the key was not found, which is distinct from "" for a key that is present
  // with an empty value.
  std::optional<std::string> expected;
};

class ReadIniStringTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ReadIniStringTest, FindsValue) {
  TempDir dir;
  const fs::path file = dir / "CONTROL.INI";
  WriteFile(file, GetParam().file);
  EXPECT_EQ(ReadIniString(file, GetParam().section, GetParam().key), GetParam().expected);
}

// The UTF-8 byte order mark. As a std::string it can be joined to literals with +, which two plain
// literals can't.
const std::string kBom = "\xEF\xBB\xBF";

// Some rows pin choices that are easy to break. In OnlyFirstSectionCounts the key sits in a second
// [setup], and the search must not go on to it. In UnclosedHeaderEndsSection the line "[Other"
// still closes [Setup], so mute=1 below it is not found. ZeroBytes passes its length because a C
// string would stop at the zero: 8 bytes of header line, 6 of "mute=1", then the zero, "x" and the
// line end make 17.
INSTANTIATE_TEST_SUITE_P(
    Lookups, ReadIniStringTest,
    ::testing::Values(
        LookupCase{"Plain", "[Setup]\nmute=1\n", "Setup", "mute", "1"},
        LookupCase{"SectionCase", "[SETUP]\nmute=1\n", "setup", "mute", "1"},
        LookupCase{"KeyCase", "[Setup]\nMuTe=1\n", "Setup", "MUTE", "1"},
        LookupCase{"BlanksAroundNamesAndValue", "  [ Setup ]  \n\t mute \t=  on off \t\n", "Setup",
                   "mute", "on off"},
        LookupCase{"DoubleQuotes", "[Language]\nTitle=\"  Titel: \"\n", "Language", "Title",
                   "  Titel: "},
        LookupCase{"SingleQuotes", "[Language]\nTitle=' x '\n", "Language", "Title", " x "},
        LookupCase{"MismatchedQuotesKept", "[Language]\nTitle=\"x'\n", "Language", "Title", "\"x'"},
        LookupCase{"LoneQuoteKept", "[Language]\nTitle=\"\n", "Language", "Title", "\""},
        LookupCase{"InnerQuotesKept", "[L]\nk=a \"b\" c\n", "L", "k", "a \"b\" c"},
        LookupCase{"EqualsInValue", "[L]\nk=a=b\n", "L", "k", "a=b"},
        LookupCase{"EmptyValue", "[L]\nk=\n", "L", "k", ""},
        LookupCase{"CommentedKey", "[Setup]\n;mute=1\n  ; mute=2\nmute=3\n", "Setup", "mute", "3"},
        LookupCase{"CommentedSection", ";[Setup]\nmute=1\n", "Setup", "mute", std::nullopt},
        LookupCase{"FirstKeyWins", "[Setup]\nmute=1\nMUTE=2\n", "Setup", "mute", "1"},
        LookupCase{"OnlyFirstSectionCounts", "[Setup]\nother=1\n[setup]\nmute=2\n", "Setup", "mute",
                   std::nullopt},
        LookupCase{"FirstSectionWins", "[Setup]\nmute=1\n[Setup]\nmute=2\n", "Setup", "mute", "1"},
        LookupCase{"KeyOfAnotherSection", "[Other]\nmute=1\n[Setup]\nx=2\n", "Setup", "mute",
                   std::nullopt},
        LookupCase{"KeyBeforeAnySection", "mute=1\n[Setup]\n", "Setup", "mute", std::nullopt},
        LookupCase{"MissingSection", "[Other]\nmute=1\n", "Setup", "mute", std::nullopt},
        LookupCase{"MissingKey", "[Setup]\nmutex=1\n", "Setup", "mute", std::nullopt},
        LookupCase{"LineWithoutEquals", "[Setup]\nmute\n", "Setup", "mute", std::nullopt},
        LookupCase{"EmptyFile", "", "Setup", "mute", std::nullopt},
        LookupCase{"Crlf", "[Setup]\r\nmute=1\r\nx=2\r\n", "Setup", "mute", "1"},
        LookupCase{"CrlfQuoted", "[L]\r\nk=\" a \"\r\n", "L", "k", " a "},
        LookupCase{"NoFinalLineEnd", "[Setup]\nmute=1", "Setup", "mute", "1"},
        LookupCase{"Bom", kBom + "[Setup]\nmute=1\n", "Setup", "mute", "1"},
        LookupCase{"BomOnlyAtStart", "[A]\nk=" + kBom + "\n", "A", "k", kBom},
        LookupCase{"TextAfterHeader", "[Setup] ; note\nmute=1\n", "Setup", "mute", "1"},
        LookupCase{"UnclosedHeaderEndsSection", "[Setup]\n[Other\nmute=1\n", "Setup", "mute",
                   std::nullopt},
        LookupCase{"ZeroBytes", std::string("[Setup]\nmute=1\0x\n", 17), "Setup", "mute",
                   std::string("1\0x", 3)}),
    [](const auto& row) { return std::string(row.param.name); });

// Neither a missing file nor a missing parent folder throws; both look like a missing key to the
// caller.
TEST(ReadIniString, MissingFileGivesNothing) {
  TempDir dir;
  EXPECT_EQ(ReadIniString(dir / "none.ini", "Setup", "mute"), std::nullopt);
  EXPECT_EQ(ReadIniString(dir / "no-folder" / "none.ini", "Setup", "mute"), std::nullopt);
}

TEST(ReadIniString, FolderOrDeviceGivesNothing) {
  TempDir dir;
  EXPECT_EQ(ReadIniString(dir.Path(), "Setup", "mute"), std::nullopt);
  // A device that never ends must not be read at all.
  EXPECT_EQ(ReadIniString("/dev/zero", "Setup", "mute"), std::nullopt);
}

TEST(ReadIniString, FileOverOneMebibyteIsNotRead) {
  TempDir dir;
  const std::string head = "[Setup]\nmute=1\n";
  // Pads the file to exactly the limit with one comment line, which can't affect the lookup. The 2
  // stands for the ";" and the final "\n": 15 bytes of head, 1, the limit less 17, and 1 add up to
  // the limit.
  std::string text = head + ";" + std::string(kMaxIniFileSize - head.size() - 2, 'x') + "\n";
  ASSERT_EQ(text.size(), kMaxIniFileSize);
  WriteFile(dir / "a.ini", text);
  EXPECT_EQ(ReadIniString(dir / "a.ini", "Setup", "mute"), "1");
  // One byte over the limit. The key is still near the start, so getting nothing shows that the
  // file is refused as a whole and not cut off at the limit.
  text += "\n";
  WriteFile(dir / "a.ini", text);
  EXPECT_EQ(ReadIniString(dir / "a.ini", "Setup", "mute"), std::nullopt);
}

struct IntCase {
  const char* name;
  const char* value;
  std::int32_t expected;
};

class ReadIniIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIniIntTest, Converts) {
  TempDir dir;
  WriteFile(dir / "CONTROL.INI", std::string("[Setup]\nmute=") + GetParam().value + "\n");
  // No row holds the text -99, so an expected -99 can only mean that the value was rejected and
  // the default returned.
  EXPECT_EQ(ReadIniInt(dir / "CONTROL.INI", "Setup", "mute", -99), GetParam().expected);
}

// The whole value must be one number after blanks and quotes are removed, so "1 2" fails instead
// of giving 1. "$1F" is hexadecimal, 1 * 16 + 15 = 31. 2147483648 is one more than the largest
// std::int32_t and must give the default, not wrap to a negative number.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadIniIntTest,
    ::testing::Values(IntCase{"One", "1", 1}, IntCase{"Zero", "0", 0},
                      IntCase{"ZeroXHex", "0x10", 16}, IntCase{"DollarHex", "$1F", 31},
                      IntCase{"Blanks", " 7 ", 7}, IntCase{"QuotedNumber", "\"5\"", 5},
                      IntCase{"Negative", "-3", -3}, IntCase{"Letters", "abc", -99},
                      IntCase{"Empty", "", -99}, IntCase{"TwoNumbers", "1 2", -99},
                      IntCase{"TooLarge", "2147483648", -99}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadIniInt, MissingKeyOrFileGivesDefault) {
  TempDir dir;
  EXPECT_EQ(ReadIniInt(dir / "CONTROL.INI", "Setup", "mute", 1), 1);
  // The other key holds 0, which differs from the default 1, so picking up the wrong entry would
  // show.
  WriteFile(dir / "CONTROL.INI", "[Setup]\nother=0\n");
  EXPECT_EQ(ReadIniInt(dir / "CONTROL.INI", "Setup", "mute", 1), 1);
}

// ---- Writing -------------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  // The complete file expected afterwards, so changes to untouched lines, comments or line ends
  // fail the case too.
  std::string after;
};

class WriteIniStringTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteIniStringTest, RewritesFile) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const fs::path file = dir / "CONTROL.INI";
  // The file exists even when the text before is empty; creating a missing file is tested
  // separately below.
  WriteFile(file, c.before);
  WriteIniString(file, c.section, c.key, c.value);
  EXPECT_EQ(ReadFile(file), c.after);
  // Reading back proves that quoting added by the writer is removed by the reader.
  EXPECT_EQ(ReadIniString(file, c.section, c.key), c.value);
}

// A replaced line keeps its indent and key spelling but loses the blanks around "=" and after the
// value: "  MUTE = 0 " becomes "  MUTE=1". An appended key goes after the last line of its section
// that isn't blank, so in AppendAfterLastEntry it lands below "; note" and the blank line still
// separates [Other]. New lines take the line end the file already uses, and an unfinished last
// line is ended first. Values the reader would trim or unquote are wrapped in double quotes, so
// 'a' is stored as "'a'".
INSTANTIATE_TEST_SUITE_P(
    Edits, WriteIniStringTest,
    ::testing::Values(
        WriteCase{"ReplaceInPlace", "; mine\n[Setup]\nmute=0\nother=x\n", "Setup", "mute", "1",
                  "; mine\n[Setup]\nmute=1\nother=x\n"},
        WriteCase{"ReplaceKeepsSpellingAndIndent", "[setup]\n  MUTE = 0 \n", "Setup", "mute", "1",
                  "[setup]\n  MUTE=1\n"},
        WriteCase{"ReplaceOnlyFirstKey", "[Setup]\nmute=0\nmute=5\n", "Setup", "mute", "1",
                  "[Setup]\nmute=1\nmute=5\n"},
        WriteCase{"ReplaceInFirstSectionOnly", "[Setup]\nmute=0\n[Setup]\nmute=0\n", "Setup",
                  "mute", "1", "[Setup]\nmute=1\n[Setup]\nmute=0\n"},
        WriteCase{"ReplaceKeepsCrlf", "[Setup]\r\nmute=0\r\n[B]\r\n", "Setup", "mute", "1",
                  "[Setup]\r\nmute=1\r\n[B]\r\n"},
        WriteCase{"ReplaceLastLineWithoutEnd", "[Setup]\nmute=0", "Setup", "mute", "1",
                  "[Setup]\nmute=1"},
        WriteCase{"ReplaceKeepsBom", kBom + "[Setup]\nmute=0\n", "Setup", "mute", "1",
                  kBom + "[Setup]\nmute=1\n"},
        WriteCase{"AppendAfterLastEntry", "[Setup]\nx=1\n; note\n\n[Other]\nmute=0\n", "Setup",
                  "mute", "1", "[Setup]\nx=1\n; note\nmute=1\n\n[Other]\nmute=0\n"},
        WriteCase{"AppendToEmptySection", "[Setup]\n[Other]\n", "Setup", "mute", "1",
                  "[Setup]\nmute=1\n[Other]\n"},
        WriteCase{"AppendCrlf", "[Setup]\r\nx=1\r\n", "Setup", "mute", "1",
                  "[Setup]\r\nx=1\r\nmute=1\r\n"},
        WriteCase{"AppendAfterLineWithoutEnd", "[Setup]\nx=1", "Setup", "mute", "1",
                  "[Setup]\nx=1\nmute=1\n"},
        WriteCase{"NewSection", "; kept\n[Other]\nk=v\n", "Setup", "mute", "1",
                  "; kept\n[Other]\nk=v\n\n[Setup]\nmute=1\n"},
        WriteCase{"NewSectionCrlf", "[Other]\r\nk=v\r\n", "Setup", "mute", "1",
                  "[Other]\r\nk=v\r\n\r\n[Setup]\r\nmute=1\r\n"},
        WriteCase{"NewSectionAfterLineWithoutEnd", "[Other]\nk=v", "Setup", "mute", "1",
                  "[Other]\nk=v\n\n[Setup]\nmute=1\n"},
        WriteCase{"EmptyFile", "", "Setup", "mute", "0", "[Setup]\nmute=0\n"},
        WriteCase{"ValueWithBlanksIsQuoted", "[L]\nk=1\n", "L", "k", " a ", "[L]\nk=\" a \"\n"},
        WriteCase{"QuotedLookingValueIsQuoted", "", "L", "k", "'a'", "[L]\nk=\"'a'\"\n"},
        WriteCase{"EmptyValue", "[L]\nk=1\n", "L", "k", "", "[L]\nk=\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WriteIniString, CreatesMissingFileAndRoundTrips) {
  TempDir dir;
  const fs::path file = dir / "CONTROL.INI";
  WriteIniString(file, "Setup", "mute", "1");
  WriteIniString(file, "Language", "Title", "Titel:");
  // Setup is no longer the last section here, so this write must go back and replace its key
  // instead of appending at the end.
  WriteIniString(file, "Setup", "mute", "0");
  EXPECT_EQ(ReadFile(file), "[Setup]\nmute=0\n\n[Language]\nTitle=Titel:\n");
  // The default 7 differs from the stored 0, which shows that the number came from the file.
  EXPECT_EQ(ReadIniInt(file, "Setup", "mute", 7), 0);
  EXPECT_EQ(ReadIniString(file, "language", "title"), "Titel:");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

#ifndef _WIN32  // POSIX permission bits
TEST(WriteIniString, KeepsPermissionsOfTheOldFile) {
  TempDir dir;
  const fs::path file = dir / "CONTROL.INI";
  WriteFile(file, "[Setup]\nmute=0\n");
  // Narrower than the permissions a newly created file usually gets, so a writer that replaced the
  // file without copying them would be noticed.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  WriteIniString(file, "Setup", "mute", "1");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// Compares only the numeric code, not its category. An exception of another type is not caught
// here and fails the test through the framework.
void ExpectSystemError(const std::function<void()>& action, int expectedErrno) {
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), expectedErrno) << e.what();
  }
}

#ifndef _WIN32  // symbolic links need privileges on Windows
TEST(WriteIniString, RefusesSymbolicLink) {
  TempDir dir;
  const fs::path target = dir / "target.ini";
  const fs::path link = dir / "CONTROL.INI";
  WriteFile(target, "[Setup]\nmute=0\n");
  fs::create_symlink(target, link);
  ExpectSystemError([&] { WriteIniString(link, "Setup", "mute", "1"); }, ELOOP);
  EXPECT_EQ(ReadFile(target), "[Setup]\nmute=0\n");
  // symlink_status looks at the link itself, where status would follow it to the target. The link
  // must not have been replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  // A dangling link is refused as well, rather than creating its target.
  fs::remove(target);
  ExpectSystemError([&] { WriteIniString(link, "Setup", "mute", "1"); }, ELOOP);
  EXPECT_FALSE(fs::exists(target));
}
#endif

TEST(WriteIniString, RefusesEntriesThatWouldNotReadBack) {
  TempDir dir;
  const fs::path file = dir / "CONTROL.INI";
  WriteFile(file, "[Setup]\nmute=0\n");
  // Each row would be read back differently from what was passed. A line feed in the value would
  // start a new section line, "Se]tup" would end at the bracket, "mu=te" would split at the first
  // "=", ";mute" would be a comment, "[mute" a header, and outer blanks would be trimmed. Rows
  // that give only a section, a key and "1" are wrong in one of the names.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } kRows[] = {
      {"Setup", "mute", "1\n[Evil]"}, {"Setup", "mute", "1\r"}, {"Se]tup", "mute", "1"},
      {"Setup\n", "mute", "1"},       {" Setup", "mute", "1"},  {"Setup", "", "1"},
      {"Setup", "mu=te", "1"},        {"Setup", ";mute", "1"},  {"Setup", "[mute", "1"},
      {"Setup", "mute ", "1"},
  };
  for (const auto& row : kRows) {
    // Names the row in failure messages, since all rows share the same lines.
    SCOPED_TRACE(std::string(row.section) + "/" + row.key + "/" + row.value);
    ExpectSystemError([&] { WriteIniString(file, row.section, row.key, row.value); }, EINVAL);
  }
  // One check after the loop is enough: the file is never reset, so a write by any row would
  // remain visible.
  EXPECT_EQ(ReadFile(file), "[Setup]\nmute=0\n");
}

TEST(WriteIniString, RefusesFolderAndOversizedFile) {
  TempDir dir;
  fs::create_directory(dir / "CONTROL.INI");
  ExpectSystemError([&] { WriteIniString(dir / "CONTROL.INI", "Setup", "mute", "1"); }, EISDIR);
  // Only line ends, one byte over the limit. The size check at the end shows that the refused
  // write neither cut nor extended the file.
  const std::string big(kMaxIniFileSize + 1, '\n');
  WriteFile(dir / "big.ini", big);
  ExpectSystemError([&] { WriteIniString(dir / "big.ini", "Setup", "mute", "1"); }, EFBIG);
  EXPECT_EQ(fs::file_size(dir / "big.ini"), big.size());
}

TEST(WriteIniString, MissingFolderIsAnError) {
  TempDir dir;
  // The parent folder is not created on demand; only the file itself may be missing.
  ExpectSystemError([&] { WriteIniString(dir / "none" / "CONTROL.INI", "Setup", "mute", "1"); },
                    ENOENT);
}

#ifndef _WIN32  // a child process without privileges
// Runs `action` in a child process without the privileges that let root write into any folder,
// so that folder permissions count even when the tests run as root. Returns the errno of the
// std::system_error that the action threw, 0 when it threw nothing, -1 on anything else.
int ErrnoOfUnprivileged(const std::function<void()>& action) {
  // Without root, folder permissions already apply, so the action runs directly and no child is
  // needed.
  if (geteuid() != 0) {
    try {
      action();
      return 0;
    } catch (const std::system_error& e) {
      return e.code().value();
    } catch (...) {
      return -1;
    }
  }
  // The child works on a copy of memory, so a test assertion failing inside the action would be
  // lost to the parent. The action has to report by throwing, and the exit status carries the
  // result back.
  const pid_t child = fork();
  if (child == 0) {
    // Stays 255 when the privileges can't be dropped; the action is then not run at all.
    int result = 255;
    // The group must change first: once the user is no longer root, the process may not switch its
    // group.
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      try {
        action();
        result = 0;
      } catch (const std::system_error& e) {
        // An exit status holds only 8 bits. Small errno values such as EACCES pass through
        // unchanged.
        result = e.code().value() & 0xFF;
      } catch (...) {
        result = 254;
      }
    }
    // Ends the child here, without exit handlers or static destructors. Returning would let it
    // carry on with the remaining tests as a second test process.
    _exit(result);
  }
  int status = 0;
  // Covers a failed fork, a failed wait and a child killed by a signal. The order matters: waitpid
  // with -1 would wait for any child.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  // 254 and 255 are the child's own marks for another exception and for privileges not dropped,
  // not errno values.
  return code >= 254 ? -1 : code;
}

TEST(WriteIniString, ReadOnlyFolderIsAnErrorAndKeepsOldFile) {
  TempDir dir;
  const fs::path folder = dir / "ro";
  fs::create_directory(folder);
  const fs::path file = folder / "CONTROL.INI";
  WriteFile(file, "; mine\n[Setup]\nmute=0\n");
  fs::permissions(dir.Path(), fs::perms::all);  // the child may need to reach the folder
  // The file itself is writable for others, so the expected error can come only from the folder.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read | fs::perms::others_write);
  // Entries can be listed and reached, but nothing can be created, renamed or removed in the
  // folder.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // EACCES despite the writable file shows that the writer needs write access to the folder and
  // does not fall back to overwriting the file in place.
  EXPECT_EQ(ErrnoOfUnprivileged([&] { WriteIniString(file, "Setup", "mute", "1"); }), EACCES);
  // Gives write access back, without which the file could not be deleted from the folder
  // afterwards by an ordinary user.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(ReadFile(file), "; mine\n[Setup]\nmute=0\n");
  // The single entry is the old file, so the failed write left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
#endif

}  // namespace
}  // namespace lanternslide::package
