/*
 * Edits a show description held as a TOML table, and reads and builds it through the tool's own
 * parser and builder. A setter makes the whole new value of one key and hands it to Apply, which
 * compares it with the present value, writes it with Put and records both in history_. done_
 * splits history_ into steps in effect and steps undone, so Undo and Redo move that mark and write
 * stored values back. Save writes the text and sets saved_ to done_, the pair that Modified
 * compares. Observers are told last, when table and history agree again.
 */
#include "show_project.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "commands.h"
#include "image_io.h"
#include "package/byte_source.h"
#include "show_builder.h"


namespace lanternslide::maker {

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file lists' entries as TOML: a bare path, or a table with the listed name.
toml::array FilesArray(const std::vector<FileEntry>& files) {
  toml::array array;
  for (const FileEntry& file : files) {
    if (file.name.empty()) {
      array.push_back(file.path);
    } else {
      // An entry { "a.jpg", "Sea" } becomes { file = "a.jpg", name = "Sea" }; Files reads both
      // forms back.
      array.push_back(toml::table{{"file", file.path}, {"name", file.name}});
    }
  }
  return array;
}

// Writes `text` to a file beside `file`, then puts it in place: the old file stays whole when
// the write fails.
void WriteWhole(const fs::path& file, const std::string& text) {
  // The temporary file is in the same folder, so the rename need not cross file systems: show.toml
  // is written as show.toml.saving first.
  fs::path temporary = file;
  temporary += ".saving";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, because a full disk may show only when the last buffered bytes are
    // flushed.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    }
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) {
    // The clean-up has its own error code, so that the message below still tells why the rename
    // failed.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error("cannot write " + file.string() + ": " + error.message());
  }
}

// Two missing values are the same, a missing and a present one differ, and two present ones are
// compared by the content of their holder tables.
bool SameValue(const Value& a, const Value& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

// The kind is put in directly, not through Apply, so a new project has nothing to undo and does
// not count as modified.
ShowProject::ShowProject(fs::path folder) : folder_(std::move(folder)) {
  document_.insert_or_assign("show", toml::table{{"kind", "photo"}});
}

ShowProject ShowProject::Open(const fs::path& file) {
  const std::string text = ReadText(file);
  // The tool's own reading first: what it refuses, with its message, the maker refuses too.
  tools::ParseShowDescription(text, file.string(), file.parent_path());
  ShowProject project(file.parent_path());
  // Parsed a second time because the project edits the TOML table, not the tool's description. It
  // replaces the table the constructor made, and with done_ and saved_ both 0 the project opens
  // unmodified.
  project.document_ = toml::parse(text, file.string());
  project.file_ = file;
  return project;
}

ShowProject ShowProject::FromFolder(const fs::path& folder) {
  std::vector<fs::path> pictures;
  std::error_code error;
  // A failed step of the walk sets error and ends the loop, and the check after it reports the
  // folder.
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    // Separate from error, so that an entry whose type cannot be read is skipped without ending
    // the walk.
    std::error_code kind;
    if (!entry->is_regular_file(kind)) continue;
    std::ifstream in(entry->path(), std::ios::binary);
    std::uint8_t head[32] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file shorter than 32 bytes fails the read but still counts what it gave; one that cannot
    // be opened counts 0. Only those bytes are looked at.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (tools::DetectImageFormat(std::span(head, got)) != tools::ImageFormat::kUnknown) {
      pictures.push_back(entry->path());
    }
  }
  if (error) throw std::runtime_error("cannot read " + folder.string() + ": " + error.message());
  // Directory order is unspecified; sorting gives the same show each time.
  std::sort(pictures.begin(), pictures.end());
  ShowProject project(folder);
  // With no pictures AddFiles would still write an empty list, as a missing key and an empty array
  // are different values.
  if (!pictures.empty()) {
    project.AddFiles(kPictures, pictures);
    // A new project: its pictures are where it starts, not a change to undo.
    project.history_.clear();
    // Goes to 0 together with history_, which Undo indexes by it.
    project.done_ = 0;
    // No step counts as saved, so Modified is true although there is nothing to undo: the list of
    // pictures is in no file yet.
    project.saved_.reset();
  }
  return project;
}

ShowProject ShowProject::FromBuiltShow(const fs::path& show, const fs::path& folder) {
  std::ostringstream out;
  std::ostringstream err;
  int status = 1;
  try {
    package::FileSource source(show);
    // Extraction can fail by an exception or by a status other than 0; both leave here as
    // std::runtime_error.
    status = tools::ExtractShow(source, folder, false, out, err);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot read " + show.string() + ": " + e.what());
  }
  if (status != 0) {
    // The tool's message, without its program name and line end.
    std::string message = err.str();
    // Only a message that starts with the program name is cut. In "lanternslide-tool: no pictures"
    // the colon is at 17, so 19 characters go and "no pictures" stays.
    if (const std::size_t colon = message.find(": "); message.rfind("lanternslide-tool", 0) == 0 &&
                                                      colon != std::string::npos) {
      message.erase(0, colon + 2);
    }
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw std::runtime_error(message);
  }
  return Open(folder / tools::kExtractedDescription);
}

std::string ShowProject::Text() const { return tools::DescriptionText(document_); }

// A missing table, a key of that name that is not a table, and a missing name all give null. The
// pointer leads into document_, so do not keep it across a change.
const toml::node* ShowProject::Get(const Key& key) const {
  const toml::table* table = document_[key.table].as_table();
  return table != nullptr ? table->get(key.name) : nullptr;
}

std::string ShowProject::GetText(const Key& key, std::string_view otherwise) const {
  const toml::node* node = Get(key);
  const auto* text = node != nullptr ? node->as_string() : nullptr;
  return text != nullptr ? text->get() : std::string(otherwise);
}

// The TOML type must match: 5.0 or "5" in the description gives `otherwise`, not 5. GetText and
// GetFlag are as strict.
std::int64_t ShowProject::GetInteger(const Key& key, std::int64_t otherwise) const {
  const toml::node* node = Get(key);
  const auto* number = node != nullptr ? node->as_integer() : nullptr;
  return number != nullptr ? number->get() : otherwise;
}

bool ShowProject::GetFlag(const Key& key, bool otherwise) const {
  const toml::node* node = Get(key);
  const auto* flag = node != nullptr ? node->as_boolean() : nullptr;
  return flag != nullptr ? flag->get() : otherwise;
}

std::vector<FileEntry> ShowProject::Files(std::string_view table) const {
  std::vector<FileEntry> files;
  const toml::node* node = Get({std::string(table), "files"});
  const toml::array* array = node != nullptr ? node->as_array() : nullptr;
  if (array == nullptr) return files;
  // Items that are neither a string nor a table are left out, so the indexes RemoveFiles and
  // MoveFiles take count positions in this result, not in the TOML array.
  for (const toml::node& item : *array) {
    if (const auto* path = item.as_string()) {
      files.push_back({path->get(), {}});
    } else if (const auto* entry = item.as_table()) {
      files.push_back({(*entry)["file"].value_or(std::string()),
                       (*entry)["name"].value_or(std::string())});
    }
  }
  return files;
}

std::vector<int> ShowProject::Effects() const {
  std::vector<int> styles;
  const toml::node* node = Get({"show", "effects"});
  const toml::array* array = node != nullptr ? node->as_array() : nullptr;
  if (array == nullptr) return styles;
  for (const toml::node& item : *array) {
    if (const auto* number = item.as_integer()) styles.push_back(static_cast<int>(number->get()));
  }
  return styles;
}

std::string ShowProject::ListedPath(const fs::path& file) const {
  std::error_code error;
  // An empty folder_ stands for the current folder.
  const fs::path base = folder_.empty() ? fs::current_path(error) : folder_;
  fs::path relative = fs::proximate(file, base, error);
  // Where no relative path can be made, the path stays as given. From /shows/a, the file
  // /shows/b/x.jpg is listed as ../b/x.jpg.
  if (error || relative.empty()) relative = file;
  return relative.generic_string();
}

// An absolute entry path replaces folder_ in the join, so it comes out unchanged.
fs::path ShowProject::PathOf(const FileEntry& entry) const { return folder_ / fs::path(entry.path); }

// Reads the text the project holds now, not the file on disk, so unsaved changes are checked too.
tools::ShowDescription ShowProject::Check() const {
  const std::string source = file_.empty() ? std::string("(new show)") : file_.string();
  return tools::ParseShowDescription(Text(), source, folder_);
}

void ShowProject::Build(const fs::path& player, const fs::path& output,
                        const Progress& progress) const {
  // A description that does not read throws here, before the build starts.
  const tools::ShowDescription show = Check();
  // With 3 pictures and 1 piece of music this is 4, and the first call of progress hears 1 of 4.
  const std::size_t all = show.pictures.size() + show.music.size() + show.movies.size();
  std::size_t done = 0;
  tools::BuildShow(show, player, output, [&](std::string_view file) {
    // Thrown from inside the build: its output file is never put in place.
    if (progress && !progress(file, ++done, all)) throw BuildCancelled();
  });
}

// ---- Changes

Value ShowProject::Current(const Key& key) const {
  const toml::node* node = Get(key);
  if (node == nullptr) return std::nullopt;
  // Holds a copy of the node, so the history keeps the old value after Put replaces it in
  // document_.
  return MakeValue(*node);
}

// Changes the table only: recording the step and telling the observers is left to Apply, Undo and
// Redo. A present value must have its "value" entry, as MakeValue gives it.
void ShowProject::Put(const Key& key, const Value& value) {
  toml::table* table = document_[key.table].as_table();
  if (value) {
    if (table == nullptr) {
      document_.insert_or_assign(key.table, toml::table{});
      table = document_[key.table].as_table();
    }
    table->insert_or_assign(key.name, *value->get("value"));
  } else if (table != nullptr) {
    table->erase(key.name);
    // Drops a table with its last key, so undoing the first music file ever added takes the
    // [music] heading away too.
    if (table->empty()) document_.erase(key.table);
  }
}

void ShowProject::Apply(std::string label, const std::vector<std::pair<Key, Value>>& changes) {
  Step step{std::move(label), {}};
  std::vector<Key> changed;
  for (const auto& [key, value] : changes) {
    // Read inside the loop, so a key named twice in one step records the first change as the
    // second one's old value.
    Value before = Current(key);
    if (SameValue(before, value)) continue;
    Put(key, value);
    step.edits.push_back({key, std::move(before), value});
    changed.push_back(key);
  }
  // Leaves the undone steps in place and tells no observer.
  if (step.edits.empty()) return;
  // A new step ends the steps that were undone; a save among them cannot come back.
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(done_), history_.end());
  // Saved at 5, undone to 3, then changed: done_ is 4 and could reach 5 again with other content,
  // which must not pass as saved. A save at 3 or earlier still holds.
  if (saved_ && *saved_ > done_) saved_.reset();
  history_.push_back(std::move(step));
  ++done_;
  Notify(changed);
}

void ShowProject::SetText(const Key& key, std::string_view text) {
  Apply("Change " + key.name, {{key, MakeValue(std::string(text))}});
}

void ShowProject::SetInteger(const Key& key, std::int64_t value) {
  Apply("Change " + key.name, {{key, MakeValue(value)}});
}

void ShowProject::SetFlag(const Key& key, bool value) {
  Apply("Change " + key.name, {{key, MakeValue(value)}});
}

void ShowProject::SetEffects(const std::vector<int>& styles) {
  toml::array array;
  for (int style : styles) array.push_back(style);
  // An empty list is stored as an empty array; it does not remove the key.
  Apply("Change effects", {{{"show", "effects"}, MakeValue(std::move(array))}});
}

void ShowProject::SetFiles(std::string_view table, const std::vector<FileEntry>& files,
                           std::string label) {
  Apply(std::move(label), {{{std::string(table), "files"}, MakeValue(FilesArray(files))}});
}

void ShowProject::AddFiles(std::string_view table, const std::vector<fs::path>& files) {
  std::vector<FileEntry> list = Files(table);
  for (const fs::path& file : files) list.push_back({ListedPath(file), {}});
  SetFiles(table, list, "Add " + std::string(table));
}

void ShowProject::RemoveFiles(std::string_view table, std::vector<std::size_t> indexes) {
  // The set makes order and repeats harmless, and all indexes refer to the list as it was before
  // the removal.
  const std::set<std::size_t> gone(indexes.begin(), indexes.end());
  std::vector<FileEntry> list;
  const std::vector<FileEntry> old = Files(table);
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (gone.count(i) == 0) list.push_back(old[i]);
  }
  SetFiles(table, list, "Remove " + std::string(table));
}

void ShowProject::MoveFiles(std::string_view table, std::vector<std::size_t> indexes,
                            std::size_t to) {
  const std::set<std::size_t> moving(indexes.begin(), indexes.end());
  const std::vector<FileEntry> old = Files(table);
  std::vector<FileEntry> staying;
  std::vector<FileEntry> moved;
  for (std::size_t i = 0; i < old.size(); ++i) {
    (moving.count(i) != 0 ? moved : staying).push_back(old[i]);
  }
  // Moving 0 and 2 of A B C D to 1 leaves B D staying and A C moved, which gives B A C D. A larger
  // `to` means the end.
  to = std::min(to, staying.size());
  staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(to), moved.begin(), moved.end());
  SetFiles(table, staying, "Move " + std::string(table));
}

std::string ShowProject::UndoLabel() const {
  return CanUndo() ? history_[done_ - 1].label : std::string();
}

std::string ShowProject::RedoLabel() const {
  return CanRedo() ? history_[done_].label : std::string();
}

void ShowProject::Undo() {
  if (!CanUndo()) return;
  const Step& step = history_[--done_];
  std::vector<Key> changed;
  // Backwards, because a step may set one key twice: for 1 to 2 and 2 to 3, the last value written
  // back must be 1.
  for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
    Put(edit->key, edit->before);
    changed.push_back(edit->key);
  }
  Notify(changed);
}

void ShowProject::Redo() {
  if (!CanRedo()) return;
  const Step& step = history_[done_++];
  std::vector<Key> changed;
  // Forwards, in the order Apply made the edits, so the last value for a key wins again.
  for (const Edit& edit : step.edits) {
    Put(edit.key, edit.after);
    changed.push_back(edit.key);
  }
  Notify(changed);
}

void ShowProject::Save(const fs::path& file) {
  // Relative paths name the same files from the new folder. The undo history keeps the paths
  // it had: they are rewritten here in its steps too, so an undo after a move names the same
  // files.
  const fs::path folder = file.parent_path();
  std::vector<Key> moved;
  std::error_code error;
  // Compared in canonical form, so another spelling of the same folder does not count as a move.
  if (fs::weakly_canonical(folder, error) != fs::weakly_canonical(folder_, error)) {
    const fs::path oldFolder = folder_;
    auto rebase = [&](toml::node& node) {
      auto* array = node.as_array();
      if (array == nullptr) return;
      for (toml::node& item : *array) {
        // A list item is a bare path or a table with the path under "file"; the listed name is not
        // touched.
        toml::node* path = item.is_table() ? item.as_table()->get("file") : &item;
        auto* text = path != nullptr ? path->as_string() : nullptr;
        if (text == nullptr || fs::path(text->get()).is_absolute()) continue;
        // Moving from /a to /a/b, the entry p/x.jpg is first /a/p/x.jpg and then ../p/x.jpg.
        const fs::path target = (oldFolder / fs::path(text->get())).lexically_normal();
        fs::path relative = fs::proximate(target, folder.empty() ? fs::current_path(error) : folder,
                                          error);
        *text = (error || relative.empty() ? target : relative).generic_string();
      }
    };
    for (std::string_view table : {kPictures, kMusic, kMovies}) {
      const Key key{std::string(table), "files"};
      if (toml::table* holder = document_[key.table].as_table()) {
        if (toml::node* files = holder->get("files")) {
          rebase(*files);
          moved.push_back(key);
        }
      }
      // Goes through undone steps as well, so a redo after the move also finds its files.
      for (Step& step : history_) {
        for (Edit& edit : step.edits) {
          if (edit.key != key) continue;
          // Each stored value is its own copy of the list, so each must be rewritten, and is
          // rewritten once.
          if (edit.before) rebase(*edit.before->get("value"));
          if (edit.after) rebase(*edit.after->get("value"));
        }
      }
    }
    folder_ = folder;
  }
  WriteWhole(file, Text());
  // Reached only when the write succeeded: a failed one leaves file_ and saved_ alone, so the
  // project does not pass as saved.
  file_ = file;
  saved_ = done_;
  if (!moved.empty()) Notify(moved);
}

// ---- Views

int ShowProject::Observe(Observer observer) {
  // Ids count up and are not given out again after Forget, so an old id cannot remove a later
  // observer.
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void ShowProject::Forget(int id) { observers_.erase(id); }

void ShowProject::Notify(const std::vector<Key>& changed) {
  // Runs in the order of registration. An observer must not Forget itself in this call, as that
  // erases the entry the loop stands on.
  for (const auto& [id, observer] : observers_) observer(changed);
}

}  // namespace lanternslide::maker
