// The Standard MIDI File reader: timing (tempo changes, SMPTE), running status, tracks played
// together and one after another, and damaged and hostile files.

#include "platform/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace lanternslide::platform {

// Builds MIDI files byte by byte in memory and checks what ReadMidi makes of them, with one test
// that goes through ReadMidiFile and the disk. The builders nest: Events joins event bytes, Track
// wraps them in a chunk with a length field, and File sets the chunks behind a Header. Tables of
// such files are then compared with the expected messages, times and tune length, or expected to
// be refused. PrintTo stays outside the unnamed namespace, beside MidiEvent, so that GoogleTest
// finds it by argument lookup and prints readable events when a comparison fails.
void PrintTo(const MidiEvent& event, std::ostream* out) {
  *out << "{" << event.microseconds << " us, 0x" << std::hex << event.message << std::dec << "}";
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of `v`, most significant first, the order MIDI chunk lengths and
// header fields use: Put(out, 96, 2) adds 0x00 0x60. Higher bytes are dropped silently. `bytes`
// may be 4 at most, since a fifth would shift a 32-bit value by 32, which is undefined.
void Put(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Nothing is validated here, so the tests can ask for format 3 or a zero division. A division with
// its top bit clear counts ticks a quarter note. With the bit set, the high byte is the negated
// frame rate and the low byte the ticks a frame: 0xE728 is -25 and 40, thus 1000 ticks a second,
// which puts tick 500 at 500000 us.
Bytes Header(unsigned format, unsigned tracks, unsigned division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Put(out, format, 2);
  Put(out, tracks, 2);
  Put(out, division, 2);
  return out;
}

// A track chunk around `events`; its length field says `claimed` bytes when given.
Bytes Track(const Bytes& events, std::optional<std::uint32_t> claimed = std::nullopt) {
  Bytes out = {'M', 'T', 'r', 'k'};
  // Only the length field follows `claimed`; the events go in unchanged. A claim of 100 over 7
  // bytes of events therefore makes a track that the file's end cuts short.
  Put(out, claimed.value_or(static_cast<std::uint32_t>(events.size())), 4);
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

// `header` is taken by value and grows into the result. The number of chunks is not compared with
// the track count in the header, and some cases rely on a mismatch.
Bytes File(Bytes header, std::initializer_list<Bytes> chunks) {
  for (const Bytes& chunk : chunks) header.insert(header.end(), chunk.begin(), chunk.end());
  return header;
}

// The messages as a short-message output takes them.
constexpr std::uint32_t Message(std::uint32_t status, std::uint32_t data1,
                                std::uint32_t data2 = 0) {
  // The status fills the lowest byte and the data bytes follow above it: Message(0x90, 60, 100) is
  // 0x00643C90. One-byte messages leave the third byte zero.
  return status | (data1 << 8) | (data2 << 16);
}

// A delta of 0, then the end-of-track meta event (0xFF 0x2F) with no data. A track that should end
// later spells out its own delta instead.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Each part is by habit one event with its delta time in front, but the split is for the reader of
// the test only. The bytes join without a gap, so a part such as {0x30, 62, 100} has no status of
// its own and leans on the one before it.
Bytes Events(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Case {
  const char* name;
  Bytes file;
  std::vector<MidiEvent> events;
  // Kept apart from the last event's time because the end of the track can come later: a note off
  // at 500000 us and an end 192 ticks on give 1500000.
  std::int64_t length;
};

// Every file here is accepted, even the damaged ones: damage inside a track costs the events from
// there on, not the song. Deltas hold seven bits a byte, so 0x83 0x74 is 3 * 128 + 116 = 500
// ticks. Tempos are microseconds a quarter note in three bytes: 0x0F4240 is 1000000. In the tempo
// change case, 96 ticks at the default take 500000 us and the next 96 take 1000000, so the note
// ends at 1500000.
TEST(MidiFileTest, ReadsTheMessagesAtTheirTimes) {
  // 96 ticks a quarter note at the default tempo of 120 a minute: a tick is 5208.33 us.
  const std::vector<Case> cases = {
      {"one note at the default tempo",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, kEnd}))}),
       {{0, Message(0x90, 60, 100)}, {500000, Message(0x80, 60, 0)}},
       500000},
      {"a tempo change in the middle of the track",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100},
                                             {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
                                             {0x60, 0x80, 60, 0},
                                             kEnd}))}),
       {{0, Message(0x90, 60, 100)}, {1500000, Message(0x80, 60, 0)}},
       1500000},
      {"running status: data bytes take the last status",
       File(Header(0, 1, 96),
            {Track(Events({{0x00, 0x90, 60, 100}, {0x30, 62, 100}, {0x30, 60, 0}, kEnd}))}),
       {{0, Message(0x90, 60, 100)},
        {250000, Message(0x90, 62, 100)},
        {500000, Message(0x90, 60, 0)}},
       500000},
      {"one-byte messages, with running status",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0xC3, 5}, {0x00, 7}, {0x00, 0xD3, 64}, kEnd}))}),
       {{0, Message(0xC3, 5)}, {0, Message(0xC3, 7)}, {0, Message(0xD3, 64)}},
       0},
      {"system exclusive and other meta events are stepped over",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7},
                                             {0x00, 0xFF, 0x03, 0x04, 'n', 'a', 'm', 'e'},
                                             {0x30, 0x91, 60, 100},
                                             {0x00, 0xF7, 0x01, 0xF7},
                                             {0x30, 60, 0},  // running status still holds
                                             {0x00, 0xFF, 0x7F, 0x00},
                                             kEnd}))}),
       {{250000, Message(0x91, 60, 100)}, {500000, Message(0x91, 60, 0)}},
       500000},
      {"two tracks merged in time order, with the first track's tempo map",
       File(Header(1, 2, 96),
            {Track(Events({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                           {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},  // tick 96: 1 s a beat
                           {0x00, 0x90, 64, 100},
                           {0x60, 0x80, 64, 0},  // tick 192
                           kEnd})),
             Track(Events({{0x30, 0xC0, 5},       // tick 48
                           {0x30, 0x90, 67, 100},  // tick 96: after the first track's note
                           {0x30, 0x80, 67, 0},    // tick 144
                           kEnd}))}),
       {{250000, Message(0xC0, 5)},
        {500000, Message(0x90, 64, 100)},
        {500000, Message(0x90, 67, 100)},
        {1000000, Message(0x80, 67, 0)},
        {1500000, Message(0x80, 64, 0)}},
       1500000},
      {"format 2: one sequence after another, each with its own tempo",
       File(Header(2, 2, 96),
            {Track(Events({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, kEnd})),
             Track(Events({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
                           {0x00, 0x90, 62, 100},
                           {0x60, 0x80, 62, 0},
                           kEnd}))}),
       {{0, Message(0x90, 60, 100)},
        {500000, Message(0x80, 60, 0)},
        {500000, Message(0x90, 62, 100)},
        {1500000, Message(0x80, 62, 0)}},
       1500000},
      {"a track that ends after its last note",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100},
                                             {0x60, 0x80, 60, 0},
                                             {0x81, 0x40, 0xFF, 0x2F, 0x00}}))}),  // 192 ticks on
       {{0, Message(0x90, 60, 100)}, {500000, Message(0x80, 60, 0)}},
       1500000},
      {"SMPTE timing: 25 frames a second, 40 ticks a frame; tempos do not count",
       File(Header(0, 1, 0xE728), {Track(Events({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
                                                 {0x83, 0x74, 0x90, 60, 100},  // tick 500
                                                 kEnd}))}),
       {{500000, Message(0x90, 60, 100)}},
       500000},
      {"SMPTE timing at 29.97 frames a second, 1 tick a frame",
       File(Header(0, 1, 0xE301), {Track(Events({{0x81, 0x6E, 0x90, 60, 100}, kEnd}))}),  // 238
       {{7941266, Message(0x90, 60, 100)}},  // 238 * 1001 / 30 ms, rounded down
       7941266},
      {"a track cut short by the end of the file: the whole events stand",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60}}), 100)}),
       {{0, Message(0x90, 60, 100)}},
       0},
      {"a track whose length runs past the file, then nothing",
       File(Header(1, 2, 96), {Track(Events({{0x00, 0x90, 60, 100}, kEnd}), 1000)}),
       {{0, Message(0x90, 60, 100)}},
       0},
      {"a delta of 2^28 - 1 ticks reaches past the longest tune",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100},
                                             {0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0},
                                             kEnd}))}),
       {{0, Message(0x90, 60, 100)}},
       kMidiMaxLength},
      {"a quantity of more than four bytes ends the track",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100},
                                             {0x81, 0x81, 0x81, 0x81, 0x00, 0x80, 60, 0},
                                             kEnd}))}),
       {{0, Message(0x90, 60, 100)}},
       0},
      {"a data byte with no status before it ends the track",
       File(Header(0, 1, 96), {Track(Events({{0x00, 60, 100}, {0x00, 0x90, 60, 100}, kEnd}))}),
       {},
       0},
      {"a status byte where data belongs ends the track",
       File(Header(0, 1, 96),
            {Track(Events({{0x00, 0xB0, 7, 100}, {0x10, 0x90, 0x80, 100}, kEnd}))}),
       {{0, Message(0xB0, 7, 100)}},
       0},
      {"a tempo of zero is no tempo",
       File(Header(0, 1, 96), {Track(Events({{0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00},
                                             {0x60, 0x90, 60, 100},
                                             kEnd}))}),
       {{500000, Message(0x90, 60, 100)}},
       500000},
      {"a longer header, and a chunk of another kind before the track",
       [] {
         // The header claims 8 bytes, so the reader has to go by that length to get past 0xAB 0xCD
         // and find the next chunk.
         Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xAB, 0xCD};
         // The body looks like the start of a note on, which would show up if the chunk were read
         // as a track. The header names one track and the real one is still read, so this chunk
         // must not count as one.
         const Bytes other = {'X', 'x', 'x', 'x', 0, 0, 0, 2, 0x90, 60};
         file.insert(file.end(), other.begin(), other.end());
         const Bytes track = Track(Events({{0x60, 0x90, 60, 100}, kEnd}));
         file.insert(file.end(), track.begin(), track.end());
         return file;
       }(),
       {{500000, Message(0x90, 60, 100)}},
       500000},
      {"more tracks than the header names: the others are not read",
       File(Header(1, 1, 96), {Track(Events({{0x00, 0x90, 60, 100}, kEnd})),
                               Track(Events({{0x00, 0x90, 62, 100}, kEnd}))}),
       {{0, Message(0x90, 60, 100)}},
       0},
      {"no tracks at all", Header(1, 0, 96), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MidiSong> song = ReadMidi(c.file);
    // An ASSERT, since the next lines dereference `song`; a refused file ends the whole test here,
    // while wrong events or a wrong length let the other cases run.
    ASSERT_TRUE(song.has_value());
    // The order counts too: of two messages at the same time, the one from the earlier track comes
    // first.
    EXPECT_EQ(song->events, c.events);
    EXPECT_EQ(song->lengthMicroseconds, c.length);
  }
}

// Faults in the header refuse the file outright, unlike faults in a track. Where a track follows,
// it is a good one, so the header alone can be the reason. 0xE928 means -23 frames a second, which
// is no SMPTE rate, and 0xE700 is a valid 25 with zero ticks a frame.
TEST(MidiFileTest, WhatIsNoMidiFileIsRefused) {
  const Bytes track = Track(Events({{0x00, 0x90, 60, 100}, kEnd}));
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"no MThd", File(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, {track})},
      {"a header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0}},
      {"a header shorter than 6 bytes",
       File(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 0, 96}, {track})},
      {"a header longer than the file",
       File(Bytes{'M', 'T', 'h', 'd', 0x20, 0x61, 0x6E, 0x64, 0, 0, 0, 1, 0, 96}, {track})},
      {"format 3", File(Header(3, 1, 96), {track})},
      {"no ticks a quarter note", File(Header(0, 1, 0), {track})},
      {"SMPTE with no ticks a frame", File(Header(0, 1, 0xE700), {track})},
      {"SMPTE at 23 frames a second", File(Header(0, 1, 0xE928), {track})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadMidi(c.file).has_value());
  }
}

// Each message takes at least two bytes of the file, and no more than kMidiMaxEvents are kept.
TEST(MidiFileTest, KeepsAtMostTheLimitOfMessages) {
  // A program change sets the running status, so each later message needs just two bytes: a delta
  // of 1 and one data byte.
  Bytes events = {0x00, 0xC0, 0};
  events.reserve(2 * kMidiMaxEvents + 16);
  // With the first message this makes 11 more than the limit.
  for (std::size_t i = 0; i < kMidiMaxEvents + 10; ++i) {
    events.push_back(0x01);
    // The mask keeps the value below 0x80; a larger one would be taken for a status byte. After
    // 127 the data starts again at 0.
    events.push_back(static_cast<std::uint8_t>(i & 0x7F));
  }
  const std::optional<MidiSong> song = ReadMidi(File(Header(0, 1, 96), {Track(events)}));
  ASSERT_TRUE(song.has_value());
  ASSERT_EQ(song->events.size(), kMidiMaxEvents);
  // The tune ends with the last message kept, so the dropped ones do not lengthen it. There is no
  // end-of-track event to set a later end.
  EXPECT_EQ(song->events.back().microseconds, song->lengthMicroseconds);
  for (std::size_t i = 1; i < song->events.size(); ++i) {
    ASSERT_LE(song->events[i - 1].microseconds, song->events[i].microseconds);
  }
}

TEST(MidiFileTest, ReadsFilesUpToTheSizeLimit) {
  testing::TempDir dir;
  const Bytes file =
      File(Header(0, 1, 96), {Track(Events({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, kEnd}))});
  // Writes the tune followed by `padding` zero bytes, which lie outside the track's claimed
  // length. The stream closes as the lambda returns, so the bytes are on disk before ReadMidiFile
  // opens the path.
  const auto write = [&](const char* name, std::size_t padding) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    const std::string zeros(padding, '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return dir / name;
  };
  const std::optional<MidiSong> song = ReadMidiFile(write("tune.mid", 0));
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(song->events.size(), 2u);
  EXPECT_EQ(song->lengthMicroseconds, 500000);
  EXPECT_TRUE(ReadMidiFile(write("padded.mid", 100)).has_value()) << "what follows is ignored";
  // The tune's own 34 bytes push this file over the limit. The same tune with less padding was
  // accepted, so the size alone refuses it.
  EXPECT_FALSE(ReadMidiFile(write("huge.mid", kMidiMaxFileSize)).has_value());
  // Files that cannot be read give an empty result like bad ones; an exception would fail the
  // test.
  EXPECT_FALSE(ReadMidiFile(dir / "missing.mid").has_value());
  EXPECT_FALSE(ReadMidiFile(dir.Path()).has_value()) << "a folder";
}

}  // namespace
}  // namespace lanternslide::platform
