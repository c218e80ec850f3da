#pragma once

// The show maker's document: a show project, which is a show description as lanternslide-tool
// reads it (tools/show_description.h), held as its TOML table so that every key a person wrote
// stays as written until it is changed. Every change goes through Apply as one undoable step of
// small edits, each naming the key it changes, never a pointer into the table; views listen
// for the keys that changed. Knows no toolkit.

#include <toml++/toml.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "show_description.h"

namespace lanternslide::maker {

// A key of the description: its [table] and its name.
struct Key {
  std::string table;
  std::string name;
  friend auto operator<=>(const Key&, const Key&) = default;
};

// A value for a key: a TOML value, array or table; nothing removes the key.
using Value = std::optional<toml::table>;  // one entry, "value", holds the node

// One entry of a file list (pictures, music, movies) as the description holds it: the path as
// written, relative to the project's folder where it can be, and the name it is listed under
// (empty: the file's own name).
struct FileEntry {
  std::string path;
  std::string name;
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// The lists of files a show has, by their table.
inline constexpr std::string_view kPictures = "pictures";
inline constexpr std::string_view kMusic = "music";
inline constexpr std::string_view kMovies = "movies";

class ShowProject {
 public:
  // A new project: an empty photo show, its files relative to `folder` (empty: the current
  // folder).
  explicit ShowProject(std::filesystem::path folder = {});

  // Opens a description as lanternslide-tool reads it. Throws std::runtime_error with the
  // tool's own message when it does not read as a description.
  static ShowProject Open(const std::filesystem::path& file);

  // A new project of the pictures in `folder` (not its subfolders), in the order of their
  // names: every file whose first bytes are of a picture format the build reads.
  static ShowProject FromFolder(const std::filesystem::path& folder);

  // Opens a built show (a Linux show file or a .scr) as a project: its pictures, music and
  // movies are written into `folder` with the description that builds the show again
  // (lanternslide-tool extract), which the project then is. Throws std::runtime_error with the
  // tool's message when the show cannot be read or the folder already holds such files.
  static ShowProject FromBuiltShow(const std::filesystem::path& show,
                                   const std::filesystem::path& folder);

  // ---- What the project holds

  // The description's text, as Save writes it.
  std::string Text() const;
  // The value of a key; null when the description does not have it.
  const toml::node* Get(const Key& key) const;
  std::string GetText(const Key& key, std::string_view otherwise = {}) const;
  std::int64_t GetInteger(const Key& key, std::int64_t otherwise) const;
  bool GetFlag(const Key& key, bool otherwise) const;
  std::vector<FileEntry> Files(std::string_view table) const;
  // The style numbers of the show's effect list.
  std::vector<int> Effects() const;

  // The folder relative paths start from, and the file the project was opened from or last
  // saved to (empty for a new project).
  const std::filesystem::path& Folder() const { return folder_; }
  const std::filesystem::path& File() const { return file_; }
  // A file's path as a list holds it: relative to the project's folder where it can be.
  std::string ListedPath(const std::filesystem::path& file) const;
  // A listed path as a file on disk.
  std::filesystem::path PathOf(const FileEntry& entry) const;

  // The description as the tool reads it: throws std::runtime_error with the tool's message
  // when it would not build (a wrong value, a file list entry the tool refuses).
  tools::ShowDescription Check() const;

  // Builds the show into `output` with the tool's own build. `progress` hears of each input
  // file as it is done (its name, and how many of how many) and returns false to cancel. A
  // cancelled or failed build leaves no output file (an old one stays as it was) and throws:
  // BuildCancelled, or std::runtime_error with the tool's message.
  struct BuildCancelled : std::runtime_error {
    BuildCancelled() : std::runtime_error("The build was cancelled") {}
  };
  using Progress = std::function<bool(std::string_view file, std::size_t done, std::size_t all)>;
  void Build(const std::filesystem::path& player, const std::filesystem::path& output,
             const Progress& progress = {}) const;

  // ---- Changes

  // One undoable step: the keys set to their new values in order, under `label` (what the undo
  // menu names). A step that changes nothing is not kept.
  void Apply(std::string label, const std::vector<std::pair<Key, Value>>& changes);

  // The usual single changes.
  void SetText(const Key& key, std::string_view text);
  void SetInteger(const Key& key, std::int64_t value);
  void SetFlag(const Key& key, bool value);
  void SetEffects(const std::vector<int>& styles);
  void SetFiles(std::string_view table, const std::vector<FileEntry>& files, std::string label);
  // Adds files at the end of a list (by their paths on disk).
  void AddFiles(std::string_view table, const std::vector<std::filesystem::path>& files);
  // Removes the entries at `indexes` (any order; out of range ones are ignored).
  void RemoveFiles(std::string_view table, std::vector<std::size_t> indexes);
  // Moves the entries at `indexes` (kept in their order) so that the first of them lands at
  // `to`, counted in the list without them.
  void MoveFiles(std::string_view table, std::vector<std::size_t> indexes, std::size_t to);

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < history_.size(); }
  // What the next undo or redo would change; empty when there is none.
  std::string UndoLabel() const;
  std::string RedoLabel() const;
  void Undo();
  void Redo();

  // Whether the project changed since it was opened or saved.
  bool Modified() const { return done_ != saved_; }

  // Writes the description to `file`. A project that moves to another folder has its relative
  // paths rewritten against the new one, so they name the same files (outside the undo
  // history). Throws std::runtime_error naming the file when it cannot be written; the old file
  // stays whole then.
  void Save(const std::filesystem::path& file);

  // ---- Views

  // Called after every change (an applied step, an undo, a redo, a save that moved paths)
  // with the keys it changed.
  using Observer = std::function<void(const std::vector<Key>& changed)>;
  int Observe(Observer observer);
  void Forget(int id);

 private:
  struct Edit {
    Key key;
    Value before;
    Value after;
  };
  struct Step {
    std::string label;
    std::vector<Edit> edits;
  };

  Value Current(const Key& key) const;
  void Put(const Key& key, const Value& value);
  void Notify(const std::vector<Key>& changed);

  toml::table document_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::vector<Step> history_;
  std::size_t done_ = 0;                     // steps of history_ in effect
  std::optional<std::size_t> saved_ = 0;     // done_ when last saved; none: that step is gone
  std::map<int, Observer> observers_;
  int nextObserver_ = 0;
};

// A value holding one TOML node (a string, a number, an array...).
template <typename T>
Value MakeValue(T&& node) {
  toml::table holder;
  holder.insert_or_assign("value", std::forward<T>(node));
  return holder;
}

}  // namespace lanternslide::maker
