#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "show_description.h"

namespace lanternslide::tools {

// A picture as it goes into the show: its graphic kind and image file.
struct PreparedPicture {
  bool isBitmap = false;  // "TBitmap" rather than "TJPEGImage"
  std::vector<std::uint8_t> file;
  int width = 0;
  int height = 0;
};

// Turns an input picture file into what the show stores: a JPEG as it is, turned upright when
// its EXIF orientation asks, or re-encoded when it is larger than the largest size; a PNG or BMP
// converted to JPEG, or stored as a Windows bitmap on request. Throws std::runtime_error naming
// the file when no decoder accepts it.
PreparedPicture PreparePicture(std::span<const std::uint8_t> input, const std::string& what,
                               const ShowDescription& show);

// Builds a show: a copy of `player` with the content block appended, written to `output`
// (through a temporary file beside it, renamed at the end, so a failed build leaves no output
// file). `progress` is called after each input file with its name. Throws std::runtime_error.
void BuildShow(const ShowDescription& show, const std::filesystem::path& player,
               const std::filesystem::path& output,
               const std::function<void(std::string_view)>& progress = {});

// The player the tool copies when none is given: "lanternslide" beside the running tool, else
// in the installation's libexec/lanternslide/, libexec/ or bin/ folder.
std::filesystem::path DefaultPlayerPath();

// Whether a program file already ends in a content block (its settings record reads).
bool CarriesAShow(std::span<const std::uint8_t> program);

// Writes `output` through a temporary file beside it that `write` fills and that is renamed
// at the end, with the permission bits of `modeFrom` (0755 when it cannot be read) plus owner
// read and write: a failure (an exception from `write`, a failed write) leaves no output file
// and an existing file is replaced only by a complete one. Throws std::runtime_error.
void WriteFileAtomically(const std::filesystem::path& output, const std::filesystem::path& modeFrom,
                         const std::function<void(std::ostream&)>& write);

}  // namespace lanternslide::tools
