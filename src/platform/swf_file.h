#pragma once

// What a player needs to know of a Flash (SWF) movie beyond what a video decoder sees: its
// frame rate and frame count, and the commands its main timeline sends to the host. Portable:
// no system header.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lanternslide::platform {

// A command the movie sends to its host (a GetURL action whose address is "FSCommand:name"),
// and the frame of the main timeline, counted from 0, whose actions send it.
struct SwfCommand {
  std::int32_t frame = 0;
  std::string command;
  std::string arguments;
  friend bool operator==(const SwfCommand&, const SwfCommand&) = default;
};

struct SwfFacts {
  std::uint8_t version = 0;
  bool compressed = false;  // "CWS": the body after the first 8 bytes is zlib-compressed
  double frameRate = 0;     // frames per second
  std::uint16_t frameCount = 0;
  std::vector<SwfCommand> commands;  // in the order of the timeline
};

// Limits that keep a hostile file's cost in proportion: the body read (after decompression),
// the commands kept, and the text of each (a longer command name is no command a host knows;
// longer arguments are cut there).
inline constexpr std::uint64_t kSwfMaxBody = 256u << 20;
inline constexpr std::size_t kSwfMaxCommands = 256;
inline constexpr std::size_t kSwfMaxCommandText = 1024;

// Reads the bytes of a SWF file through `read` (it fills up to n bytes and returns how many it
// gave, 0 at the end). Returns nothing when they are no SWF file ("FWS" or "CWS" signature, a
// whole header). A body cut short or damaged ends the reading there: what was read stands.
std::optional<SwfFacts> ReadSwf(const std::function<std::size_t(std::uint8_t*, std::size_t)>& read);
std::optional<SwfFacts> ReadSwf(std::span<const std::uint8_t> bytes);
std::optional<SwfFacts> ReadSwfFile(const std::filesystem::path& file);

}  // namespace lanternslide::platform
