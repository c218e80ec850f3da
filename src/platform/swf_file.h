#pragma once

// What a player needs to know of a Flash (SWF) movie beyond what a video decoder sees: its
// frame rate and frame count, and the commands its main timeline sends to the host. Portable:
// no system header.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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
  // The stage rectangle, in twips (20 a pixel).
  std::int32_t xMin = 0;
  std::int32_t xMax = 0;
  std::int32_t yMin = 0;
  std::int32_t yMax = 0;
  // The SetBackgroundColor tag's colour (0xRRGGBB), when the movie has one.
  std::optional<std::uint32_t> background;
  // The FileAttributes tag says the movie runs ActionScript 3 (a movie without one runs 1 or 2).
  bool actionScript3 = false;
  // The movie defines a video stream (DefineVideoStream): what a video decoder can play of it.
  bool hasVideo = false;
  // The frames the main timeline shows (its ShowFrame tags), whatever the header says: some
  // encoders leave the header's count at 0.
  std::int32_t shownFrames = 0;
  std::vector<SwfCommand> commands;  // in the order of the timeline
};

// Hands out the next bytes of a file: fills up to n bytes and returns how many it gave, 0 at
// the end.
using SwfRead = std::function<std::size_t(std::uint8_t*, std::size_t)>;

// Reads `bytes`, which must outlive the function.
SwfRead SwfBytes(std::span<const std::uint8_t> bytes);

// Limits that keep a hostile file's cost in proportion: the body read (after decompression),
// the tags walked, the commands kept, and the text of each (a longer command name is no command
// a host knows; longer arguments are cut there). A body of the bound in two-byte tags would
// be 134 million steps of the walk, seconds of work from a quarter of a megabyte compressed.
// A million tags hold the 65535 frames a header can count with sixteen tags to each (a movie
// of full-frame pictures needs five), and cost a few hundredths of a second.
inline constexpr std::uint64_t kSwfMaxBody = 256u << 20;
inline constexpr std::uint64_t kSwfMaxTags = 1u << 20;
inline constexpr std::size_t kSwfMaxCommands = 256;
inline constexpr std::size_t kSwfMaxCommandText = 1024;

// The fixed part of a SWF file, before its tags.
struct SwfHeader {
  std::uint8_t version = 0;
  bool compressed = false;
  double frameRate = 0;
  std::uint16_t frameCount = 0;
  std::int32_t xMin = 0;  // the stage rectangle, in twips
  std::int32_t xMax = 0;
  std::int32_t yMin = 0;
  std::int32_t yMax = 0;
};

class SwfBody;  // the body as it is read: inflated, and bounded by kSwfMaxBody

// The tags of a SWF file's main timeline, one at a time, read as the walk goes (nothing of the
// file is kept). A tag's body is read through the reader, never past the tag's end; what the
// caller leaves of it is skipped by the next step.
class SwfTagReader {
 public:
  // Reads the header through `read`, which the reader keeps for the tags.
  explicit SwfTagReader(SwfRead read);
  ~SwfTagReader();
  SwfTagReader(const SwfTagReader&) = delete;
  SwfTagReader& operator=(const SwfTagReader&) = delete;

  // The header; nothing when the bytes are no SWF file ("FWS" or "CWS" signature, a whole
  // header), which then has no tags.
  const std::optional<SwfHeader>& Header() const { return header_; }

  // Moves to the next tag. False at the End tag, after kSwfMaxTags tags, and when the body ends
  // or is damaged: a broken body ends the walk there.
  bool Next();

  std::uint16_t Code() const { return code_; }
  // The frame of the main timeline the tag belongs to, counted from 0: the ShowFrame tags
  // before it (a ShowFrame tag belongs to the frame it ends).
  std::int32_t Frame() const { return frame_; }
  // The bytes of the tag's body not yet read.
  std::uint64_t Left() const { return left_; }

  // Fill `out` with exactly n bytes (or the next value) of the tag's body. False when the tag
  // ends first (nothing is read then) or the file does (the walk ends).
  bool Read(std::uint8_t* out, std::size_t n);
  bool Skip(std::uint64_t n);
  bool U8(std::uint8_t& value);
  bool U16(std::uint16_t& value);
  bool U32(std::uint32_t& value);

 private:
  SwfRead read_;
  std::optional<SwfHeader> header_;
  std::unique_ptr<SwfBody> body_;
  bool broken_ = false;  // the body ended or failed inside a tag
  bool ended_ = false;
  std::uint16_t code_ = 0;
  std::int32_t frame_ = 0;
  std::uint64_t left_ = 0;
  std::uint64_t tags_ = 0;  // the tags walked
};

// Reads the bytes of a SWF file through `read`. Returns nothing when they are no SWF file. A
// body cut short or damaged ends the reading there: what was read stands.
std::optional<SwfFacts> ReadSwf(const SwfRead& read);
std::optional<SwfFacts> ReadSwf(std::span<const std::uint8_t> bytes);
std::optional<SwfFacts> ReadSwfFile(const std::filesystem::path& file);

}  // namespace lanternslide::platform
