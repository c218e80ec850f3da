#include "platform/swf_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "base/ascii.h"

namespace lanternslide::platform {

namespace {

using ReadFn = std::function<std::size_t(std::uint8_t*, std::size_t)>;

constexpr std::uint16_t kTagEnd = 0;
constexpr std::uint16_t kTagShowFrame = 1;
constexpr std::uint16_t kTagDoAction = 12;
constexpr std::uint16_t kTagDoInitAction = 59;
constexpr std::uint8_t kActionGetUrl = 0x83;
constexpr std::string_view kCommandPrefix = "fscommand:";

// The body of the file after its first 8 bytes, inflated when it is compressed, and never more
// than `limit` bytes of it.
class Body {
 public:
  Body(const ReadFn& read, bool compressed, std::uint64_t limit)
      : read_(read), compressed_(compressed), left_(limit) {
    if (compressed_) inflating_ = inflateInit(&zs_) == Z_OK;
  }
  ~Body() {
    if (inflating_) inflateEnd(&zs_);
  }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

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
  bool Skip(std::uint64_t n) {
    std::array<std::uint8_t, 4096> scratch;
    while (n > 0) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, scratch.size()));
      if (!Read(scratch.data(), step)) return false;
      n -= step;
    }
    return true;
  }
  bool U8(std::uint8_t& v) { return Read(&v, 1); }
  bool U16(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Read(b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }

 private:
  std::size_t Some(std::uint8_t* out, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
    if (n == 0) return 0;
    std::size_t got = 0;
    if (!compressed_) {
      got = read_(out, n);
    } else if (inflating_) {
      zs_.next_out = out;
      zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 20));
      while (zs_.avail_out > 0 && inflating_) {
        if (zs_.avail_in == 0) {
          zs_.avail_in = static_cast<uInt>(read_(input_.data(), input_.size()));
          zs_.next_in = input_.data();
          if (zs_.avail_in == 0) break;
        }
        const int status = inflate(&zs_, Z_NO_FLUSH);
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

  const ReadFn& read_;
  bool compressed_;
  std::uint64_t left_;
  z_stream zs_{};
  bool inflating_ = false;
  std::array<std::uint8_t, 16384> input_{};
};

// The text up to the first zero byte from `at`; `at` moves past it. Nothing when none ends it.
std::optional<std::string> CString(const std::vector<std::uint8_t>& data, std::size_t& at) {
  const auto begin = data.begin() + static_cast<std::ptrdiff_t>(at);
  const auto end = std::find(begin, data.end(), std::uint8_t{0});
  if (end == data.end()) return std::nullopt;
  std::string text(begin, end);
  at += text.size() + 1;
  return text;
}

// Reads the actions of one tag of `length` bytes and keeps the host commands among them.
// Returns false when the body ended.
bool ReadActions(Body& body, std::uint64_t length, std::int32_t frame, SwfFacts& facts) {
  std::vector<std::uint8_t> data;
  while (length > 0) {
    std::uint8_t code = 0;
    if (!body.U8(code)) return false;
    --length;
    if (code == 0) break;  // the end of the actions
    if (code < 0x80) continue;
    std::uint16_t size = 0;
    if (length < 2 || !body.U16(size)) return length < 2 ? body.Skip(length) : false;
    length -= 2;
    if (size > length) return body.Skip(length);  // an action that runs past its tag
    data.resize(size);
    if (!body.Read(data.data(), size)) return false;
    length -= size;
    if (code != kActionGetUrl) continue;
    std::size_t at = 0;
    const auto url = CString(data, at);
    const auto target = url ? CString(data, at) : std::nullopt;
    if (!url || !target || !base::StartsWithNoCaseAscii(*url, kCommandPrefix)) continue;
    const std::size_t nameLength = url->size() - kCommandPrefix.size();
    if (facts.commands.size() < kSwfMaxCommands && nameLength <= kSwfMaxCommandText) {
      facts.commands.push_back(
          {frame, url->substr(kCommandPrefix.size()), target->substr(0, kSwfMaxCommandText)});
    }
  }
  return body.Skip(length);
}

}  // namespace

std::optional<SwfFacts> ReadSwf(const ReadFn& read) {
  std::array<std::uint8_t, 8> header{};
  std::size_t have = 0;
  while (have < header.size()) {
    const std::size_t got = read(header.data() + have, header.size() - have);
    if (got == 0) return std::nullopt;
    have += got;
  }
  const bool plain = std::memcmp(header.data(), "FWS", 3) == 0;
  const bool compressed = std::memcmp(header.data(), "CWS", 3) == 0;
  if (!plain && !compressed) return std::nullopt;
  SwfFacts facts;
  facts.version = header[3];
  facts.compressed = compressed;
  const std::uint32_t fileLength =
      static_cast<std::uint32_t>(header[4]) | (static_cast<std::uint32_t>(header[5]) << 8) |
      (static_cast<std::uint32_t>(header[6]) << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
  const std::uint64_t bodyLength = fileLength > 8 ? fileLength - 8 : 0;
  Body body(read, compressed, std::min<std::uint64_t>(bodyLength, kSwfMaxBody));

  // The stage rectangle: 5 bits give the width of each of its four fields.
  std::uint8_t first = 0;
  if (!body.U8(first)) return std::nullopt;
  const unsigned bits = 5 + 4 * (first >> 3);
  if (!body.Skip((bits + 7) / 8 - 1)) return std::nullopt;
  std::uint16_t rate = 0;
  if (!body.U16(rate) || !body.U16(facts.frameCount)) return std::nullopt;
  facts.frameRate = rate / 256.0;  // 8.8 fixed point

  std::int32_t frame = 0;
  for (;;) {
    std::uint16_t codeAndLength = 0;
    if (!body.U16(codeAndLength)) break;
    const std::uint16_t code = codeAndLength >> 6;
    std::uint64_t length = codeAndLength & 0x3F;
    if (length == 0x3F) {
      std::uint32_t longLength = 0;
      if (!body.U32(longLength)) break;
      length = longLength;
    }
    if (code == kTagEnd) break;
    bool more = true;
    if (code == kTagShowFrame) {
      ++frame;
      more = body.Skip(length);
    } else if (code == kTagDoAction) {
      more = ReadActions(body, length, frame, facts);
    } else if (code == kTagDoInitAction && length >= 2) {
      more = body.Skip(2) && ReadActions(body, length - 2, frame, facts);
    } else {
      more = body.Skip(length);
    }
    if (!more) break;
  }
  return facts;
}

std::optional<SwfFacts> ReadSwf(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  return ReadSwf([&](std::uint8_t* out, std::size_t n) {
    const std::size_t step = std::min(n, bytes.size() - at);
    if (step > 0) std::memcpy(out, bytes.data() + at, step);
    at += step;
    return step;
  });
}

std::optional<SwfFacts> ReadSwfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return ReadSwf([&](std::uint8_t* out, std::size_t n) {
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount());
  });
}

}  // namespace lanternslide::platform
