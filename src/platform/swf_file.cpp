/*
 * Reads a SWF file as a stream in three layers: SwfBody turns the source into plain body bytes,
 * SwfTagReader cuts these into tags, and ReadSwf walks the tags and gathers the facts. Bytes are
 * fetched on demand and only forward, so the fields of a tag have to be read in file order. The
 * constructor of SwfTagReader reads the header, then Next steps from tag to tag, with left_
 * telling how far away the next one starts. A failure inside a tag sets a flag that ends the walk,
 * and ReadSwf returns what it has by then.
 */
#include "platform/swf_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "base/ascii.h"

namespace lanternslide::platform {

// The body of the file after its first 8 bytes, inflated when it is compressed, and never more
// than `limit` bytes of it.
class SwfBody {
 public:
  // Holds `read` by reference, so the function must outlive this object; SwfTagReader passes its
  // own member, declared before body_ and so destroyed after it.
  SwfBody(const SwfRead& read, bool compressed, std::uint64_t limit)
      : read_(read), compressed_(compressed), left_(limit) {
    if (compressed_) inflating_ = inflateInit(&zs_) == Z_OK;
  }
  ~SwfBody() {
    if (inflating_) inflateEnd(&zs_);
  }
  SwfBody(const SwfBody&) = delete;
  SwfBody& operator=(const SwfBody&) = delete;

  // Fills `out` with exactly n bytes; false when the body ends first.
  bool Read(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      const std::size_t got = Some(out, n);
      if (got == 0) return false;
      out += got;
      n -= got;
    }
    return true;
  }
  // A compressed stream cannot be jumped over, so skipped bytes are read and dropped: 10000 go as
  // 4096, 4096 and 1808.
  bool Skip(std::uint64_t n) {
    std::array<std::uint8_t, 4096> scratch;
    while (n > 0) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, scratch.size()));
      if (!Read(scratch.data(), step)) return false;
      n -= step;
    }
    return true;
  }

 private:
  // May give fewer than n bytes, which the loop in Read makes up for; 0 means that the limit is
  // used up, the source has ended or the stream has failed.
  std::size_t Some(std::uint8_t* out, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
    if (n == 0) return 0;
    std::size_t got = 0;
    if (!compressed_) {
      got = read_(out, n);
    } else if (inflating_) {
      zs_.next_out = out;
      // At most 1 MiB a call, which fits zlib's uInt counter whatever n is.
      zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 20));
      while (zs_.avail_out > 0 && inflating_) {
        // Refilled only once zlib has used up the input; what one call leaves over stays in input_
        // for the next.
        if (zs_.avail_in == 0) {
          zs_.avail_in = static_cast<uInt>(read_(input_.data(), input_.size()));
          zs_.next_in = input_.data();
          if (zs_.avail_in == 0) break;
        }
        const int status = inflate(&zs_, Z_NO_FLUSH);
        // At the stream's end or on damaged data, the bytes inflated so far still count; later
        // calls give 0.
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) {
          got = static_cast<std::size_t>(zs_.next_out - out);
          inflateEnd(&zs_);
          inflating_ = false;
          left_ -= got;
          return got;
        }
        if (status == Z_BUF_ERROR && zs_.avail_in != 0) break;  // no progress possible
      }
      got = static_cast<std::size_t>(zs_.next_out - out);
    }
    left_ -= got;
    return got;
  }

  const SwfRead& read_;
  bool compressed_;
  std::uint64_t left_;
  z_stream zs_{};
  bool inflating_ = false;
  std::array<std::uint8_t, 16384> input_{};
};

namespace {

constexpr std::uint16_t kTagEnd = 0;
constexpr std::uint16_t kTagShowFrame = 1;
constexpr std::uint16_t kTagDoAction = 12;
constexpr std::uint16_t kTagSetBackgroundColor = 9;
constexpr std::uint16_t kTagDoInitAction = 59;
constexpr std::uint16_t kTagDefineVideoStream = 60;
constexpr std::uint16_t kTagFileAttributes = 69;
constexpr std::uint8_t kFileAttributeActionScript3 = 0x08;
constexpr std::uint8_t kActionGetUrl = 0x83;
constexpr std::string_view kCommandPrefix = "fscommand:";

// The text up to the first zero byte from `at`; `at` moves past it. Nothing when none ends it.
std::optional<std::string> CString(const std::vector<std::uint8_t>& data, std::size_t& at) {
  const auto begin = data.begin() + static_cast<std::ptrdiff_t>(at);
  const auto end = std::find(begin, data.end(), std::uint8_t{0});
  if (end == data.end()) return std::nullopt;
  std::string text(begin, end);
  at += text.size() + 1;
  return text;
}

// Keeps the host commands among the actions of the current tag; what is left of the tag, when
// its actions end early or run past it, is skipped by the walk.
void ReadActions(SwfTagReader& tag, SwfFacts& facts) {
  std::vector<std::uint8_t> data;
  std::uint8_t code = 0;
  while (tag.U8(code) && code != 0) {  // 0: the end of the actions
    // Action codes below 0x80 have no length and no data, so the next byte is already the next
    // action.
    if (code < 0x80) continue;
    std::uint16_t size = 0;
    if (!tag.U16(size) || size > tag.Left()) return;  // an action that runs past its tag
    data.resize(size);
    if (!tag.Read(data.data(), size)) return;
    if (code != kActionGetUrl) continue;
    std::size_t at = 0;
    const auto url = CString(data, at);
    const auto target = url ? CString(data, at) : std::nullopt;
    if (!url || !target || !base::StartsWithNoCaseAscii(*url, kCommandPrefix)) continue;
    const std::size_t nameLength = url->size() - kCommandPrefix.size();
    // With the address "FSCommand:quit" the command kept is "quit". A name over the limit drops
    // the whole command, while long arguments are only cut.
    if (facts.commands.size() < kSwfMaxCommands && nameLength <= kSwfMaxCommandText) {
      facts.commands.push_back(
          {tag.Frame(), url->substr(kCommandPrefix.size()), target->substr(0, kSwfMaxCommandText)});
    }
  }
}

}  // namespace

SwfRead SwfBytes(std::span<const std::uint8_t> bytes) {
  // The position lives in the function object, so a copy goes on from where the original stood. It
  // never passes the size, which keeps the subtraction from wrapping.
  return [bytes, at = std::size_t{0}](std::uint8_t* out, std::size_t n) mutable {
    const std::size_t step = std::min(n, bytes.size() - at);
    if (step > 0) std::memcpy(out, bytes.data() + at, step);
    at += step;
    return step;
  };
}

SwfTagReader::SwfTagReader(SwfRead read) : read_(std::move(read)) {
  std::array<std::uint8_t, 8> header{};
  std::size_t have = 0;
  // The source may give fewer bytes than asked for, so only 0 counts as its end.
  while (have < header.size()) {
    const std::size_t got = read_(header.data() + have, header.size() - have);
    if (got == 0) return;
    have += got;
  }
  const bool plain = std::memcmp(header.data(), "FWS", 3) == 0;
  const bool compressed = std::memcmp(header.data(), "CWS", 3) == 0;
  if (!plain && !compressed) return;
  const std::uint32_t fileLength =
      static_cast<std::uint32_t>(header[4]) | (static_cast<std::uint32_t>(header[5]) << 8) |
      (static_cast<std::uint32_t>(header[6]) << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
  // The stored length is that of the uncompressed file with these 8 bytes: 1008 means a body of
  // 1000. A length of 8 or less leaves no body, and then no header either.
  const std::uint64_t bodyLength = fileLength > 8 ? fileLength - 8 : 0;
  body_ = std::make_unique<SwfBody>(read_, compressed,
                                    std::min<std::uint64_t>(bodyLength, kSwfMaxBody));

  // The stage rectangle: 5 bits give the width of each of its four signed fields (at most 31
  // bits, so the record is at most 17 bytes).
  std::array<std::uint8_t, 17> rect{};
  std::uint8_t rest[4];  // the frame rate and count
  if (!body_->Read(rect.data(), 1)) return;
  const unsigned fieldBits = rect[0] >> 3;
  // With 15-bit fields the record has 65 bits, so 9 bytes; the first is already read and 8 follow.
  const unsigned bits = 5 + 4 * fieldBits;
  if (!body_->Read(rect.data() + 1, (bits + 7) / 8 - 1) || !body_->Read(rest, sizeof rest)) return;
  std::int32_t fields[4] = {};
  for (unsigned field = 0, at = 5; field < 4 && fieldBits > 0; ++field) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < fieldBits; ++i, ++at) {
      // Bits run from the top of each byte down, and a field may straddle bytes.
      value = value << 1 | ((rect[at / 8] >> (7 - at % 8)) & 1u);
    }
    // Sign-extended from its top bit.
    const std::uint32_t sign = 1u << (fieldBits - 1);
    // In 4 bits, 1110 is 14 and the sign bit 8: 14 ^ 8 is 6, less 8 gives -2.
    fields[field] = static_cast<std::int32_t>((value ^ sign) - sign);
  }
  SwfHeader known;
  known.xMin = fields[0];
  known.xMax = fields[1];
  known.yMin = fields[2];
  known.yMax = fields[3];
  known.version = header[3];
  known.compressed = compressed;
  // The bytes 0x80 0x0C make 3200, which is 12.5 frames per second.
  known.frameRate = (rest[0] | (rest[1] << 8)) / 256.0;  // 8.8 fixed point
  known.frameCount = static_cast<std::uint16_t>(rest[2] | (rest[3] << 8));
  // Set last, so that every early return above leaves Header() empty and Next() false.
  header_ = known;
}

// Defined here, where SwfBody is a complete type, as the unique_ptr needs to delete it.
SwfTagReader::~SwfTagReader() = default;

bool SwfTagReader::Next() {
  if (!header_ || ended_) return false;
  // Passes over what the caller left unread, so that the bytes read next are a tag's header.
  if (broken_ || !body_->Skip(left_)) {
    ended_ = true;
    return false;
  }
  if (code_ == kTagShowFrame) ++frame_;  // the tag before this one ended a frame
  std::uint8_t head[2];
  // Exactly kSwfMaxTags headers are tried; the call after them ends the walk.
  if (tags_++ == kSwfMaxTags) {
    ended_ = true;
    return false;
  }
  if (!body_->Read(head, 2)) {
    ended_ = true;
    return false;
  }
  // The upper ten bits are the code, the lower six the length: 0x0243 is code 9 with 3 bytes.
  const std::uint16_t codeAndLength = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
  code_ = codeAndLength >> 6;
  left_ = codeAndLength & 0x3F;
  // A length field of all ones says that the real length follows in four bytes.
  if (left_ == 0x3F) {
    std::uint8_t longLength[4];
    if (!body_->Read(longLength, 4)) {
      ended_ = true;
      return false;
    }
    left_ = static_cast<std::uint32_t>(longLength[0]) |
            (static_cast<std::uint32_t>(longLength[1]) << 8) |
            (static_cast<std::uint32_t>(longLength[2]) << 16) |
            (static_cast<std::uint32_t>(longLength[3]) << 24);
  }
  ended_ = code_ == kTagEnd;
  return !ended_;
}

bool SwfTagReader::Read(std::uint8_t* out, std::size_t n) {
  // A request beyond the tag's end takes nothing, so the caller can still read a smaller piece.
  if (n > left_ || broken_) return false;
  left_ -= n;
  // Once the body fails inside a tag, `out` may be partly filled and the next step ends the walk.
  if (!body_->Read(out, n)) broken_ = true;
  return !broken_;
}

bool SwfTagReader::Skip(std::uint64_t n) {
  if (n > left_ || broken_) return false;
  left_ -= n;
  if (!body_->Skip(n)) broken_ = true;
  return !broken_;
}

bool SwfTagReader::U8(std::uint8_t& value) { return Read(&value, 1); }

bool SwfTagReader::U16(std::uint16_t& value) {
  std::uint8_t b[2];
  if (!Read(b, 2)) return false;
  value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool SwfTagReader::U32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!Read(b, 4)) return false;
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

std::optional<SwfFacts> ReadSwf(const SwfRead& read) {
  SwfTagReader tags(read);
  if (!tags.Header()) return std::nullopt;
  SwfFacts facts;
  facts.version = tags.Header()->version;
  facts.compressed = tags.Header()->compressed;
  facts.frameRate = tags.Header()->frameRate;
  facts.frameCount = tags.Header()->frameCount;
  facts.xMin = tags.Header()->xMin;
  facts.xMax = tags.Header()->xMax;
  facts.yMin = tags.Header()->yMin;
  facts.yMax = tags.Header()->yMax;
  while (tags.Next()) {
    std::uint8_t rgb[3];
    if (tags.Code() == kTagFileAttributes) {
      std::uint8_t flags = 0;
      // Only the first byte of the flags is needed; Next skips the rest of the tag.
      if (tags.U8(flags)) facts.actionScript3 = (flags & kFileAttributeActionScript3) != 0;
    } else if (tags.Code() == kTagSetBackgroundColor) {
      // The first background colour that can be read stands, and later ones are ignored.
      if (!facts.background && tags.Read(rgb, sizeof rgb)) {
        facts.background = static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
      }
    } else if (tags.Code() == kTagDefineVideoStream) {
      facts.hasVideo = true;
    } else if (tags.Code() == kTagShowFrame) {
      // Frame() counts the frames before this tag, so the first ShowFrame makes it 1.
      facts.shownFrames = tags.Frame() + 1;
    } else if (tags.Code() == kTagDoAction) {
      ReadActions(tags, facts);
    } else if (tags.Code() == kTagDoInitAction && tags.Skip(2)) {  // the sprite's id first
      ReadActions(tags, facts);
    }
  }
  return facts;
}

std::optional<SwfFacts> ReadSwf(std::span<const std::uint8_t> bytes) {
  return ReadSwf(SwfBytes(bytes));
}

std::optional<SwfFacts> ReadSwfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return ReadSwf([&](std::uint8_t* out, std::size_t n) {
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    // A short last read still counts its bytes; after it the stream has failed and gives 0.
    return static_cast<std::size_t>(in.gcount());
  });
}

}  // namespace lanternslide::platform
