/*
 * Runs show extraction end to end: a show is put together in memory or built from a description,
 * extracted into a temporary folder, and judged by the returned status, the error text and the
 * files on disk. SmallShow supplies the bytes, and its WithSettings swaps in an altered settings
 * record to make shows that must be refused. Extract wraps the call and captures both streams,
 * while FilesIn lists what was left behind. The failure cases share one rule: a run that returns 1
 * leaves none of its own files in the folder. FailingRange replaces the plain memory source where
 * a read has to fail in the middle of a copy.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "image_io.h"
#include "output_folder.h"
#include "package/byte_source.h"
#include "package/content_block.h"
#include "package/errors.h"
#include "package/show_walk.h"
#include "package/stream_writer.h"
#include "show_builder.h"
#include "show_description.h"
#include "support/test_support.h"

namespace lanternslide::tools {
namespace {

namespace fs = std::filesystem;
using lanternslide::testing::TempDir;

// A small show: a 100-byte "player", one JPEG picture, two music files and a movie.
struct SmallShow {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> picture =
      EncodeJpeg(surface::Bitmap(8, 8, surface::RgbColor(9, 99, 199)), 90);
  // Longer than one 64 KiB piece, so that reading it takes two reads (65536 + 4464 bytes); the
  // test of a failing copy depends on this.
  std::vector<std::uint8_t> song = std::vector<std::uint8_t>(70000, 0x5A);
  std::vector<std::uint8_t> tune = {1, 2, 3};
  std::vector<std::uint8_t> movie = std::vector<std::uint8_t>(700, 0x77);
  package::TSSFileLocations settings;

  SmallShow() {
    package::ContentBlockWriter writer(100);
    writer.AddJpegPicture("photo.jpg", picture);
    writer.AddSound("song.wav", song);
    writer.AddSound("tune.wav", tune);
    writer.AddFlash("movie.swf", movie);
    std::ostringstream out;
    settings = writer.Write(package::TSSFileLocations{}, out);
    const std::string block = out.str();
    // The length must equal the 100 given to the writer and the 100 that WithSettings subtracts;
    // song offsets are later used as positions in this whole file.
    file.assign(100, 0);
    file.insert(file.end(), block.begin(), block.end());
  }

  // The show with its settings record replaced by `changed` (appended in place of the old one).
  std::vector<std::uint8_t> WithSettings(const package::TSSFileLocations& changed) const {
    package::MemorySource source(file);
    const std::int32_t offset = *package::ReadSettingsOffset(source);
    // Everything before the old settings record stays where it was, so offsets copied from
    // `settings` into `changed` still point at the same data.
    std::vector<std::uint8_t> bytes(file.begin(), file.begin() + offset);
    const std::vector<std::uint8_t> record = package::WriteComponentStream(changed);
    bytes.insert(bytes.end(), record.begin(), record.end());
    // The first field is the length from the player's end to the end of the new record, so it is
    // taken after the record is appended and before the trailer is. With the record at 71000 and
    // 500 bytes long, the fields are 71400 and 71000.
    const std::string trailer =
        package::FormatTrailerField(static_cast<std::int32_t>(bytes.size() - 100)) +
        package::FormatTrailerField(offset);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
  }
};

// Returns bare names, sorted because directory iteration has no fixed order. A missing folder
// gives the same empty list as an empty one, so a test that must tell them apart has to ask
// fs::exists itself. Links are listed under their own names, even dangling ones.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

struct Outcome {
  int status;
  std::string out, err;
};

// The result holds copies of the texts and nothing that points into `show`, so a temporary vector
// may be passed as the show.
Outcome Extract(std::span<const std::uint8_t> show, const fs::path& folder, bool force) {
  package::MemorySource source(show);
  std::ostringstream out, err;
  const int status = ExtractShow(source, folder, force, out, err);
  return {status, out.str(), err.str()};
}

TEST(Extract, WritesEveryFileOfAGoodShow) {
  const SmallShow show;
  TempDir dir;
  const Outcome run = Extract(show.file, dir / "out", false);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesIn(dir / "out"), (std::vector<fs::path>{"movie.swf", "photo.jpg", "show.toml",
                                                         "song.wav", "tune.wav"}));
  EXPECT_EQ(ReadFileBytes(dir / "out" / "photo.jpg"), show.picture);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "song.wav"), show.song);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "movie.swf"), show.movie);
}

// A show built from a description of every key, extracted: the description written beside
// the files builds the same show again, byte for byte. Listed names that differ from the
// files' own, a picture kept as a Windows bitmap, and identifiers and numbers alike survive.
TEST(Extract, TheDescriptionBesideTheFilesBuildsTheSameShow) {
  TempDir dir;
  const fs::path sources = dir / "sources";
  fs::create_directories(sources);
  auto write = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes are on disk before
    // BuildShow reads them.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  write(sources / "a.jpg", EncodeJpeg(surface::Bitmap(16, 8, surface::RgbColor(200, 30, 30)), 90));
  write(sources / "b.bmp", EncodeBmp(surface::Bitmap(6, 4, surface::RgbColor(10, 200, 90))));
  write(sources / "song.wav", std::vector<std::uint8_t>(3000, 0x11));
  write(sources / "clip.swf", std::vector<std::uint8_t>(500, 0x22));
  std::ofstream(sources / "show.toml") << R"toml(
[show]
kind = "flash"
title = "Caf\u00e9 night"
author = "Someone"
email = "x@example.org"
web = "www.example.org"
interval = 4321
effects = [0, 9, 118, 127]
random_effects = true
random_pictures = true
clear_old_image = true
stretch = false
show_mouse_cursor = true
descriptions = ["one", "two, with a comma"]
[text]
line = "Text"
font = "Liberation Serif"
size = 31
color = "#1E90FF"
charset = 238
style = ["fsItalic", "fsStrikeOut"]
pitch = "fpVariable"
[pictures]
files = [{ file = "a.jpg", name = "first photo.jpg" }, "b.bmp"]
[music]
files = ["song.wav"]
order = 7
loop = true
mute = true
[movies]
files = [{ file = "clip.swf", name = "Clip.SWF" }]
quit_command_exits = true
[exit]
mouse_move = false
mouse_click = false
key_press = true
[build]
store_pictures_as = "bitmap"
)toml";
  const fs::path player = dir / "player";
  write(player, std::vector<std::uint8_t>(100, 0x90));
  BuildShow(LoadShowDescription(sources / "show.toml"), player, dir / "first.scr");
  const std::vector<std::uint8_t> first = ReadFileBytes(dir / "first.scr");

  const Outcome run = Extract(first, dir / "out", false);
  ASSERT_EQ(run.status, 0) << run.err;
  // The same player goes into both builds, which leaves the extracted description and files as the
  // only inputs that can make the results differ.
  BuildShow(LoadShowDescription(dir / "out" / "show.toml"), player, dir / "again.scr");
  EXPECT_EQ(ReadFileBytes(dir / "again.scr"), first);

  // A description already there is kept unless --force is given, with nothing else written.
  const Outcome again = Extract(first, dir / "out2", false);
  ASSERT_EQ(again.status, 0) << again.err;
  // The names were collected before the loop, so removing files does not disturb a running
  // directory iteration. With only show.toml left, it is the one name that can cause the refusal
  // below.
  for (const fs::path& name : FilesIn(dir / "out2")) {
    if (name != "show.toml") fs::remove(dir / "out2" / name);
  }
  const Outcome refused = Extract(first, dir / "out2", false);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("show.toml already exists"), std::string::npos) << refused.err;
  EXPECT_EQ(FilesIn(dir / "out2"), std::vector<fs::path>{"show.toml"});
}

// A show whose lists name bytes again must not make the tool write more than the file holds: it
// is refused whole, before the output folder is even made.
TEST(Extract, RefusesListsThatNameTheSameBytesAgainAndWritesNothing) {
  const SmallShow show;
  package::TSSFileLocations many = show.settings;
  // Written out, the copies would come to 5000 x 70000 = 350,000,000 bytes. The three lists grow
  // together and each copy has its own name, so neither uneven lists nor a name clash can be the
  // reason for the refusal.
  for (int i = 0; i < 5000; ++i) {
    many.SndList.push_back(show.settings.SndList[0]);
    many.SndSizesList.push_back(show.settings.SndSizesList[0]);
    many.SndFileNamesList.push_back("copy" + std::to_string(i) + ".wav");
  }
  package::TSSFileLocations twice = show.settings;
  twice.PicList.push_back(twice.PicList[0]);
  twice.PicFileNamesList.push_back("again.jpg");

  for (const auto& [name, settings] : {std::pair{"one music file listed 5000 more times", many},
                                       std::pair{"a picture listed twice", twice}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const Outcome run = Extract(show.WithSettings(settings), dir / "out", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(package::kRecordsOverlap), std::string::npos) << run.err;
    // Asks for the folder itself, since FilesIn could not tell a folder made and left empty from
    // one never made.
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// Links planted in the output folder: nothing is written through them, with or without --force.
TEST(Extract, NeverWritesThroughALink) {
  const SmallShow show;
  TempDir dir;
  fs::create_directory(dir / "out");
  // fs::exists follows links and would report this name as free, so the extraction has to notice
  // the link itself.
  fs::create_symlink(dir / "elsewhere.wav", dir / "out" / "song.wav");  // dangling
  std::ofstream(dir / "kept.wav") << "precious";
  fs::create_symlink(dir / "kept.wav", dir / "out" / "tune.wav");

  const Outcome refused = Extract(show.file, dir / "out", false);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.wav")) << "written through the dangling link";
  EXPECT_EQ(FilesIn(dir / "out"), (std::vector<fs::path>{"song.wav", "tune.wav"}))
      << "nothing else is written when a name is taken";

  const Outcome forced = Extract(show.file, dir / "out", true);
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.wav")) << "written through the dangling link";
  EXPECT_EQ(ReadFileBytes(dir / "kept.wav"),
            (std::vector<std::uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}))
      << "written through the link to an existing file";
  for (const char* name : {"song.wav", "tune.wav"}) {
    // symlink_status looks at the entry without following it. A plain status call would also
    // report a regular file for a link to kept.wav, and the check would pass with the link still
    // in place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name))) << name;
  }
  EXPECT_EQ(ReadFileBytes(dir / "out" / "song.wav"), show.song);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "tune.wav"), show.tune);
}

TEST(Extract, ForceNeverReplacesAFolderAndAFailedRunLeavesNothing) {
  const SmallShow show;
  TempDir dir;
  // The folder is not empty and bears the name of a music file that comes after the picture and
  // the song, so the run fails with files already written.
  fs::create_directories(dir / "out" / "tune.wav" / "inside");
  const Outcome run = Extract(show.file, dir / "out", true);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("tune.wav"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "tune.wav" / "inside"));
  EXPECT_EQ(FilesIn(dir / "out"), std::vector<fs::path>{"tune.wav"})
      << "the picture and song written before the failure are removed again";
}

// Serves a show's bytes, but delivers nothing for a chosen range from its `failAt`-th read on:
// the walk reads the range through, and the copy afterwards fails half-way.
class FailingRange final : public package::ByteSource {
 public:
  // The range is half-open, [begin, end). `failAt` is the number of reads touching it that still
  // succeed: with 3, the fourth and later ones deliver nothing.
  FailingRange(std::span<const std::uint8_t> bytes, std::int64_t begin, std::int64_t end,
               int failAt)
      : inner_(bytes), begin_(begin), end_(end), failAt_(failAt) {}
  std::int64_t Size() const override { return inner_.Size(); }
  std::int64_t Position() const override { return inner_.Position(); }
  void Seek(std::int64_t position) override { inner_.Seek(position); }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    const std::int64_t at = inner_.Position();
    // A read counts when its requested span overlaps the range. With begin at 1000, 64 bytes from
    // 936 end just before it and are not counted, while 65 bytes are. The counter stands last in
    // the condition so that reads elsewhere do not advance it.
    if (at < end_ && at + static_cast<std::int64_t>(buffer.size()) > begin_ &&
        reads_++ >= failAt_) {
      return 0;
    }
    return inner_.Read(buffer);
  }

 private:
  package::MemorySource inner_;
  std::int64_t begin_, end_;
  int failAt_;
  int reads_ = 0;
};

TEST(Extract, AFileWhoseCopyFailsIsRemoved) {
  const SmallShow show;
  const std::int64_t songAt = show.settings.GetSndOffset(0);
  // The song is read in 64 KiB pieces: two by the walk, then one copied before the failure.
  ASSERT_GT(show.song.size(), 65536u);
  // Of the 70000 bytes, the walk takes 65536 and 4464 as reads 0 and 1, the copy gets its first
  // 65536 as read 2, and read 3 returns nothing. Reading the song in other piece sizes, or more
  // often beforehand, would move the failure, and the 3 would have to change.
  FailingRange source(show.file, songAt, songAt + static_cast<std::int64_t>(show.song.size()), 3);
  TempDir dir;
  std::ostringstream out, err;
  // Called directly because the Extract helper makes its own MemorySource and could not use the
  // failing one.
  EXPECT_EQ(ExtractShow(source, dir / "out", false, out, err), 1);
  EXPECT_NE(err.str().find(package::kStreamReadError), std::string::npos) << err.str();
  EXPECT_EQ(FilesIn(dir / "out"), std::vector<fs::path>{})
      << "neither the half-copied song nor the picture before it stays";
}

}  // namespace
}  // namespace lanternslide::tools
