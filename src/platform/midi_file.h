#pragma once

// A Standard MIDI File read into what a player sends to a MIDI output: one time-ordered list of
// channel messages and the length of the tune. Portable: no system header.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace lanternslide::platform {

// One channel message (note on and off, controller, program change, pitch bend, ...) at its
// time from the start of the tune. `message` is packed as a MIDI output's short message takes
// it: status | data1 << 8 | data2 << 16 (data2 is 0 for the one-byte messages).
struct MidiEvent {
  std::int64_t microseconds = 0;
  std::uint32_t message = 0;
  friend bool operator==(const MidiEvent&, const MidiEvent&) = default;
};

struct MidiSong {
  // In time order; messages at the same time in the order of their tracks, then of the file.
  std::vector<MidiEvent> events;
  // Up to the last track's end (its end-of-track event, or the last event of a track cut
  // short); never less than the time of the last event.
  std::int64_t lengthMicroseconds = 0;
};

// Limits that keep a hostile file's cost in proportion: the length of a tune (what lies past it
// is dropped), the messages kept, and the size of a file read from disk.
inline constexpr std::int64_t kMidiMaxLength = 24LL * 60 * 60 * 1000 * 1000;
inline constexpr std::size_t kMidiMaxEvents = std::size_t{1} << 21;
inline constexpr std::uintmax_t kMidiMaxFileSize = std::uintmax_t{8} << 20;

// Reads a Standard MIDI File of format 0 (one track), 1 (tracks played together, one tempo map)
// or 2 (tracks played one after another, each with its own tempo), with metrical or SMPTE
// timing. Returns nothing when the bytes are no MIDI file: no "MThd" header of at least 6
// bytes, another format, or a timing of 0 ticks or of an unknown frame rate. A track cut short
// or damaged ends where it stops making sense: what was read before stands. A file with no
// tracks is a song without events.
std::optional<MidiSong> ReadMidi(std::span<const std::uint8_t> bytes);
// The same for a file; nothing when it cannot be read or is larger than kMidiMaxFileSize.
std::optional<MidiSong> ReadMidiFile(const std::filesystem::path& file);

// Whether `file` is a plain file that starts as a Standard MIDI File does ("MThd"): the players
// tell a MIDI track by its first bytes, whatever its name. Nothing but a plain file is opened
// (a pipe could keep the caller waiting for as long as it likes); the show's media files are
// plain files.
bool IsMidiFile(const std::filesystem::path& file);

}  // namespace lanternslide::platform
