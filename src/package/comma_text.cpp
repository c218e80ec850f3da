/*
 * Turns a list of strings into one line of comma text and back, quoting an entry where its
 * characters would otherwise be taken for separators or quotes.
 */
#include "package/comma_text.h"

namespace lanternslide::package {

namespace {

bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> ParseCommaText(std::string_view text) {
  // A zero character ends the text, as it ends a string in the form library.
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) {
    text = text.substr(0, zero);
  }
  std::vector<std::string> entries;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::string entry;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            entry += '"';
            i += 2;
            continue;
          }
          // Text right after a closing quote starts a new entry, even without a separator: "a"b
          // gives a and b.
          ++i;
          break;
        }
        entry += text[i++];
      }
    } else {
      while (i < text.size() && !IsBlank(text[i]) && text[i] != ',') entry += text[i++];
    }
    entries.push_back(std::move(entry));
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      // The loop ends with the text, so the empty entry after a final comma is added here. "a,"
      // gives two entries, but "a, " gives one, because its comma is not the last character.
      if (i + 1 == text.size()) entries.emplace_back();
      ++i;
      skipBlanks();
    }
  }
  return entries;
}

std::string MakeCommaText(std::span<const std::string> entries) {
  // Without this case the result would be empty text, which parses back to no entries at all.
  if (entries.size() == 1 && entries[0].empty()) return "\"\"";
  std::string out;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (n > 0) out += ',';
    const std::string& e = entries[n];
    bool quote = false;
    for (char c : e) quote = quote || IsBlank(c) || c == '"' || c == ',';
    if (!quote) {
      out += e;
      continue;
    }
    out += '"';
    for (char c : e) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace lanternslide::package
