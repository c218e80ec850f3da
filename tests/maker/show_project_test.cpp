// The show maker's project: every edit undone and redone, a description read and written with
// every key the tool knows (shows built from both are the same bytes), keys kept as a person
// wrote them, the tool's messages, and a project that moves to another folder.

#include "show_project.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "image_io.h"
#include "show_builder.h"
#include "support/test_support.h"

namespace lanternslide::maker {
namespace {

namespace fs = std::filesystem;
using lanternslide::testing::TempDir;

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small picture of one colour, as a JPEG file.
std::vector<std::uint8_t> Picture(std::uint8_t shade) {
  surface::Bitmap bitmap(16, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) bitmap.SetPixel(x, y, surface::RgbColor(shade, 40, 200));
  return tools::EncodeJpeg(bitmap, 90);
}

// A description with every key the tool reads, written as a person would (identifiers, a
// height in pixels, a listed name), and the media it names, in `folder`.
fs::path WriteEveryKey(const fs::path& folder) {
  WriteBytes(folder / "media/one.jpg", Picture(10));
  WriteBytes(folder / "media/two.jpg", Picture(120));
  WriteBytes(folder / "media/three.jpg", Picture(240));
  WriteBytes(folder / "media/tone.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
  WriteBytes(folder / "media/movie.swf", {'F', 'W', 'S', 6, 20, 0, 0, 0, 0x00, 0, 12, 1, 0, 0, 0});
  const fs::path file = folder / "show.toml";
  std::ofstream(file) << R"toml(# A show of every key.
[show]
kind = "photo"
title = "Every key"
author = "A. Person"
email = "a@example.org"
web = "https://example.org"
interval = 2500
effects = [0, 7, 118, 127]
random_effects = true
random_pictures = false
clear_old_image = true
stretch = false
show_mouse_cursor = true
descriptions = ["First line", "Second line"]

[text]
line = "Caption"
font = "DejaVu Sans"
height = -27
color = "clYellow"
charset = "ANSI_CHARSET"
style = ["fsBold", "fsItalic"]
pitch = "fpFixed"

[pictures]
files = ["media/one.jpg", { file = "media/two.jpg", name = "second.jpg" }, "media/three.jpg"]

[music]
files = ["media/tone.mid"]
order = "random-once"
loop = true
mute = true

[movies]
files = ["media/movie.swf"]
quit_command_exits = true

[exit]
mouse_move = false
mouse_click = true
key_press = false

[build]
jpeg_quality = 80
max_size = "640x480"
store_pictures_as = "bitmap"
)toml";
  return file;
}

// A show built from a description file by the tool's own path.
std::vector<std::uint8_t> BuiltByTool(const fs::path& description, const fs::path& player,
                                      const fs::path& output) {
  tools::BuildShow(tools::LoadShowDescription(description), player, output);
  return ReadBytes(output);
}

fs::path WritePlayer(const fs::path& folder) {
  const fs::path player = folder / "player";
  WriteBytes(player, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'a', 'y', 'e', 'r'});
  return player;
}

TEST(ShowProject, EveryKeyReadAndWrittenBuildsTheSameShow) {
  const TempDir temp;
  const fs::path description = WriteEveryKey(temp.Path() / "project");
  const fs::path player = WritePlayer(temp.Path());
  const std::vector<std::uint8_t> byTool =
      BuiltByTool(description, player, temp.Path() / "tool.scr");

  ShowProject project = ShowProject::Open(description);
  EXPECT_FALSE(project.Modified());
  // Saved where it was, and saved into another folder (its paths follow): both build the
  // same show as the hand-written description.
  project.Save(description);
  EXPECT_EQ(BuiltByTool(description, player, temp.Path() / "again.scr"), byTool);
  const fs::path moved = temp.Path() / "elsewhere/deeper/show.toml";
  fs::create_directories(moved.parent_path());
  project.Save(moved);
  EXPECT_EQ(project.Files(kPictures)[1], (FileEntry{"../../project/media/two.jpg", "second.jpg"}));
  EXPECT_EQ(BuiltByTool(moved, player, temp.Path() / "moved.scr"), byTool);
  // The maker builds through the same code.
  tools::BuildShow(project.Check(), player, temp.Path() / "maker.scr");
  EXPECT_EQ(ReadBytes(temp.Path() / "maker.scr"), byTool);

  // Keys stay as written: names, not the numbers they stand for; a height, not a size.
  const std::string text = project.Text();
  for (const char* kept : {"height = -27", "'clYellow'", "'random-once'", "'ANSI_CHARSET'",
                           "'fpFixed'", "'640x480'", "'bitmap'"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
  }
}

// A built show whose sources are lost opens as a project that builds it again; a file that
// holds no show is refused with the reader's message, and nothing is written.
TEST(ShowProject, ABuiltShowOpensAsAProjectThatBuildsItAgain) {
  const TempDir temp;
  const fs::path player = WritePlayer(temp.Path());
  const fs::path show = temp.Path() / "built.scr";
  const std::vector<std::uint8_t> built =
      BuiltByTool(WriteEveryKey(temp.Path() / "sources"), player, show);
  fs::remove_all(temp.Path() / "sources");

  ShowProject project = ShowProject::FromBuiltShow(show, temp.Path() / "recovered");
  EXPECT_EQ(project.File(), temp.Path() / "recovered/show.toml");
  EXPECT_EQ(project.GetText({"show", "title"}), "Every key");
  tools::BuildShow(project.Check(), player, temp.Path() / "again.scr");
  EXPECT_EQ(ReadBytes(temp.Path() / "again.scr"), built);

  EXPECT_THROW(ShowProject::FromBuiltShow(player, temp.Path() / "nothing"), std::runtime_error);
  EXPECT_FALSE(fs::exists(temp.Path() / "nothing"));
}

// The build reports each file; cancelled at any of them, or failing, it leaves no output (an
// old show there stays whole).
TEST(ShowProject, ABuildCancelledOrFailedLeavesNoOutput) {
  const TempDir temp;
  const fs::path player = WritePlayer(temp.Path());
  ShowProject project = ShowProject::Open(WriteEveryKey(temp.Path()));
  const fs::path output = temp.Path() / "show.scr";

  std::vector<std::size_t> heard;
  project.Build(player, output, [&](std::string_view, std::size_t done, std::size_t all) {
    EXPECT_EQ(all, 5u);
    heard.push_back(done);
    return true;
  });
  EXPECT_EQ(heard, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  const std::vector<std::uint8_t> whole = ReadBytes(output);

  for (std::size_t at = 1; at <= 5; ++at) {
    SCOPED_TRACE(at);
    EXPECT_THROW(project.Build(player, temp.Path() / "new.scr",
                               [at](std::string_view, std::size_t done, std::size_t) {
                                 return done < at;
                               }),
                 ShowProject::BuildCancelled);
    EXPECT_FALSE(fs::exists(temp.Path() / "new.scr"));
    EXPECT_THROW(project.Build(player, output,
                               [at](std::string_view, std::size_t done, std::size_t) {
                                 return done < at;
                               }),
                 ShowProject::BuildCancelled);
    EXPECT_EQ(ReadBytes(output), whole);
  }
  // A picture that no decoder takes: the tool's message names it.
  WriteBytes(temp.Path() / "media/two.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
  try {
    project.Build(player, temp.Path() / "new.scr");
    ADD_FAILURE() << "built";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("two.jpg"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(temp.Path() / "new.scr"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(temp.Path())) left.push_back(entry.path());
  EXPECT_EQ(left.size(), 4u) << "no temporary file is left";  // player, show.scr, show.toml, media
}

// A folder of pictures makes a new project holding them in name order: pictures are told by
// their first bytes, whatever their names; subfolders and other files are left out.
TEST(ShowProject, AFolderOfPicturesIsANewProject) {
  const TempDir temp;
  const fs::path folder = temp.Path() / "holiday";
  WriteBytes(folder / "b beach.jpg", Picture(50));
  WriteBytes(folder / "a arrival.JPEG", Picture(60));
  WriteBytes(folder / "photo-without-extension", Picture(70));
  WriteBytes(folder / "c.bmp", tools::EncodeBmp(surface::Bitmap(2, 2)));
  WriteBytes(folder / "notes.jpg", {'n', 'o', 't', 'e', 's'});
  WriteBytes(folder / "sub/d.jpg", Picture(80));
  const ShowProject project = ShowProject::FromFolder(folder);
  EXPECT_EQ(project.Files(kPictures),
            (std::vector<FileEntry>{{"a arrival.JPEG", ""}, {"b beach.jpg", ""}, {"c.bmp", ""},
                                    {"photo-without-extension", ""}}));
  EXPECT_TRUE(project.File().empty());
  EXPECT_FALSE(project.CanUndo());
  EXPECT_TRUE(project.Modified()) << "a new project is not saved anywhere yet";
  EXPECT_NO_THROW(project.Check());
  EXPECT_THROW(ShowProject::FromFolder(temp.Path() / "missing"), std::runtime_error);
}

TEST(ShowProject, EditsAreUndoneAndRedoneInOrder) {
  const TempDir temp;
  const fs::path description = WriteEveryKey(temp.Path());
  ShowProject project = ShowProject::Open(description);
  std::vector<std::vector<Key>> heard;
  project.Observe([&heard](const std::vector<Key>& keys) { heard.push_back(keys); });

  struct Row {
    const char* label;  // what the undo menu names
    std::function<void(ShowProject&)> edit;
    Key key;
  };
  const std::vector<Row> rows = {
      {"Change title", [](ShowProject& p) { p.SetText({"show", "title"}, "New title"); },
       {"show", "title"}},
      {"Change interval", [](ShowProject& p) { p.SetInteger({"show", "interval"}, 900); },
       {"show", "interval"}},
      {"Change stretch", [](ShowProject& p) { p.SetFlag({"show", "stretch"}, true); },
       {"show", "stretch"}},
      {"Change effects", [](ShowProject& p) { p.SetEffects({33, 34}); }, {"show", "effects"}},
      {"Add pictures",
       [&](ShowProject& p) { p.AddFiles(kPictures, {temp.Path() / "media/one.jpg"}); },
       {"pictures", "files"}},
      {"Move pictures", [](ShowProject& p) { p.MoveFiles(kPictures, {3, 0}, 1); },
       {"pictures", "files"}},
      {"Remove pictures", [](ShowProject& p) { p.RemoveFiles(kPictures, {2, 99}); },
       {"pictures", "files"}},
      {"Change line", [](ShowProject& p) { p.SetText({"text", "line"}, ""); }, {"text", "line"}},
      {"Add music", [&](ShowProject& p) { p.AddFiles(kMusic, {temp.Path() / "a.mp3"}); },
       {"music", "files"}},
  };
  std::vector<std::string> states{project.Text()};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    row.edit(project);
    EXPECT_EQ(project.UndoLabel(), row.label);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), std::vector<Key>{row.key});
    EXPECT_NE(project.Text(), states.back());
    states.push_back(project.Text());
  }
  // The list edits did what they say: one.jpg added at the end, then it and the first entry
  // moved to follow the (old) second, then the third entry removed.
  EXPECT_EQ(project.Files(kPictures),
            (std::vector<FileEntry>{{"media/two.jpg", "second.jpg"}, {"media/one.jpg", ""},
                                    {"media/three.jpg", ""}}));
  EXPECT_TRUE(project.Modified());

  for (std::size_t i = rows.size(); i-- > 0;) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(project.UndoLabel(), rows[i].label);
    project.Undo();
    EXPECT_EQ(project.Text(), states[i]);
  }
  EXPECT_FALSE(project.CanUndo());
  EXPECT_FALSE(project.Modified());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    project.Redo();
    EXPECT_EQ(project.Text(), states[i + 1]);
  }
  EXPECT_FALSE(project.CanRedo());

  // A change that changes nothing is no step.
  project.SetText({"show", "title"}, "New title");
  EXPECT_EQ(project.UndoLabel(), "Add music");

  // Saved, then undone: changed from what is saved; a new step after the undo replaces the
  // redo, and the saved state cannot come back.
  project.Save(description);
  EXPECT_FALSE(project.Modified());
  project.Undo();
  EXPECT_TRUE(project.Modified());
  project.Redo();
  EXPECT_FALSE(project.Modified());
  project.Undo();
  project.SetText({"show", "author"}, "Someone else");
  EXPECT_FALSE(project.CanRedo());
  project.Undo();
  EXPECT_TRUE(project.Modified());
}

// What the tool refuses, the maker refuses with the tool's message: a description that does
// not read, and a value set that would not build.
TEST(ShowProject, ChecksGiveTheToolsMessages) {
  const TempDir temp;
  const fs::path bad = temp.Path() / "bad.toml";
  std::ofstream(bad) << "[show]\ninterval = \"soon\"\n";
  try {
    ShowProject::Open(bad);
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), bad.string() + ":2:12: interval must be a whole number");
  }

  ShowProject project(temp.Path());
  struct Row {
    const char* name;
    std::function<void(ShowProject&)> edit;
    const char* message;  // what the tool says, after "(new show):line:column: "
  };
  const std::vector<Row> rows = {
      {"interval", [](ShowProject& p) { p.SetInteger({"show", "interval"}, -5); },
       "interval must be from 0 to 2147483647"},
      {"style", [](ShowProject& p) { p.SetEffects({300}); }, "effects must be from 0 to 255"},
      {"quality", [](ShowProject& p) { p.SetInteger({"build", "jpeg_quality"}, 0); },
       "jpeg_quality must be from 1 to 100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.edit(project);
    try {
      project.Check();
      ADD_FAILURE() << "checked";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("(new show):", 0), 0u) << what;
      EXPECT_NE(what.find(row.message), std::string::npos) << what;
    }
    project.Undo();
    EXPECT_NO_THROW(project.Check());
  }
}

}  // namespace
}  // namespace lanternslide::maker
