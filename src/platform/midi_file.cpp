#include "platform/midi_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>

namespace lanternslide::platform {

namespace {

// What a track holds for the player, at its time in ticks from the track's start.
enum class Kind : std::uint8_t {
  kMessage,  // a channel message, packed
  kTempo,    // a tempo: microseconds a quarter note
  kEnd,      // the end of the track
};

struct TrackEvent {
  std::int64_t tick = 0;
  std::uint32_t value = 0;
  Kind kind = Kind::kMessage;
};

// Ticks are sums of deltas of at most 28 bits each; they stop growing here, far past any
// length a tune may have, so that no sum overflows.
constexpr std::int64_t kMaxTick = std::int64_t{1} << 60;
constexpr std::uint32_t kDefaultTempo = 500000;  // 120 beats a minute

// The bytes of one chunk, read from the front; every read says whether the bytes were there.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.size() - at_; }
  bool Byte(std::uint8_t& out) {
    if (at_ >= bytes_.size()) return false;
    out = bytes_[at_++];
    return true;
  }
  bool Skip(std::uint64_t n) {
    if (n > Left()) return false;
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  // A variable-length quantity: 7 bits a byte, high bit set on all but the last, 4 bytes at
  // most (28 bits).
  bool Quantity(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = 0;
      if (!Byte(b)) return false;
      out = (out << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::uint32_t Big(std::span<const std::uint8_t> bytes, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
  return v;
}

// Reads one track chunk's events into `out`, the messages and tempos while `budget` lasts,
// and always its end: at its end-of-track event, or at the last whole event before the track
// stops making sense (cut short, a data byte where a status belongs, a quantity too long).
// Running status is kept across meta and system exclusive events, as lenient readers do.
void ReadTrack(std::span<const std::uint8_t> bytes, std::vector<TrackEvent>& out,
               std::size_t& budget) {
  ByteReader in(bytes);
  std::int64_t tick = 0;      // of the event being read
  std::int64_t lastTick = 0;  // of the last whole event
  std::uint8_t running = 0;
  for (;;) {
    std::uint32_t delta = 0;
    std::uint8_t first = 0;
    if (!in.Quantity(delta) || !in.Byte(first)) break;
    tick = std::min(tick + delta, kMaxTick);
    if (first == 0xFF) {
      std::uint8_t type = 0;
      std::uint32_t length = 0;
      if (!in.Byte(type) || !in.Quantity(length) || length > in.Left()) break;
      if (type == 0x2F) {
        lastTick = tick;
        break;
      }
      if (type == 0x51 && length >= 3) {
        std::uint8_t t[3] = {};
        for (std::uint8_t& b : t) in.Byte(b);
        const std::uint32_t tempo = (t[0] << 16) | (t[1] << 8) | t[2];
        length -= 3;
        // A tempo of 0 would put the rest of the tune at one instant: it is no tempo.
        if (tempo > 0) {
          if (budget == 0) break;
          --budget;
          out.push_back({tick, tempo, Kind::kTempo});
        }
      }
      in.Skip(length);
      lastTick = tick;
      continue;
    }
    if (first == 0xF0 || first == 0xF7) {
      std::uint32_t length = 0;
      if (!in.Quantity(length) || !in.Skip(length)) break;
      lastTick = tick;
      continue;
    }
    if (first > 0xF0) break;  // system common and real-time bytes belong to no file
    std::uint8_t status = first;
    std::uint8_t data1 = 0;
    if (first < 0x80) {
      if (running == 0) break;
      status = running;
      data1 = first;
    } else {
      running = status;
      if (!in.Byte(data1)) break;
    }
    std::uint8_t data2 = 0;
    const std::uint8_t type = status & 0xF0;
    const bool twoBytes = type != 0xC0 && type != 0xD0;
    if (data1 >= 0x80 || (twoBytes && (!in.Byte(data2) || data2 >= 0x80))) break;
    if (budget == 0) break;
    --budget;
    out.push_back({tick,
                   static_cast<std::uint32_t>(status) | (std::uint32_t{data1} << 8) |
                       (std::uint32_t{data2} << 16),
                   Kind::kMessage});
    lastTick = tick;
  }
  out.push_back({lastTick, 0, Kind::kEnd});
}

// How ticks become microseconds: `numerator` / `denominator` microseconds a tick, the
// numerator being the tempo for metrical timing.
struct Timing {
  bool metrical = true;
  std::uint32_t ticksPerQuarter = 0;
  std::int64_t numerator = 0;  // SMPTE only
  std::int64_t denominator = 1;
};

// `from` plus `ticks` at that rate; past kMidiMaxLength, any value beyond it.
std::int64_t Advance(std::int64_t from, std::int64_t ticks, std::int64_t numerator,
                     std::int64_t denominator) {
  constexpr std::int64_t kBeyond = kMidiMaxLength + 1;
  if (numerator != 0 && ticks > std::numeric_limits<std::int64_t>::max() / numerator) {
    return kBeyond;
  }
  const std::int64_t step = ticks * numerator / denominator;
  return step > kMidiMaxLength - from ? kBeyond : from + step;
}

// Puts `events` (ordered by tick) on the time line from `offset` on, with the tempo starting at
// its default; adds the messages to `song` and returns the time of the last end. Whatever lies
// past kMidiMaxLength is left out, and the song's length is that limit.
std::int64_t PlaceOnTimeLine(const std::vector<TrackEvent>& events, const Timing& timing,
                             std::int64_t offset, MidiSong& song) {
  std::int64_t segmentTick = 0;
  std::int64_t segmentTime = offset;
  std::int64_t numerator = timing.metrical ? kDefaultTempo : timing.numerator;
  const std::int64_t denominator = timing.metrical ? timing.ticksPerQuarter : timing.denominator;
  std::int64_t end = offset;
  for (const TrackEvent& e : events) {
    const std::int64_t time = Advance(segmentTime, e.tick - segmentTick, numerator, denominator);
    if (time > kMidiMaxLength) return kMidiMaxLength;
    switch (e.kind) {
      case Kind::kMessage:
        song.events.push_back({time, e.value});
        end = std::max(end, time);
        break;
      case Kind::kTempo:
        if (timing.metrical) {
          segmentTick = e.tick;
          segmentTime = time;
          numerator = e.value;
        }
        break;
      case Kind::kEnd:
        end = std::max(end, time);
        break;
    }
  }
  return end;
}

}  // namespace

std::optional<MidiSong> ReadMidi(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return std::nullopt;
  const std::uint32_t headerLength = Big(bytes, 4, 4);
  if (headerLength < 6 || headerLength > bytes.size() - 8) return std::nullopt;
  const std::uint32_t format = Big(bytes, 8, 2);
  const std::uint32_t tracks = Big(bytes, 10, 2);
  const std::uint32_t division = Big(bytes, 12, 2);
  if (format > 2) return std::nullopt;

  Timing timing;
  if ((division & 0x8000) != 0) {
    // SMPTE: frames a second (as a negative byte) and ticks a frame; "29" is 30 drop-frame,
    // 29.97 frames a second.
    const int frames = -static_cast<std::int8_t>(division >> 8);
    const std::int64_t ticksPerFrame = division & 0xFF;
    if (ticksPerFrame == 0) return std::nullopt;
    timing.metrical = false;
    switch (frames) {
      case 24:
      case 25:
      case 30:
        timing.numerator = 1000000;
        timing.denominator = frames * ticksPerFrame;
        break;
      case 29:
        timing.numerator = 1001000000;
        timing.denominator = 30000 * ticksPerFrame;
        break;
      default:
        return std::nullopt;
    }
  } else {
    if (division == 0) return std::nullopt;
    timing.ticksPerQuarter = division;
  }

  // The track chunks, as many as the header names (other chunks are stepped over); the last may
  // be cut short by the end of the file.
  std::vector<std::vector<TrackEvent>> read;
  std::size_t budget = kMidiMaxEvents;
  std::size_t at = 8 + std::size_t{headerLength};
  while (read.size() < tracks && bytes.size() - at >= 8) {
    const bool isTrack = std::memcmp(bytes.data() + at, "MTrk", 4) == 0;
    const std::size_t length = std::min<std::size_t>(Big(bytes, at + 4, 4), bytes.size() - at - 8);
    at += 8;
    if (isTrack) {
      read.emplace_back();
      ReadTrack(bytes.subspan(at, length), read.back(), budget);
    }
    at += length;
  }

  MidiSong song;
  if (format == 2) {
    // One sequence after another, each with its own tempo.
    std::int64_t offset = 0;
    for (const std::vector<TrackEvent>& track : read) {
      offset = PlaceOnTimeLine(track, timing, offset, song);
      if (offset >= kMidiMaxLength) break;
    }
    song.lengthMicroseconds = offset;
  } else {
    // Played together: one time line, with the tempos of every track (the tempo map usually
    // sits in the first). Each track is in tick order already; a stable sort keeps the order of
    // the tracks, and of the file, among events at the same tick.
    std::vector<TrackEvent> merged;
    std::size_t total = 0;
    for (const auto& track : read) total += track.size();
    merged.reserve(total);
    for (auto& track : read) {
      merged.insert(merged.end(), track.begin(), track.end());
      std::vector<TrackEvent>().swap(track);
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const TrackEvent& a, const TrackEvent& b) { return a.tick < b.tick; });
    song.lengthMicroseconds = PlaceOnTimeLine(merged, timing, 0, song);
  }
  return song;
}

std::optional<MidiSong> ReadMidiFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kMidiMaxFileSize) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return std::nullopt;
  }
  return ReadMidi(bytes);
}

bool IsMidiFile(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<char, 4> magic{};
  return in.read(magic.data(), magic.size()) && std::memcmp(magic.data(), "MThd", 4) == 0;
}

}  // namespace lanternslide::platform
