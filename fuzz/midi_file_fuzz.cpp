// Reads arbitrary bytes as a Standard MIDI File. No exception may come out; a crash, a sanitizer
// report, or memory or time out of proportion to the input is a finding, and so is a song that
// breaks the reader's promises: messages in time order, within the song's length, within the
// limits, each a channel message.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanternslide::platform;
  const auto song = ReadMidi(std::span<const std::uint8_t>(data, size));
  if (!song) return 0;
  if (song->lengthMicroseconds < 0 || song->lengthMicroseconds > kMidiMaxLength) __builtin_trap();
  if (song->events.size() > kMidiMaxEvents || song->events.size() > size / 2) __builtin_trap();
  std::int64_t last = 0;
  for (const MidiEvent& event : song->events) {
    const std::uint32_t status = event.message & 0xFF;
    if (event.microseconds < last || event.microseconds > song->lengthMicroseconds ||
        status < 0x80 || status >= 0xF0 || (event.message >> 24) != 0 ||
        ((event.message >> 8) & 0x80) != 0 || ((event.message >> 16) & 0x80) != 0) {
      __builtin_trap();
    }
    last = event.microseconds;
  }
  return 0;
}
