/*
 * Carries out the tool's build, rebase, inspect and extract commands. Each one answers a help
 * request first, then parses its arguments, checks that it has one positional argument and the
 * options it requires, and does its work in a try block that turns exceptions into a line on the
 * error stream. The status is 0 for success, 1 when the work fails or the show is damaged, and 2
 * for a mistake in the arguments. Inspect and extract both rest on the same walk through the show:
 * one prints its result, the other refuses to write unless it is free of errors. Text taken from a
 * show is in Windows-1252 and is converted to UTF-8 before it is printed.
 */
#include "commands.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "image_io.h"
#include "json_writer.h"
#include "output_folder.h"
#include "package/byte_source.h"
#include "package/code_page.h"
#include "package/comma_text.h"
#include "package/content_block.h"
#include "package/persistent.h"
#include "package/picture.h"
#include "package/settings.h"
#include "package/show_walk.h"
#include "progress.h"
#include "show_builder.h"
#include "show_description.h"
#include "show_rebase.h"
#include "utf8_path.h"

namespace lanternslide::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuildHelp =
    "Usage: lanternslide-tool build DESCRIPTION.toml -o SHOW [--player PLAYER]\n"
    "\n"
    "Makes a show: a copy of the player with the pictures, music, movies and settings of the\n"
    "description appended. Paths in the description are relative to its own folder.\n"
    "\n"
    "  -o, --output SHOW   the show file to write (replaced only when the build succeeds)\n"
    "  --player PLAYER     the player to copy (default: lanternslide beside this tool)\n"
    "  -h, --help          this text\n";

constexpr std::string_view kInspectHelp =
    "Usage: lanternslide-tool inspect SHOW [--json]\n"
    "\n"
    "Prints a show's trailer, its settings (as JSON) and every record: offset, length, kind,\n"
    "picture kind and size. Every record is read in full; the first failure is reported with\n"
    "its message and the exit status is 1. A show whose lists name the same bytes twice is\n"
    "reported as damaged.\n"
    "\n"
    "  --json       the whole report as one JSON document\n"
    "  -h, --help   this text\n";

constexpr std::string_view kExtractHelp =
    "Usage: lanternslide-tool extract SHOW -o FOLDER [--force]\n"
    "\n"
    "Writes a show's pictures (as their JPEG or BMP files) and its music and movie files into\n"
    "FOLDER, which is created when missing, with a description of the show, show.toml, that\n"
    "builds it again. The whole show is checked first: a damaged show is\n"
    "refused with nothing written, and a failed run removes the files it made. Files are never\n"
    "written through a symbolic link.\n"
    "\n"
    "  -o, --output FOLDER   where to write\n"
    "  --force               replace files (or links) that already exist there\n"
    "  -h, --help            this text\n";

constexpr std::string_view kRebaseHelp =
    "Usage: lanternslide-tool rebase SHOW -o NEW [--player PLAYER]\n"
    "\n"
    "Moves a show onto this player: the show's content block (pictures, music, movies and\n"
    "settings) is appended to a copy of the player, and every offset the settings hold is moved\n"
    "by the difference of the two block starts, so that a show built onto another player file\n"
    "plays here unchanged. The show is checked whole first: a damaged show is refused with the\n"
    "reader's message and nothing is written.\n"
    "\n"
    "  -o, --output NEW    the show file to write (replaced only when the rebase succeeds)\n"
    "  --player PLAYER     the player to copy (default: lanternslide beside this tool)\n"
    "  -h, --help          this text\n";

std::string Utf8(std::string_view codePageText) {
  return package::CodePage::Windows1252().ToUtf8(codePageText);
}

// Parsed arguments: the positional ones, and the value of each option that takes one.
struct Arguments {
  std::vector<std::string> positional;
  // Keyed by the option's common name and not by its spelling, so "-o" and "--output" fill the
  // same entry and the later one wins.
  std::map<std::string, std::string> values;
  // Kept as typed, dashes included, so a lookup must use "--json" and not "json".
  std::set<std::string> flags;
};

// Parses `args` against the options a command knows; returns an error text on a mistake.
std::optional<std::string> ParseArguments(
    std::span<const std::string_view> args,
    const std::map<std::string_view, std::string_view>& withValue,
    const std::set<std::string_view>& flags, Arguments& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is too short to be an option and counts as a positional argument.
    if (arg.size() > 1 && arg[0] == '-') {
      if (const auto option = withValue.find(arg); option != withValue.end()) {
        if (i + 1 >= args.size()) return "option " + std::string(arg) + " needs a value";
        // Stepping past the value keeps it from being read again as an argument. With `show.toml
        // -o out`, values["output"] becomes "out" and show.toml is the only positional argument.
        parsed.values[std::string(option->second)] = std::string(args[++i]);
      } else if (flags.count(arg)) {
        parsed.flags.insert(std::string(arg));
      } else {
        return "unknown option " + std::string(arg);
      }
    } else {
      parsed.positional.emplace_back(arg);
    }
  }
  // No text means success. After an error, `parsed` may hold the arguments read before the
  // mistake, so callers leave at once.
  return std::nullopt;
}

// Looks through the raw arguments before any parsing, so help is given even when the rest of the
// line is incomplete or mistaken.
bool WantsHelp(std::span<const std::string_view> args) {
  for (const auto arg : args) {
    if (arg == "-h" || arg == "--help") return true;
  }
  return false;
}

// Returns the status for a usage mistake, so that a command can report and leave in one statement.
int UsageError(std::ostream& err, std::string_view command, const std::string& problem) {
  err << "lanternslide-tool " << command << ": " << problem << "\n"
      << "Try 'lanternslide-tool " << command << " --help'.\n";
  return 2;
}

// These words appear in both forms of the report. The longest, "settings", has 8 letters and fits
// the 9-wide column of the text table.
std::string_view RecordKindName(package::RecordKind kind) {
  switch (kind) {
    case package::RecordKind::kPicture:
      return "picture";
    case package::RecordKind::kSound:
      return "music";
    case package::RecordKind::kFlash:
      return "movie";
    case package::RecordKind::kSettings:
      return "settings";
  }
  // Reached only by a value outside the enumerators above; there is no default case, which lets a
  // compiler point out a kind added later.
  return "?";
}

// Writes an object's published properties as JSON, walking its property table; comma lists
// become arrays, identifiers and sets their names.
void WriteProperties(JsonWriter& json, const package::Persistent& object) {
  json.BeginObject();
  for (const package::PropertyInfo& property : object.Properties()) {
    const package::PropertyType& type = *property.type;
    switch (type.kind) {
      case package::PropertyKind::kInteger: {
        const std::int32_t value = property.getInt(object);
        json.Key(property.name);
        // An integer type may carry names for some of its values. A named value is written as a
        // string and any other as a number, so the JSON type under one key can differ from show to
        // show.
        if (const auto name = package::IdentifierOf(type.identifiers, value); !name.empty()) {
          json.String(name);
        } else {
          json.Number(value);
        }
        break;
      }
      case package::PropertyKind::kBoolean:
        json.Key(property.name);
        json.Bool(property.getInt(object) != 0);
        break;
      case package::PropertyKind::kEnumeration:
        json.Key(property.name);
        // Unlike the integer case, there is no numeric fallback: the string is whatever the name
        // lookup gives.
        json.String(package::IdentifierOf(type.identifiers, property.getInt(object)));
        break;
      case package::PropertyKind::kSet: {
        json.Key(property.name);
        json.BeginArray();
        const std::int32_t bits = property.getInt(object);
        for (const package::Identifier& element : type.identifiers) {
          // An element's value is its bit position, not a mask: bits 5 (binary 101) yields the
          // elements with values 0 and 2, in the order of the type's table.
          if (bits & (1 << element.value)) json.String(element.name);
        }
        json.EndArray();
        break;
      }
      case package::PropertyKind::kString: {
        const std::string text = property.getString(object);
        json.Key(property.name);
        // Only the end of the property's name marks a list, since the type is a plain string
        // either way. The text is split while still in its own code page, and each entry is
        // converted afterwards.
        if (property.name.ends_with("CommaList")) {
          json.BeginArray();
          for (const std::string& entry : package::ParseCommaText(text)) json.String(Utf8(entry));
          json.EndArray();
        } else {
          json.String(Utf8(text));
        }
        break;
      }
      case package::PropertyKind::kFloat:
        json.Key(property.name);
        // The cast drops the fraction, so 2.7 would be written as 2.
        json.Number(static_cast<std::int64_t>(property.getFloat(object)));
        break;
      case package::PropertyKind::kObject:
        // An object that is not there leaves no key at all, not a null. One that is there is
        // written by the same function, nested to its own depth.
        if (const package::Persistent* child = property.constObject(object)) {
          json.Key(property.name);
          WriteProperties(json, *child);
        }
        break;
      // Binary data is left out along with its key, so a reader of the JSON cannot tell from it
      // that the property exists.
      case package::PropertyKind::kBinary:
        break;
    }
  }
  json.EndObject();
}

// The top-level keys are present in every report, with null for a trailer, settings or error that
// is absent, so a consumer can look them up without testing for them. Damage is reported inside
// the document, which is therefore complete JSON for a damaged show too.
void WriteInspectionJson(std::ostream& out, const fs::path& file,
                         const package::ShowInspection& show) {
  JsonWriter json(out);
  json.BeginObject();
  json.Key("file");
  json.String(file.string());
  json.Key("size");
  json.Number(show.fileSize);
  json.Key("trailer");
  if (show.trailer) {
    json.BeginObject();
    json.Key("blockSize");
    json.Number(show.trailer->blockSize);
    json.Key("settingsOffset");
    json.Number(show.trailer->settingsOffset);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("blockStart");
  json.Number(show.blockStart);
  json.Key("settings");
  if (show.settings) {
    WriteProperties(json, *show.settings);
  } else {
    json.Null();
  }
  json.Key("records");
  json.BeginArray();
  for (const package::ShowRecordInfo& record : show.records) {
    json.BeginObject();
    json.Key("kind");
    json.String(RecordKindName(record.kind));
    json.Key("index");
    json.Number(record.index);
    json.Key("offset");
    json.Number(record.offset);
    json.Key("length");
    json.Number(record.length);
    // Unlike the top-level keys, the name and the picture fields below appear only in records they
    // apply to.
    if (!record.name.empty()) {
      json.Key("name");
      json.String(Utf8(record.name));
    }
    if (record.kind == package::RecordKind::kPicture) {
      json.Key("pictureKind");
      json.String(package::GraphicKindName(record.pictureKind));
      json.Key("width");
      json.Number(record.pictureWidth);
      json.Key("height");
      json.Number(record.pictureHeight);
      json.Key("imageBytes");
      json.Number(record.pictureFileSize);
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("error");
  if (show.error) {
    json.String(Utf8(*show.error));
  } else {
    json.Null();
  }
  json.EndObject();
}

void WriteInspectionText(std::ostream& out, const fs::path& file,
                         const package::ShowInspection& show) {
  out << "Show " << file.string() << ": " << show.fileSize << " bytes\n";
  if (show.trailer) {
    // The range printed is inclusive and stops before the 40-byte trailer. In a file of 1000 bytes
    // the trailer takes bytes 960 to 999, so the last content byte is 1000 - 41 = 959.
    out << "Trailer: block size " << show.trailer->blockSize << ", settings offset "
        << show.trailer->settingsOffset << "\n"
        << "Content block: bytes " << show.blockStart << " to " << show.fileSize - 41 << "\n";
  } else {
    out << "Trailer: missing (the file is shorter than 40 bytes)\n";
  }
  if (show.settings) {
    out << "Settings:\n";
    // Writes to the same stream as the surrounding text, so the settings appear in place between
    // the trailer and the table.
    JsonWriter json(out);
    WriteProperties(json, *show.settings);
  }
  out << "Records:\n"
      << "  " << std::left << std::setw(9) << "kind" << std::right << std::setw(12) << "offset"
      << std::setw(11) << "length"
      << "  details\n";
  for (const package::ShowRecordInfo& record : show.records) {
    // A width holds for one item only, while left and right stay in force on the stream. Each row
    // therefore sets them all again, with the header's widths of 9, 12 and 11.
    out << "  " << std::left << std::setw(9) << RecordKindName(record.kind) << std::right
        << std::setw(12) << record.offset << std::setw(11) << record.length << "  ";
    if (record.kind == package::RecordKind::kPicture) {
      const auto kind = package::GraphicKindName(record.pictureKind);
      out << (kind.empty() ? "(no picture)" : std::string(kind)) << ' ' << record.pictureWidth
          << 'x' << record.pictureHeight << ", " << record.pictureFileSize << " bytes";
    }
    // The two spaces part the name from the picture details before it; other kinds have no
    // details, and their name starts the column.
    if (!record.name.empty())
      out << (record.kind == package::RecordKind::kPicture ? "  " : "") << '"' << Utf8(record.name)
          << '"';
    out << '\n';
  }
  if (show.error) {
    out << "Damaged: " << Utf8(*show.error) << '\n';
  } else {
    out << "OK: " << show.records.size() << " records read\n";
  }
}

// The name a listed file is extracted under. On Windows the characters its file names refuse
// are replaced and a device's name is kept off, as the player extracts its files there.
std::string ExtractedName(std::string_view listedName) {
  // The name is converted first, so the file name rules that follow work on UTF-8 text.
  std::string name = package::ExtractionName(Utf8(listedName));
#ifdef _WIN32
  name = package::WindowsFileName(std::move(name));
#endif
  return name;
}

// A file name that does not clash with one already used in this extraction.
std::string UniqueName(std::string name, std::set<std::string>& used, int index) {
  // The insertion both tests the name and reserves it. If "a.mid" is taken, the record with index
  // 4 becomes "5-a.mid"; if that is taken too, underscores are put in front until the name is new.
  // Each try is longer than the last and the set is finite, so the loop ends.
  if (used.insert(name).second) return name;
  name = std::to_string(index + 1) + "-" + name;
  while (!used.insert(name).second) name = "_" + name;
  return name;
}

}  // namespace

int RunBuild(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kBuildHelp;
    return 0;
  }
  Arguments parsed;
  // Both spellings of the output option lead to one entry, so the checks below need to look only
  // for "output".
  if (auto problem = ParseArguments(
          args, {{"-o", "output"}, {"--output", "output"}, {"--player", "player"}}, {}, parsed)) {
    return UsageError(err, "build", *problem);
  }
  if (parsed.positional.size() != 1) return UsageError(err, "build", "give one description file");
  if (!parsed.values.count("output")) return UsageError(err, "build", "give the show file with -o");
  const fs::path output = PathFromUtf8(parsed.values["output"]);
  const fs::path player =
      parsed.values.count("player") ? PathFromUtf8(parsed.values["player"]) : DefaultPlayerPath();
  try {
    const ShowDescription show = LoadShowDescription(PathFromUtf8(parsed.positional[0]));
    // Warnings go to the error stream and do not stop the build, which keeps the output stream for
    // the result line.
    for (const std::string& warning : show.warnings) err << "warning: " << warning << '\n';
    // The total is the number of pictures, music files and movies, matching the one step that each
    // callback from BuildShow makes.
    ProgressBar bar(err, StderrIsTerminal(),
                    show.pictures.size() + show.music.size() + show.movies.size());
    BuildShow(show, player, output, [&bar](std::string_view name) { bar.Advance(name); });
    bar.Finish();
    // The size is read from the finished file, so this has to come after BuildShow. It can throw,
    // and inside the try block that still ends in status 1.
    out << "Built " << output.string() << ": " << show.pictures.size() << " pictures, "
        << show.music.size() << " music files, " << show.movies.size() << " movies, "
        << fs::file_size(output) << " bytes\n";
    return 0;
  } catch (const std::exception& e) {
    err << "lanternslide-tool build: " << e.what() << '\n';
    return 1;
  }
}

int RunRebase(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kRebaseHelp;
    return 0;
  }
  Arguments parsed;
  if (auto problem = ParseArguments(
          args, {{"-o", "output"}, {"--output", "output"}, {"--player", "player"}}, {}, parsed)) {
    return UsageError(err, "rebase", *problem);
  }
  if (parsed.positional.size() != 1) return UsageError(err, "rebase", "give one show file");
  if (!parsed.values.count("output"))
    return UsageError(err, "rebase", "give the new show file with -o");
  const fs::path input = PathFromUtf8(parsed.positional[0]);
  const fs::path output = PathFromUtf8(parsed.values["output"]);
  const fs::path player =
      parsed.values.count("player") ? PathFromUtf8(parsed.values["player"]) : DefaultPlayerPath();
  try {
    package::FileSource source(input);
    // The show is read through `source` while the new file is made, and a failure to read, check
    // or write comes back as an exception handled below.
    const RebaseResult result = RebaseShow(source, player, output);
    // Of the figures here, the shift is the distance by which the stored offsets moved: the new
    // block start less the old one. It is 0 if the two players are equally long.
    out << "Rebased " << input.string() << " onto " << player.string() << ": " << output.string()
        << ", " << result.pictures << " pictures, " << result.sounds << " music files, "
        << result.movies << " movies, offsets moved by " << result.shift << ", " << result.fileSize
        << " bytes\n";
    return 0;
  } catch (const std::exception& e) {
    // The message names the show being read, also when the cause lies with the player or the new
    // file.
    err << "lanternslide-tool rebase: " << input.string() << ": " << e.what() << '\n';
    return 1;
  }
}

int RunInspect(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kInspectHelp;
    return 0;
  }
  Arguments parsed;
  if (auto problem = ParseArguments(args, {}, {"--json"}, parsed)) {
    return UsageError(err, "inspect", *problem);
  }
  if (parsed.positional.size() != 1) return UsageError(err, "inspect", "give one show file");
  const fs::path file = PathFromUtf8(parsed.positional[0]);
  try {
    package::FileSource source(file);
    const package::ShowInspection show = package::InspectShow(source);
    // The report is written before the damage is judged, so a damaged show still prints everything
    // that was found out about it.
    if (parsed.flags.count("--json")) {
      WriteInspectionJson(out, file, show);
    } else {
      WriteInspectionText(out, file, show);
    }
    // Damage found by the walk is a result and not an exception, hence its own path to status 1.
    // The message is repeated on the error stream, where it shows even when the report is sent to
    // a file.
    if (show.error) {
      err << "lanternslide-tool inspect: " << file.string() << " is damaged: " << Utf8(*show.error)
          << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    err << "lanternslide-tool inspect: " << e.what() << '\n';
    return 1;
  }
}

int RunExtract(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) {
    out << kExtractHelp;
    return 0;
  }
  Arguments parsed;
  if (auto problem =
          ParseArguments(args, {{"-o", "output"}, {"--output", "output"}}, {"--force"}, parsed)) {
    return UsageError(err, "extract", *problem);
  }
  if (parsed.positional.size() != 1) return UsageError(err, "extract", "give one show file");
  if (!parsed.values.count("output")) return UsageError(err, "extract", "give the folder with -o");
  const fs::path folder = PathFromUtf8(parsed.values["output"]);
  const bool force = parsed.flags.count("--force") > 0;
  try {
    package::FileSource source(PathFromUtf8(parsed.positional[0]));
    // ExtractShow returns its own status for a damaged show and for failures while writing. The
    // catch below serves what is thrown before that, such as a source that cannot be opened.
    return ExtractShow(source, folder, force, out, err);
  } catch (const std::exception& e) {
    err << "lanternslide-tool extract: " << e.what() << '\n';
    return 1;
  }
}

// Works in three stages: inspect the show, settle every output name, then write. All names are
// known before the first write, so clashes with existing files can be found while the folder is
// still unchanged.
int ExtractShow(package::ByteSource& source, const fs::path& folder, bool force, std::ostream& out,
                std::ostream& err) {
  // The whole show is walked and checked before the folder is touched: a damaged show, or one
  // whose lists name the same bytes again, is refused with nothing written.
  const package::ShowInspection show = package::InspectShow(source);
  if (show.error) {
    err << "lanternslide-tool extract: the show cannot be extracted: " << Utf8(*show.error) << '\n';
    return 1;
  }

  struct Output {
    std::string name;
    // Points into show.records, which is const and lives to the end of the function, so the
    // pointer stays valid through the writing stage.
    const package::ShowRecordInfo* record;
  };
  std::vector<Output> outputs;
  // The description comes first, so that no media file takes its name.
  std::set<std::string> used{std::string(kExtractedDescription)};
  for (const package::ShowRecordInfo& record : show.records) {
    const int i = record.index;
    switch (record.kind) {
      case package::RecordKind::kSettings:
        // Settings make no file of their own; they go into the description written at the end.
        break;
      case package::RecordKind::kPicture: {
        const bool isBitmap = record.pictureKind == package::GraphicKind::kBitmap;
        const bool isJpeg = record.pictureKind == package::GraphicKind::kJpeg;
        // Such a record gets neither a file nor a place in the description. The break leaves the
        // switch only, and the walk goes on with the next record.
        if (record.pictureKind == package::GraphicKind::kNone || record.pictureFileSize == 0) {
          err << "warning: picture " << i + 1 << " holds no picture file; skipped\n";
          break;
        }
        // Used when the show lists no usable name; the index counts from 0, so the first picture
        // is "picture-1".
        std::string stem = "picture-" + std::to_string(i + 1);
        if (!record.name.empty()) {
          const std::string listed = ExtractedName(record.name);
          // A listed name lends only its stem, because the extension must follow the data found in
          // the record: "sea.png" that holds a JPEG becomes "sea.jpg". A name that comes out empty
          // or begins with an underscore is passed over for the numbered one.
          if (!listed.empty() && listed[0] != '_') stem = PathFromUtf8(listed).stem().string();
        }
        // A picture that is neither JPEG nor bitmap is still written out, under a neutral
        // extension.
        const std::string extension = isJpeg ? ".jpg" : isBitmap ? ".bmp" : ".dat";
        outputs.push_back({UniqueName(stem + extension, used, i), &record});
        break;
      }
      case package::RecordKind::kSound:
      case package::RecordKind::kFlash:
        // Music and movies keep their listed name with its extension, since the record's kind
        // alone does not tell the file format.
        outputs.push_back({UniqueName(ExtractedName(record.name), used, i), &record});
        break;
    }
  }

  try {
    // Declared inside the try block, so an exception destroys it before the handler runs; its
    // files are kept only if Keep was reached.
    OutputFolder output(folder, force);
    if (!force) {
      // Checked before anything is written, so a clash leaves the folder as it was; the
      // exclusive create below still refuses a file that appears meanwhile.
      std::vector<std::string> names{std::string(kExtractedDescription)};
      // The description is checked along with the media files, as it too would replace a file of
      // that name.
      for (const Output& o : outputs) names.push_back(o.name);
      for (const std::string& name : names) {
        if (output.Exists(name)) {
          throw std::runtime_error((folder / PathFromUtf8(name)).string() +
                                   " already exists (use --force to replace it)");
        }
      }
    }
    // The description that builds the show again: its settings as they are, and the files
    // under the names the show lists them by. JPEG pictures are kept as they are (no largest
    // size); Windows bitmaps stay bitmaps.
    ShowDescription description;
    // Reached only when the inspection reported no error; the settings are then taken to be
    // present and are dereferenced without a check.
    description.settings = *show.settings;
    for (const Output& o : outputs) {
      const package::ShowRecordInfo& record = *o.record;
      if (record.kind == package::RecordKind::kPicture) {
        // Each picture is read anew from its offset and dropped after its turn, so the images are
        // not all in memory together.
        const auto image = package::ReadPictureRecord(source, record.offset);
        output.Write(o.name, image->Picture.FileBytes());
        if (record.pictureKind == package::GraphicKind::kBitmap) {
          // The setting holds for the whole description, so one bitmap among the pictures is
          // enough to switch it.
          description.storeAs = StoreAs::kBitmap;
        } else if (record.pictureKind != package::GraphicKind::kJpeg) {
          // The file has been written by now; only its entry in the description is left out, so
          // that the description can still be built.
          continue;  // no builder reads it
        }
      } else {
        // Music and movies are copied straight from the source by offset and length, without being
        // interpreted.
        output.Copy(o.name, source, record.offset, static_cast<std::int32_t>(record.length));
      }
      // Ties the file on disk to the name the show listed, which may differ after cleaning or a
      // clash: "5-a.mid" on disk is still listed as "a.mid". The listed name stays in its original
      // code page.
      InputFile file{folder / PathFromUtf8(o.name), record.name};
      if (file.listedName.empty()) {
        // Falls back on the name of the written file, such as "picture-1.jpg", turned back from
        // UTF-8 into the code page that listed names use.
        file.listedName = package::CodePage::Windows1252().FromUtf8(o.name);
      }
      // Has to be a reference: a plain auto would copy the list, and the entry added below would
      // be lost. Within each list the files keep the order of the show's records.
      auto& list = record.kind == package::RecordKind::kPicture ? description.pictures
                   : record.kind == package::RecordKind::kSound ? description.music
                                                                : description.movies;
      list.push_back(std::move(file));
    }
    // Made only after the loop, when the lists and the storage setting are complete.
    const std::string text = DescribeShow(description, folder);
    output.Write(std::string(kExtractedDescription),
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // The last step of a successful run. Anything thrown earlier skips it, and the files made so
    // far are then removed.
    output.Keep();
  } catch (const std::exception& e) {
    err << "lanternslide-tool extract: " << e.what() << '\n';
    return 1;
  }
  // The count covers the media files alone: pictures without data were never added, and the
  // description is named separately.
  out << "Extracted " << outputs.size() << " files and the description " << kExtractedDescription
      << " into " << folder.string() << '\n';
  return 0;
}

}  // namespace lanternslide::tools
