#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lanternslide::tools {

// A path from UTF-8 text (a command-line argument, a description's string). The tool speaks
// UTF-8 everywhere; a path made from a plain std::string would be read in the system's narrow
// code page on Windows, where file names are UTF-16, and any name outside it would be lost.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace lanternslide::tools
