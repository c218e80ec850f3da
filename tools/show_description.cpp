/*
 * Converts show descriptions between TOML text and ShowDescription, in both directions. For
 * reading, LoadShowDescription passes a file's text to ParseShowDescription, which looks up each
 * table and key in the rows of Keys() and lets the row's setter check the value through Reader and
 * store it. For writing, DescribeShow builds a TOML tree from the settings and DescriptionText
 * prints it in a fixed table order. Texts are held in Windows-1252 in the settings and in UTF-8 in
 * the TOML, so they are converted on each way. A new setting needs both a row in Keys() and an
 * entry in DescribeShow, or it won't survive a round trip.
 */
#include "show_description.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "package/code_page.h"
#include "package/number_text.h"
#include "package/persistent.h"
#include "utf8_path.h"

namespace lanternslide::tools {

namespace {

using package::TSSFileLocations;

// Thrown with the position already in its text. As a std::runtime_error it can leave
// ParseShowDescription uncaught and still be what callers expect.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one key's value into the description; throws DescriptionError with the problem.
struct Reader {
  // Reader owns nothing: the source name, base folder and description must outlive it. Setters
  // write straight into the description that ParseShowDescription later returns.
  const std::string& source;
  const std::filesystem::path& base;
  ShowDescription& show;

  // Being noreturn, it lets callers test a pointer, call Fail and then use the pointer without an
  // else branch. The message begins like "show.toml:4:9: ", pointing at the offending value.
  [[noreturn]] void Fail(const toml::node& node, const std::string& problem) const {
    const auto& where = node.source().begin;
    std::ostringstream text;
    text << source << ':' << where.line << ':' << where.column << ": " << problem;
    throw DescriptionError(text.str());
  }

  std::string Text(const toml::node& node, std::string_view key) {
    const auto* value = node.as_string();
    if (!value) Fail(node, std::string(key) + " must be a string");
    const std::string& utf8 = value->get();
    std::string text = package::CodePage::Windows1252().FromUtf8(utf8);
    // A character the code page lacks becomes '?', so more question marks after the conversion
    // than before reveal a loss. A '?' the user typed counts on both sides and raises no warning,
    // and bytes of multi-byte UTF-8 characters are never '?'. The loss is a warning, not an error:
    // the converted text is still used.
    if (std::count(text.begin(), text.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
      const auto& where = node.source().begin;
      show.warnings.push_back(source + ":" + std::to_string(where.line) + ": " + std::string(key) +
                              ": characters outside Windows-1252 are stored as '?'");
    }
    return text;
  }

  bool Flag(const toml::node& node, std::string_view key) const {
    const auto* value = node.as_boolean();
    if (!value) Fail(node, std::string(key) + " must be true or false");
    return value->get();
  }

  std::int32_t Integer(const toml::node& node, std::string_view key, std::int64_t lo,
                       std::int64_t hi) const {
    const auto* value = node.as_integer();
    if (!value) Fail(node, std::string(key) + " must be a whole number");
    // Compared in 64 bits before narrowing; otherwise 4294967296 would turn into 0 and pass as
    // valid.
    if (value->get() < lo || value->get() > hi) {
      Fail(node,
           std::string(key) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<std::int32_t>(value->get());
  }

  // A value given as a number or as one of a table's identifiers (letter case ignored).
  std::int32_t NumberOrIdentifier(const toml::node& node, std::string_view key,
                                  std::span<const package::Identifier> table, std::int64_t lo,
                                  std::int64_t hi) const {
    // A string is only looked up, never parsed as a number, and a value found by name skips the
    // range check, which applies to typed numbers.
    if (const auto* name = node.as_string()) {
      std::int32_t value = 0;
      if (package::LookUpIdentifier(table, name->get(), value)) return value;
      Fail(node, std::string(key) + ": unknown name \"" + name->get() + "\"");
    }
    return Integer(node, key, lo, hi);
  }

  std::int32_t Color(const toml::node& node, std::string_view key) const {
    // Only a seven-character string starting with '#' is read as hexadecimal. Other strings, a
    // short "#FFF" included, go on to the identifier lookup below.
    if (const auto* text = node.as_string();
        text && text->get().size() == 7 && text->get()[0] == '#') {
      unsigned rgb = 0;
      const std::string& s = text->get();
      const auto [end, error] = std::from_chars(s.data() + 1, s.data() + 7, rgb, 16);
      // The end must be reached as well: for "#12G456" the conversion succeeds on "12" and stops
      // at the G.
      if (error != std::errc{} || end != s.data() + 7)
        Fail(node, std::string(key) + ": bad #RRGGBB colour");
      // Red and blue change places, because the stored value keeps red in the lowest byte:
      // "#112233" is read as 0x112233 and stored as 0x332211.
      return static_cast<std::int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) |
                                       ((rgb & 0xFF) << 16));
    }
    // The range covers signed and unsigned spellings of the same 32 bits: 2147483653 and
    // -2147483643 both store 0x80000005.
    return NumberOrIdentifier(node, key, package::ColorIdentifiers(), INT32_MIN,
                              std::int64_t{UINT32_MAX});
  }

  std::vector<std::string> TextList(const toml::node& node, std::string_view key) {
    const auto* array = node.as_array();
    if (!array) Fail(node, std::string(key) + " must be a list of strings");
    std::vector<std::string> list;
    // Each item goes through Text, so a wrong type or a lost character is reported at the item's
    // own position rather than the list's.
    for (const auto& item : *array) list.push_back(Text(item, key));
    return list;
  }

  // An entry is either a plain path string or a table with file and an optional name. The order of
  // the list is kept. Files aren't opened here, so a missing one goes unnoticed until it is read.
  std::vector<InputFile> Files(const toml::node& node, std::string_view key) {
    const auto* array = node.as_array();
    if (!array) Fail(node, std::string(key) + " must be a list of files");
    std::vector<InputFile> files;
    for (const auto& item : *array) {
      InputFile file;
      // Follows the node that holds the path, so that a bad path is reported where it stands in
      // either form of entry.
      const toml::node* pathNode = &item;
      if (const auto* table = item.as_table()) {
        for (const auto& [k, v] : *table) {
          // Rejected rather than ignored, so a misspelt "name" can't quietly leave the file under
          // its default name.
          if (k != "file" && k != "name")
            Fail(v, "unknown key \"" + std::string(k.str()) + "\" in a file entry");
        }
        pathNode = table->get("file");
        if (!pathNode) Fail(item, "a file entry needs file = \"...\"");
        if (const auto* name = table->get("name")) file.listedName = Text(*name, "name");
      }
      const auto* path = pathNode->as_string();
      if (!path || path->get().empty())
        Fail(*pathNode, std::string(key) + ": a file must be a non-empty string");
      // Joining with an absolute path discards the base, so absolute entries work unchanged.
      file.path = base / PathFromUtf8(path->get());
      // Covers both a missing name and an empty one.
      if (file.listedName.empty()) {
        file.listedName = package::CodePage::Windows1252().FromUtf8(file.path.filename().string());
      }
      files.push_back(std::move(file));
    }
    return files;
  }
};

using Setter = std::function<void(Reader&, const toml::node&, std::string_view)>;

// The views refer to string literals, which live as long as the program, so the static table may
// keep them. The setter receives the key again for its error messages.
struct KeyRow {
  std::string_view table;
  std::string_view key;
  Setter set;
};

// One row per key of the description; each names the setting it fills.
const std::vector<KeyRow>& Keys() {
  using R = Reader&;
  using N = const toml::node&;
  using K = std::string_view;
  // Built once, on the first call. The setters capture nothing and get the Reader as an argument,
  // so the same rows serve every parse.
  static const std::vector<KeyRow> rows = {
      {"show", "kind", [](R r, N n, K k) { r.show.settings.Ver = r.Text(n, k); }},
      {"show", "title", [](R r, N n, K k) { r.show.settings.Title = r.Text(n, k); }},
      {"show", "author", [](R r, N n, K k) { r.show.settings.Author = r.Text(n, k); }},
      {"show", "email", [](R r, N n, K k) { r.show.settings.Email = r.Text(n, k); }},
      {"show", "web", [](R r, N n, K k) { r.show.settings.Web = r.Text(n, k); }},
      {"show", "interval",
       [](R r, N n, K k) { r.show.settings.Interval = r.Integer(n, k, 0, INT32_MAX); }},
      {"show", "effects",
       [](R r, N n, K k) {
         const auto* array = n.as_array();
         if (!array) r.Fail(n, std::string(k) + " must be a list of style numbers");
         // Cleared first, so the given styles replace the defaults instead of adding to them; an
         // empty list leaves no styles. Numbers are stored as text, 7 as "7", and DescribeShow
         // turns them back.
         r.show.settings.EffectList.clear();
         for (const auto& item : *array) {
           r.show.settings.EffectList.push_back(std::to_string(r.Integer(item, k, 0, 255)));
         }
       }},
      {"show", "random_effects",
       [](R r, N n, K k) { r.show.settings.lRandomStyle = r.Flag(n, k); }},
      {"show", "random_pictures", [](R r, N n, K k) { r.show.settings.lRandomPic = r.Flag(n, k); }},
      {"show", "clear_old_image",
       [](R r, N n, K k) { r.show.settings.lClearOldImage = r.Flag(n, k); }},
      {"show", "stretch", [](R r, N n, K k) { r.show.settings.lStretch = r.Flag(n, k); }},
      {"show", "show_mouse_cursor",
       [](R r, N n, K k) { r.show.settings.lShowMouseCursor = r.Flag(n, k); }},
      {"show", "descriptions",
       [](R r, N n, K k) { r.show.settings.DescriptList = r.TextList(n, k); }},
      {"text", "line", [](R r, N n, K k) { r.show.settings.Text = r.Text(n, k); }},
      {"text", "font", [](R r, N n, K k) { r.show.settings.TextFont.Name = r.Text(n, k); }},
      {"text", "height",
       [](R r, N n, K k) { r.show.settings.TextFont.Height = r.Integer(n, k, -10000, 10000); }},
      {"text", "size",
       [](R r, N n, K k) { r.show.settings.TextFont.SetSize(r.Integer(n, k, 1, 5000)); }},
      {"text", "color", [](R r, N n, K k) { r.show.settings.TextFont.Color = r.Color(n, k); }},
      {"text", "charset",
       [](R r, N n, K k) {
         // The 0 to 255 range for typed numbers makes the narrowing to one byte lossless.
         r.show.settings.TextFont.Charset = static_cast<std::uint8_t>(
             r.NumberOrIdentifier(n, k, package::CharsetIdentifiers(), 0, 255));
       }},
      {"text", "style",
       [](R r, N n, K k) {
         const auto* array = n.as_array();
         if (!array)
           r.Fail(n, std::string(k) + " must be a list such as [\"fsBold\", \"fsItalic\"]");
         std::int32_t style = 0;
         for (const auto& item : *array) {
           std::int32_t bit = r.NumberOrIdentifier(item, k, package::FontStyleElements(), 0, 3);
           // Each name or number is a bit position, not a mask: [0, 2] gives 1 | 4 = 5. Repeated
           // entries change nothing, and an empty list clears the style.
           style |= 1 << bit;
         }
         r.show.settings.TextFont.Style = style;
       }},
      {"text", "pitch",
       [](R r, N n, K k) {
         // A typed number is held to 0 to 2 before it is cast to the enumeration.
         r.show.settings.TextFont.Pitch = static_cast<package::TFontPitch>(
             r.NumberOrIdentifier(n, k, package::FontPitchElements(), 0, 2));
       }},
      {"pictures", "files", [](R r, N n, K k) { r.show.pictures = r.Files(n, k); }},
      {"music", "files", [](R r, N n, K k) { r.show.music = r.Files(n, k); }},
      {"music", "order",
       [](R r, N n, K k) {
         // Numbers are taken as they are, because DescribeShow writes an order that has no name as
         // a number and must be able to read it back.
         if (n.is_integer()) {
           r.show.settings.SoundRandom = r.Integer(n, k, INT32_MIN, INT32_MAX);
           return;
         }
         // A value that is neither integer nor string matches none of the names, so it ends in the
         // same error as a misspelt one.
         const std::string order = n.value_or(std::string{});
         if (order == "list")
           r.show.settings.SoundRandom = 0;
         else if (order == "random")
           r.show.settings.SoundRandom = 2;
         else if (order == "random-once")
           r.show.settings.SoundRandom = 3;
         else
           r.Fail(n, "order must be \"list\", \"random\" or \"random-once\"");
       }},
      {"music", "loop", [](R r, N n, K k) { r.show.settings.lSoundLoop = r.Flag(n, k); }},
      {"music", "mute", [](R r, N n, K k) { r.show.settings.lMute = r.Flag(n, k); }},
      {"movies", "files", [](R r, N n, K k) { r.show.movies = r.Files(n, k); }},
      {"movies", "quit_command_exits",
       [](R r, N n, K k) { r.show.settings.lExitFSCommandQuit = r.Flag(n, k); }},
      {"exit", "mouse_move", [](R r, N n, K k) { r.show.settings.lExitMouseMove = r.Flag(n, k); }},
      {"exit", "mouse_click",
       [](R r, N n, K k) { r.show.settings.lExitMouseClick = r.Flag(n, k); }},
      {"exit", "key_press", [](R r, N n, K k) { r.show.settings.lExitKeyPress = r.Flag(n, k); }},
      {"build", "jpeg_quality",
       [](R r, N n, K k) { r.show.jpegQuality = r.Integer(n, k, 1, 100); }},
      {"build", "max_size",
       [](R r, N n, K k) {
         const std::string text = n.value_or(std::string{});
         int w = 0, h = 0;
         char x = 0, extra = 0;
         std::istringstream in(text);
         // "3840x2160" reads as 3840, 'x', 2160 with nothing left over. "3840x2160p" is refused
         // because a further character can be read, while spaces around the x are skipped and
         // allowed. Both sides must be at least 1, since 0 stands for no limit.
         if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || (in >> extra) || w < 1 || h < 1) {
           r.Fail(n, std::string(k) + " must be WIDTHxHEIGHT, for example \"3840x2160\"");
         }
         // The limits are set as a pair; the size check in the builder looks at maxWidth alone to
         // tell whether there is one.
         r.show.maxWidth = w;
         r.show.maxHeight = h;
       }},
      {"build", "store_pictures_as",
       [](R r, N n, K) {
         const std::string kind = n.value_or(std::string{});
         if (kind == "jpeg")
           r.show.storeAs = StoreAs::kJpeg;
         else if (kind == "bitmap")
           r.show.storeAs = StoreAs::kBitmap;
         else
           r.Fail(n, "store_pictures_as must be \"jpeg\" or \"bitmap\"");
       }},
  };
  return rows;
}

}  // namespace

ShowDescription ParseShowDescription(std::string_view text, const std::string& sourceName,
                                     const std::filesystem::path& baseFolder) {
  toml::table root;
  try {
    root = toml::parse(text, sourceName);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    // Rebuilt so that syntax errors carry the same source, line and column prefix as the errors
    // from Fail.
    throw std::runtime_error(sourceName + ":" + std::to_string(where.line) + ":" +
                             std::to_string(where.column) + ": " + std::string(e.description()));
  }

  ShowDescription show;
  // A description starts from a new settings record's defaults, except the show kind: a
  // description without one makes a photo show.
  show.settings.Ver = "photo";
  Reader reader{sourceName, baseFolder, show};
  for (const auto& [tableName, tableNode] : root) {
    const auto* table = tableNode.as_table();
    // A key written above the first table heading ends up here too, as does [[show]], which is an
    // array and not a table.
    if (!table)
      reader.Fail(tableNode, "\"" + std::string(tableName.str()) + "\" must be a [table]");
    // toml++ iterates a table in sorted key order, not in the order of the file. A setter must not
    // count on lines above it having been applied: in [text], "height" always runs before "size".
    for (const auto& [key, value] : *table) {
      const KeyRow* row = nullptr;
      for (const KeyRow& candidate : Keys()) {
        // The table has to match as well as the key, since "files" occurs in [pictures], [music]
        // and [movies]. An unknown table is reported through its keys, which match no row.
        if (candidate.table == tableName.str() && candidate.key == key.str()) row = &candidate;
      }
      if (!row) {
        reader.Fail(value, "unknown key \"" + std::string(key.str()) + "\" in [" +
                               std::string(tableName.str()) + "]");
      }
      // A bad value throws from here, so callers never receive a half-filled description.
      row->set(reader, value, key.str());
    }
  }
  return show;
}

namespace {

// The reverse of the conversion in Reader::Text, needed because TOML text is UTF-8.
std::string Utf8(std::string_view codePageText) {
  return package::CodePage::Windows1252().ToUtf8(codePageText);
}

toml::array FileList(const std::vector<InputFile>& files, const std::filesystem::path& base) {
  toml::array list;
  for (const InputFile& file : files) {
    std::error_code error;
    // Gives the path relative to the base where there is one and otherwise the path itself, as for
    // a file on another Windows drive.
    std::filesystem::path relative = std::filesystem::proximate(file.path, base, error);
    if (error || relative.empty()) relative = file.path;
    // The generic form uses forward slashes on Windows too.
    const std::string path = relative.generic_string();
    // Derived exactly as Reader::Files derives the default name, so leaving out a matching name
    // loses nothing. For photos/beach.jpg, the listed name "beach.jpg" gives a plain string, while
    // "Day 1" gives a table with file and name.
    const std::string ownName =
        package::CodePage::Windows1252().FromUtf8(file.path.filename().string());
    if (file.listedName == ownName) {
      list.push_back(path);
    } else {
      list.push_back(toml::table{{"file", path}, {"name", Utf8(file.listedName)}});
    }
  }
  return list;
}

// A number as its identifier where the table has one.
template <typename Value>
void PutIdentifierOr(toml::table& table, std::string_view key,
                     std::span<const package::Identifier> identifiers, Value value) {
  // An empty result means the value has no identifier. Both forms can be read back, since
  // Reader::NumberOrIdentifier takes a string or a number.
  const std::string_view name = package::IdentifierOf(identifiers, static_cast<std::int32_t>(value));
  if (!name.empty()) {
    table.insert_or_assign(key, std::string(name));
  } else {
    table.insert_or_assign(key, static_cast<std::int64_t>(value));
  }
}

}  // namespace

// The counterpart of Keys(): each key inserted here needs a row there that accepts the value's
// type and range, or the text produced can't be parsed again.
std::string DescribeShow(const ShowDescription& show, const std::filesystem::path& baseFolder) {
  const package::TSSFileLocations& s = show.settings;
  toml::array effects;
  for (const std::string& entry : s.EffectList) {
    // Back from text to integers, because the "effects" row refuses strings.
    effects.push_back(static_cast<std::int64_t>(package::TextToInt(entry)));
  }
  toml::array descriptions;
  for (const std::string& line : s.DescriptList) descriptions.push_back(Utf8(line));
  toml::table showTable{
      {"kind", Utf8(s.Ver)},
      {"title", Utf8(s.Title)},
      {"author", Utf8(s.Author)},
      {"email", Utf8(s.Email)},
      {"web", Utf8(s.Web)},
      {"interval", s.Interval},
      {"effects", std::move(effects)},
      {"random_effects", s.lRandomStyle},
      {"random_pictures", s.lRandomPic},
      {"clear_old_image", s.lClearOldImage},
      {"stretch", s.lStretch},
      {"show_mouse_cursor", s.lShowMouseCursor},
      {"descriptions", std::move(descriptions)},
  };

  toml::table text{{"line", Utf8(s.Text)},
                   {"font", Utf8(s.TextFont.Name)},
                   {"height", s.TextFont.Height}};
  // A colour by its name, else as #RRGGBB (the stored value is 0x00BBGGRR), else as the number.
  const auto color = static_cast<std::uint32_t>(s.TextFont.Color);
  if (package::IdentifierOf(package::ColorIdentifiers(), s.TextFont.Color).empty() &&
      color <= 0xFFFFFF) {
    // Room for '#', six digits and the terminating zero; the masks below keep each part to two
    // digits.
    char rgb[8];
    // The lowest byte is printed first because it holds red: 0x00332211 becomes "#112233", undoing
    // the swap in Reader::Color.
    std::snprintf(rgb, sizeof rgb, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    text.insert_or_assign("color", std::string(rgb));
  } else {
    PutIdentifierOr(text, "color", package::ColorIdentifiers(), s.TextFont.Color);
  }
  PutIdentifierOr(text, "charset", package::CharsetIdentifiers(), s.TextFont.Charset);
  toml::array style;
  // The same four bit positions that the "style" row accepts. A style of 5 yields the entries for
  // bits 0 and 2.
  for (int bit = 0; bit < 4; ++bit) {
    if ((s.TextFont.Style & (1 << bit)) == 0) continue;
    const std::string_view name = package::IdentifierOf(package::FontStyleElements(), bit);
    if (!name.empty()) {
      style.push_back(std::string(name));
    } else {
      style.push_back(static_cast<std::int64_t>(bit));
    }
  }
  text.insert_or_assign("style", std::move(style));
  PutIdentifierOr(text, "pitch", package::FontPitchElements(), static_cast<int>(s.TextFont.Pitch));

  toml::table music{{"files", FileList(show.music, baseFolder)},
                    {"loop", s.lSoundLoop},
                    {"mute", s.lMute}};
  switch (s.SoundRandom) {
    case 0: music.insert_or_assign("order", "list"); break;
    case 2: music.insert_or_assign("order", "random"); break;
    case 3: music.insert_or_assign("order", "random-once"); break;
    // Keeps a value without a name, such as 1, as a number that the "order" row takes unchanged.
    default: music.insert_or_assign("order", static_cast<std::int64_t>(s.SoundRandom)); break;
  }

  toml::table build{{"jpeg_quality", show.jpegQuality},
                    {"store_pictures_as", show.storeAs == StoreAs::kBitmap ? "bitmap" : "jpeg"}};
  // Left out when there is no limit, because the "max_size" row refuses zeros; a missing key reads
  // back as the default of no limit.
  if (show.maxWidth > 0 && show.maxHeight > 0) {
    build.insert_or_assign("max_size",
                           std::to_string(show.maxWidth) + "x" + std::to_string(show.maxHeight));
  }

  // The order written here doesn't last, since toml::table sorts its keys; DescriptionText puts
  // the tables back in their intended order.
  toml::table root{
      {"show", std::move(showTable)},
      {"text", std::move(text)},
      {"pictures", toml::table{{"files", FileList(show.pictures, baseFolder)}}},
      {"music", std::move(music)},
      {"movies", toml::table{{"files", FileList(show.movies, baseFolder)},
                             {"quit_command_exits", s.lExitFSCommandQuit}}},
      {"exit", toml::table{{"mouse_move", s.lExitMouseMove},
                           {"mouse_click", s.lExitMouseClick},
                           {"key_press", s.lExitKeyPress}}},
      {"build", std::move(build)},
  };
  return DescriptionText(root);
}

std::string DescriptionText(const toml::table& root) {
  static constexpr std::string_view kOrder[] = {"show",   "text", "pictures", "music",
                                                "movies", "exit", "build"};
  // The views refer to the static list and to keys inside root, both of which outlive this vector.
  std::vector<std::string_view> names(std::begin(kOrder), std::end(kOrder));
  for (const auto& [name, node] : root) {
    // Names outside the fixed order are appended, so no entry of root is dropped from the text.
    if (std::find(names.begin(), names.end(), name.str()) == names.end()) names.push_back(name.str());
  }
  std::ostringstream out;
  for (std::string_view name : names) {
    const toml::node* node = root.get(name);
    // A table from the fixed order may be absent from root; it is skipped without an empty
    // heading.
    if (node == nullptr) continue;
    // Puts a blank line between tables but none before the first.
    if (out.tellp() > 0) out << '\n';
    if (const toml::table* table = node->as_table()) {
      // The heading is written by hand because streaming a nested table prints its contents
      // without its name.
      out << '[' << name << "]\n" << *table << '\n';
    } else {
      // Not a table: the tool refuses it, and says where; written as it is.
      out << toml::table{{name, *node}} << '\n';
    }
  }
  return out.str();
}

ShowDescription LoadShowDescription(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  // An empty file inserts nothing and sets the stream's fail bit, but str() still returns an empty
  // text, which parses to the defaults.
  text << in.rdbuf();
  // Relative media paths thus follow the description's folder, not the current one. For a bare
  // file name the parent is empty, and they resolve against the current folder, where the
  // description itself was found.
  return ParseShowDescription(text.str(), file.string(), file.parent_path());
}

}  // namespace lanternslide::tools
