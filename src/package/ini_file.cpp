#include "package/ini_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "package/number_text.h"

namespace lanternslide::package {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Blanks trimmed around names and values: every ASCII white space but the line feed, which
// ends the line. A stray carriage return before a CRLF is thus not part of a value.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The value as the file holds it, trimmed, without a matching pair of enclosing quotes.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// One line of the file as the parser sees it. `body` and `ending` together are the line's
// bytes exactly, so a file rebuilt from its lines is the file.
struct IniLine {
  enum class Kind { kOther, kSection, kEntry };
  std::string_view body;    // the line without its ending
  std::string_view ending;  // "\n", "\r\n", or empty for a last line without one
  Kind kind = Kind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // entry value, trimmed, quotes kept
};

IniLine ParseLine(std::string_view body, std::string_view ending) {
  IniLine line;
  line.body = body;
  line.ending = ending;
  const std::string_view text = Trim(body);
  if (text.empty() || text.front() == ';') return line;
  if (text.front() == '[') {
    // The name ends at the first ']'; a header without one still opens a section of the rest
    // of the line, so a damaged header cannot let keys leak into the section before it.
    const std::string_view inner = text.substr(1);
    line.kind = IniLine::Kind::kSection;
    line.name = Trim(inner.substr(0, inner.find(']')));
    return line;
  }
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = IniLine::Kind::kEntry;
  line.name = Trim(text.substr(0, equals));
  line.value = Trim(text.substr(equals + 1));
  return line;
}

// Walks the lines of a file's text (after its byte-order mark) one at a time.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  bool Next(IniLine& line) {
    if (done_) return false;
    const auto feed = rest_.find('\n');
    if (feed == std::string_view::npos) {
      done_ = true;
      if (rest_.empty()) return false;
      line = ParseLine(rest_, {});
      return true;
    }
    std::string_view body = rest_.substr(0, feed);
    std::size_t endingStart = feed;
    if (!body.empty() && body.back() == '\r') {
      body.remove_suffix(1);
      --endingStart;
    }
    line = ParseLine(body, rest_.substr(endingStart, feed + 1 - endingStart));
    rest_.remove_prefix(feed + 1);
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

[[noreturn]] void ThrowErrno(int error, const fs::path& file, const char* what) {
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + file.string());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `file` for reading, by its wide name on Windows (a narrow name would lose the letters
// outside the system's code page).
std::FILE* OpenForReading(const fs::path& file) {
#ifdef _WIN32
  return _wfopen(file.c_str(), L"rb");
#else
  return std::fopen(file.c_str(), "rb");
#endif
}

// Makes `file`, which must not exist yet, and opens it for writing: nothing that already sits
// there (a link planted by someone else included) is ever written through. Windows' C runtime
// ignores fopen's "x", so there the exclusive creation is asked for by flags.
std::FILE* CreateForWriting(const fs::path& file) {
#ifdef _WIN32
  const int descriptor = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                                _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) _close(descriptor);
  return stream;
#else
  return std::fopen(file.c_str(), "wbx");
#endif
}

enum class ReadResult { kRead, kMissing, kTooLarge, kFailed };

// Reads a whole regular file of at most kMaxIniFileSize bytes into `text`. Never reads more
// than one byte past the limit, so a file that grows while it is read cannot make it
// allocate more. On kFailed, `error` holds the errno.
ReadResult ReadSmallFile(const fs::path& file, std::string& text, int& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) return ReadResult::kMissing;
  if (!fs::is_regular_file(status)) {
    error = fs::is_directory(status) ? EISDIR : EINVAL;
    return ReadResult::kFailed;
  }
  errno = 0;
  FileHandle handle(OpenForReading(file));
  if (!handle) {
    error = errno != 0 ? errno : EIO;
    return error == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  }
  text.clear();
  char buffer[16384];
  while (true) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, handle.get());
    if (text.size() + got > kMaxIniFileSize) return ReadResult::kTooLarge;
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(handle.get())) {
    error = errno != 0 ? errno : EIO;
    return ReadResult::kFailed;
  }
  return ReadResult::kRead;
}

std::string_view WithoutBom(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

bool HasOuterBlank(std::string_view text) {
  return !text.empty() &&
         (kBlanks.find(text.front()) != kBlanks.npos || kBlanks.find(text.back()) != kBlanks.npos);
}

// Names that a reader would find again exactly as given, and a value that keeps to its line.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != section.npos || HasOuterBlank(section)) return false;
  if (key.empty() || key.find('=') != key.npos || HasOuterBlank(key)) return false;
  if (key.front() == ';' || key.front() == '[') return false;
  return true;
}

// The value as it is written: quoted when reading it back bare would change it.
std::string EncodeValue(std::string_view value) {
  const bool wouldBeUnquoted =
      value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
  if (HasOuterBlank(value) || wouldBeUnquoted) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

std::string UpdatedText(std::string_view original, std::string_view section, std::string_view key,
                        std::string_view value) {
  const bool hasBom = original.starts_with(kUtf8Bom);
  std::vector<IniLine> lines;
  LineReader reader(WithoutBom(original));
  for (IniLine line; reader.Next(line);) lines.push_back(line);

  const std::string_view newline =
      !lines.empty() && !lines.front().ending.empty() ? lines.front().ending : "\n";
  const std::string entry = std::string(key) + "=" + EncodeValue(value);

  // Locate the first section of the name, its first entry of the key, and its last line
  // that holds anything (so a new key lands before the blank lines that part sections).
  std::size_t sectionAt = lines.size();
  std::size_t keyAt = lines.size();
  std::size_t lastFilled = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine& line = lines[i];
    if (sectionAt == lines.size()) {
      if (line.kind == IniLine::Kind::kSection && base::SameTextAscii(line.name, section)) {
        sectionAt = i;
        lastFilled = i;
      }
      continue;
    }
    if (line.kind == IniLine::Kind::kSection) break;
    if (line.kind == IniLine::Kind::kEntry && base::SameTextAscii(line.name, key)) {
      keyAt = i;
      break;
    }
    if (!Trim(line.body).empty()) lastFilled = i;
  }

  std::string out;
  out.reserve(original.size() + entry.size() + section.size() + 8);
  if (hasBom) out += kUtf8Bom;
  auto appendLine = [&out](std::string_view body, std::string_view ending) {
    out += body;
    out += ending;
  };

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine& line = lines[i];
    if (i == keyAt) {
      // Keep the indentation and the key as this file spells it; replace the rest.
      const std::size_t keyStart = static_cast<std::size_t>(line.name.data() - line.body.data());
      out += line.body.substr(0, keyStart);
      out += line.name;
      out += "=";
      out += EncodeValue(value);
      out += line.ending;
      continue;
    }
    const bool insertAfter = keyAt == lines.size() && i == lastFilled;
    appendLine(line.body, insertAfter && line.ending.empty() ? newline : line.ending);
    if (insertAfter) appendLine(entry, newline);
  }

  if (sectionAt == lines.size()) {
    if (!lines.empty()) {
      if (lines.back().ending.empty()) out += newline;
      out += newline;
    }
    appendLine("[" + std::string(section) + "]", newline);
    appendLine(entry, newline);
  }
  return out;
}

// Writes `text` to a new file beside `file` and renames it over `file`.
void ReplaceFile(const fs::path& file, std::string_view text,
                 std::optional<fs::perms> permissions) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::random_device entropy;
  fs::path temp;
  FileHandle handle;
  for (int attempt = 0; attempt < 16 && !handle; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
    fs::path name(".");
    name += file.filename().native();
    name += suffix;
    name += ".tmp";
    temp = folder / name;
    errno = 0;
    handle.reset(CreateForWriting(temp));
    if (!handle && errno != EEXIST)
      ThrowErrno(errno != 0 ? errno : EIO, file, "cannot create a file beside");
  }
  if (!handle) ThrowErrno(EEXIST, file, "cannot create a file beside");

  auto fail = [&](int error, const char* what) {
    handle.reset();
    std::error_code ignored;
    fs::remove(temp, ignored);
    ThrowErrno(error, file, what);
  };
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), handle.get()) != text.size() ||
      std::fflush(handle.get()) != 0) {
    fail(errno != 0 ? errno : EIO, "cannot write");
  }
  errno = 0;
  if (std::fclose(handle.release()) != 0) fail(errno != 0 ? errno : EIO, "cannot write");
  if (permissions) {
    std::error_code ignored;
    fs::permissions(temp, *permissions, ignored);
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) fail(ec.value(), "cannot replace");
}

}  // namespace

std::optional<std::string> ReadIniString(const fs::path& file, std::string_view section,
                                         std::string_view key) {
  std::string text;
  int error = 0;
  if (ReadSmallFile(file, text, error) != ReadResult::kRead) return std::nullopt;
  LineReader reader(WithoutBom(text));
  bool inSection = false;
  for (IniLine line; reader.Next(line);) {
    if (line.kind == IniLine::Kind::kSection) {
      // Only the first section of the name is searched.
      if (inSection) return std::nullopt;
      inSection = base::SameTextAscii(line.name, section);
    } else if (inSection && line.kind == IniLine::Kind::kEntry &&
               base::SameTextAscii(line.name, key)) {
      return std::string(Unquote(line.value));
    }
  }
  return std::nullopt;
}

std::int32_t ReadIniInt(const fs::path& file, std::string_view section, std::string_view key,
                        std::int32_t defaultValue) {
  const std::optional<std::string> value = ReadIniString(file, section, key);
  if (!value) return defaultValue;
  return TryTextToInt(*value).value_or(defaultValue);
}

void WriteIniString(const fs::path& file, std::string_view section, std::string_view key,
                    std::string_view value) {
  if (!CanWrite(section, key, value)) ThrowErrno(EINVAL, file, "cannot write this entry to");

  std::error_code ec;
  const fs::file_status link = fs::symlink_status(file, ec);
  std::optional<fs::perms> permissions;
  std::string original;
  if (fs::is_symlink(link)) ThrowErrno(ELOOP, file, "refusing to replace the symbolic link");
  if (fs::exists(link)) {
    if (!fs::is_regular_file(link)) {
      ThrowErrno(fs::is_directory(link) ? EISDIR : EINVAL, file, "not a regular file:");
    }
    permissions = link.permissions();
    int error = 0;
    switch (ReadSmallFile(file, original, error)) {
      case ReadResult::kRead:
        break;
      case ReadResult::kMissing:
        original.clear();
        break;
      case ReadResult::kTooLarge:
        ThrowErrno(EFBIG, file, "too large to rewrite:");
      case ReadResult::kFailed:
        ThrowErrno(error, file, "cannot read");
    }
  } else if (ec && ec != std::errc::no_such_file_or_directory) {
    ThrowErrno(ec.value(), file, "cannot look at");
  }
  ReplaceFile(file, UpdatedText(original, section, key, value), permissions);
}

}  // namespace lanternslide::package
