#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "package/settings.h"

namespace lanternslide::tools {

// How pictures that are not JPEG files (PNG, BMP) are stored in the show.
enum class StoreAs { kJpeg, kBitmap };

// One input file of a show and the name it is listed under.
struct InputFile {
  std::filesystem::path path;  // resolved against the description's folder
  std::string listedName;      // code-page text; the file's own name unless given
};

// A show description: every setting of the settings record, the picture list, the music and
// movie files, and how pictures are prepared. Read from a TOML file (see the README).
struct ShowDescription {
  package::TSSFileLocations settings;  // every setting but the lists the builder lays out
  std::vector<InputFile> pictures;
  std::vector<InputFile> music;
  std::vector<InputFile> movies;
  StoreAs storeAs = StoreAs::kJpeg;
  int jpegQuality = 90;
  int maxWidth = 0;  // 0: no largest size
  int maxHeight = 0;
  std::vector<std::string> warnings;  // e.g. characters the code page lacks
};

// Parses a description. Relative file paths are resolved against `baseFolder`. Throws
// std::runtime_error with "<source>:<line>:<column>: <problem>" for bad syntax, unknown keys,
// values of the wrong type or out of range.
ShowDescription ParseShowDescription(std::string_view toml, const std::string& sourceName,
                                     const std::filesystem::path& baseFolder);

// Reads and parses a description file.
ShowDescription LoadShowDescription(const std::filesystem::path& file);

// A description's TOML as text, its tables in the order the README describes them ([show],
// [text], [pictures], [music], [movies], [exit], [build]), any other after them.
std::string DescriptionText(const toml::table& root);

// Writes a description that reads back as `show`: every setting (the font by its height in
// pixels, identifiers where a value has one), the file lists with paths relative to
// `baseFolder` and the listed names where they differ from the files' own, and how pictures
// are prepared.
std::string DescribeShow(const ShowDescription& show, const std::filesystem::path& baseFolder);

}  // namespace lanternslide::tools
