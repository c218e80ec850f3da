/*
 * Builds whole uncompressed SWF files in memory, one byte at a time, with no shared state between
 * calls. Lengths precede contents in this format, so work goes from the inside out: action bodies
 * are gathered in a Bytes, wrapped as action records, then as tags, and Movie puts the header in
 * front and the end tag behind. Integers are little-endian, while the stage rectangle is packed as
 * a bit stream by Rect. The reporter's own script is hand-assembled bytecode for the player's
 * stack machine.
 */
#include "app/linux/flash/flash_swf.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace lanternslide::flash {

namespace {

constexpr std::uint8_t kSwfVersion = 8;
constexpr std::uint16_t kTagEnd = 0;
constexpr std::uint16_t kTagShowFrame = 1;
constexpr std::uint16_t kTagSetBackgroundColor = 9;
constexpr std::uint16_t kTagDoAction = 12;

constexpr std::uint8_t kActionPlay = 0x06;
constexpr std::uint8_t kActionStringAdd = 0x21;
constexpr std::uint8_t kActionGetProperty = 0x22;
constexpr std::uint8_t kActionGotoFrame = 0x81;
constexpr std::uint8_t kActionGetUrl = 0x83;
constexpr std::uint8_t kActionPush = 0x96;
constexpr std::uint8_t kActionGetUrl2 = 0x9A;
constexpr std::uint8_t kPushString = 0;
constexpr std::uint8_t kPushFloat = 1;
constexpr std::uint32_t kPropertyCurrentFrame = 0x40800000;  // 4.0f
constexpr std::uint32_t kPropertyTotalFrames = 0x40A00000;   // 5.0f

class Bytes {
 public:
  void U8(std::uint8_t v) { data_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v & 0xFFFF));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Text(std::string_view text) {
    data_.insert(data_.end(), text.begin(), text.end());
    U8(0);
  }
  void Append(const std::vector<std::uint8_t>& more) {
    data_.insert(data_.end(), more.begin(), more.end());
  }
  // A tag with its short or long header.
  void Tag(std::uint16_t code, const std::vector<std::uint8_t>& body) {
    // The header word is ten bits of code and six of length, where 0x3F announces a 32-bit length
    // instead. A body of exactly 63 bytes therefore takes the long form. The three-byte background
    // tag gives 9 << 6 | 3 = 0x0243, written 43 02.
    if (body.size() < 0x3F) {
      U16(static_cast<std::uint16_t>(code << 6 | body.size()));
    } else {
      U16(static_cast<std::uint16_t>(code << 6 | 0x3F));
      U32(static_cast<std::uint32_t>(body.size()));
    }
    Append(body);
  }
  // An action record with a body (codes from 0x80 on).
  void Action(std::uint8_t code, const std::vector<std::uint8_t>& body) {
    U8(code);
    U16(static_cast<std::uint16_t>(body.size()));
    Append(body);
  }
  std::vector<std::uint8_t>& Data() { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// The bits a signed field needs for `v`.
unsigned SignedBits(std::int32_t v) {
  // Two's complement range: 400 does not fit 9 bits (up to 255) but fits 10 (up to 511). The stop
  // at 31 keeps the shift defined and the width within Rect's 5-bit field.
  unsigned bits = 1;
  while (bits < 31 &&
         (v < -(std::int32_t{1} << (bits - 1)) || v >= (std::int32_t{1} << (bits - 1)))) {
    ++bits;
  }
  return bits;
}

// A RECT record: 5 bits of field width, then the four fields, padded to a whole byte.
std::vector<std::uint8_t> Rect(const StageFacts& stage) {
  const std::int32_t values[4] = {stage.xMin, stage.xMax, stage.yMin, stage.yMax};
  // One width serves all four fields, so the widest value decides it.
  unsigned bits = 1;
  for (std::int32_t v : values) bits = std::max(bits, SignedBits(v));
  std::vector<std::uint8_t> out;
  std::uint32_t pending = 0;
  unsigned pendingBits = 0;
  auto put = [&](std::uint32_t value, unsigned count) {
    // Highest bit first, unlike the integers in Bytes; a negative value keeps its sign because its
    // low `count` bits are its two's complement form.
    for (unsigned i = count; i-- > 0;) {
      pending = pending << 1 | ((value >> i) & 1u);
      if (++pendingBits == 8) {
        out.push_back(static_cast<std::uint8_t>(pending));
        pending = 0;
        pendingBits = 0;
      }
    }
  };
  put(bits, 5);
  for (std::int32_t v : values) put(static_cast<std::uint32_t>(v), bits);
  // The blank movie's 5 + 4 * 10 = 45 bits leave five pending, shifted up by three to fill the
  // sixth byte.
  if (pendingBits > 0) out.push_back(static_cast<std::uint8_t>(pending << (8 - pendingBits)));
  return out;
}

std::vector<std::uint8_t> Movie(const StageFacts& stage, std::uint16_t frameCount,
                                const std::vector<std::uint8_t>& tags) {
  Bytes body;
  body.Append(Rect(stage));
  body.U16(stage.frameRate256);
  body.U16(frameCount);
  body.Append(tags);
  body.U16(kTagEnd << 6);
  Bytes file;
  file.U8('F');
  file.U8('W');
  file.U8('S');
  file.U8(kSwfVersion);
  // The length counts the whole file, including these 8 bytes of signature, version and length, so
  // the body must be finished first.
  file.U32(static_cast<std::uint32_t>(8 + body.Data().size()));
  file.Append(body.Data());
  // Data() returns a reference, so without the move the file would be copied.
  return std::move(file.Data());
}

std::vector<std::uint8_t> Background(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

// fscommand(kFrameCommand, _level1._currentframe + "/" + _level1._totalframes)
void ReportFrame(Bytes& actions) {
  const std::string command = "FSCommand:" + std::string(kFrameCommand);
  // The command goes on the stack first and stays at the bottom until GetUrl2 takes it as the
  // address. GetProperty replaces the two values above it with the current frame.
  Bytes push;
  push.U8(kPushString);
  push.Text(command);
  push.U8(kPushString);
  push.Text("_level1");
  push.U8(kPushFloat);
  push.U32(kPropertyCurrentFrame);
  actions.Action(kActionPush, push.Data());
  actions.U8(kActionGetProperty);
  Bytes slash;
  slash.U8(kPushString);
  slash.Text("/");
  actions.Action(kActionPush, slash.Data());
  // Each StringAdd joins the top two values, lower one first: "3" and "/" become "3/", then with
  // "40" above it "3/40".
  actions.U8(kActionStringAdd);
  Bytes total;
  total.U8(kPushString);
  total.Text("_level1");
  total.U8(kPushFloat);
  total.U32(kPropertyTotalFrames);
  actions.Action(kActionPush, total.Data());
  actions.U8(kActionGetProperty);
  actions.U8(kActionStringAdd);
  // GetUrl2 pops the target, here the joined text, then the address; the FSCommand: prefix turns
  // them into arguments and command for the host.
  actions.Action(kActionGetUrl2, {0});
}

}  // namespace

std::vector<std::uint8_t> BlankSwf() {
  StageFacts stage;
  // 20 pixels of 20 twips each.
  stage.xMax = 20 * 20;
  stage.yMax = 20 * 20;
  stage.background = 0x000000;
  Bytes tags;
  tags.Tag(kTagSetBackgroundColor, Background(stage.background));
  tags.Tag(kTagShowFrame, {});
  return Movie(stage, 1, tags.Data());
}

std::vector<std::uint8_t> FrameReporterSwf(const StageFacts& stage, std::string_view movieUrl) {
  Bytes tags;
  tags.Tag(kTagSetBackgroundColor, Background(stage.background));

  // Frame 1: loadMovieNum(movieUrl, 1).
  Bytes load;
  // The address comes before the target. Naming a level as target leaves the reporter running on
  // level 0.
  Bytes urls;
  urls.Text(movieUrl);
  urls.Text("_level1");
  load.Action(kActionGetUrl, urls.Data());
  // A zero byte ends the tag's action list.
  load.U8(0);
  tags.Tag(kTagDoAction, load.Data());
  tags.Tag(kTagShowFrame, {});

  // Frame 2: report.
  Bytes report;
  ReportFrame(report);
  report.U8(0);
  tags.Tag(kTagDoAction, report.Data());
  tags.Tag(kTagShowFrame, {});

  // Frame 3: report, then gotoAndPlay(2): the reporter runs for as long as the movie plays.
  Bytes loop;
  ReportFrame(loop);
  // Going back to frame 1 would load the movie again. GotoFrame alone leaves the timeline stopped,
  // hence the Play after it.
  Bytes frame;
  frame.U16(1);  // frame 2, counted from 0
  loop.Action(kActionGotoFrame, frame.Data());
  loop.U8(kActionPlay);
  loop.U8(0);
  tags.Tag(kTagDoAction, loop.Data());
  tags.Tag(kTagShowFrame, {});

  // The count matches the three ShowFrame tags above.
  return Movie(stage, 3, tags.Data());
}

}  // namespace lanternslide::flash
