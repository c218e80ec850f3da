// The SWF reader: signature, frame rate and count, compressed bodies, and the host commands of
// the main timeline with their frames; damaged and hostile files.

#include "platform/swf_file.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/swf_assembly.h"

namespace lanternslide::platform {
namespace {

using testing::swf::Bytes;
using testing::swf::Put16;
using testing::swf::Put32;
using testing::swf::Tag;

// A GetURL action with its URL and target.
Bytes GetUrl(const std::string& url, const std::string& target) {
  Bytes data(url.begin(), url.end());
  data.push_back(0);
  data.insert(data.end(), target.begin(), target.end());
  data.push_back(0);
  Bytes out{0x83};
  Put16(out, static_cast<unsigned>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes DoAction(const Bytes& actions) {
  Bytes body = actions;
  body.push_back(0);  // the end of the actions
  return Tag(12, body);
}

const Bytes kShowFrame = Tag(1, {});

// A whole file: the body after the header is the stage rectangle (5-bit fields), the frame
// rate (8.8) and count, then `tags`; compressed with zlib for "CWS".
Bytes Swf(const Bytes& tags, bool compressed = false, unsigned rate88 = 0x0C80,
          unsigned frames = 5) {
  Bytes body{0x28, 0x00, 0x00, 0x00};  // fields of 5 bits: 5 + 4 x 5 bits, in 4 bytes
  Put16(body, rate88);
  Put16(body, frames);
  body.insert(body.end(), tags.begin(), tags.end());
  Bytes out{static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', 10};
  Put32(out, static_cast<std::uint32_t>(8 + body.size()));
  if (!compressed) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  uLongf size = compressBound(body.size());
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, body.data(), body.size(), 9), Z_OK);
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return out;
}

// Two frames, then a frame whose actions send "quit" (frame 2), then two more frames.
Bytes QuitTimeline() {
  Bytes tags;
  for (int i = 0; i < 2; ++i) tags.insert(tags.end(), kShowFrame.begin(), kShowFrame.end());
  const Bytes action = DoAction(GetUrl("FSCommand:quit", ""));
  tags.insert(tags.end(), action.begin(), action.end());
  for (int i = 0; i < 3; ++i) tags.insert(tags.end(), kShowFrame.begin(), kShowFrame.end());
  const Bytes end = Tag(0, {});
  tags.insert(tags.end(), end.begin(), end.end());
  return tags;
}

TEST(SwfFile, PlainAndCompressedGiveTheSameFacts) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const auto facts = ReadSwf(Swf(QuitTimeline(), compressed));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->version, 10);
    EXPECT_EQ(facts->compressed, compressed);
    EXPECT_DOUBLE_EQ(facts->frameRate, 12.5);
    EXPECT_EQ(facts->frameCount, 5);
    EXPECT_EQ(facts->commands, (std::vector<SwfCommand>{{2, "quit", ""}}));
  }
}

TEST(SwfFile, OnlyFsCommandAddressesAreCommands) {
  Bytes actions = GetUrl("http://example.org/", "_blank");
  const Bytes mixed = GetUrl("fscommand:Quit", "now");
  actions.insert(actions.end(), mixed.begin(), mixed.end());
  // An action of another kind between them is stepped over by its length.
  const Bytes push{0x96, 0x03, 0x00, 0x00, 'x', 0x00};
  actions.insert(actions.begin(), push.begin(), push.end());
  Bytes tags = DoAction(actions);
  // The long tag length form reads the same.
  const Bytes init = Tag(
      59,
      [] {
        Bytes body;
        Put16(body, 7);  // the sprite the actions belong to
        const Bytes get = GetUrl("FSCOMMAND:fullscreen", "true");
        body.insert(body.end(), get.begin(), get.end());
        body.push_back(0);
        return body;
      }(),
      true);
  tags.insert(tags.end(), kShowFrame.begin(), kShowFrame.end());
  tags.insert(tags.end(), init.begin(), init.end());
  const auto facts = ReadSwf(Swf(tags));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->commands,
            (std::vector<SwfCommand>{{0, "Quit", "now"}, {1, "fullscreen", "true"}}));
}

// What a player of vector movies needs beyond the frames: the stage (signed fields of any
// width), the background, ActionScript 3 and whether a video decoder could play it.
TEST(SwfFile, StageBackgroundScriptAndVideo) {
  namespace swf = testing::swf;
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t xMin, xMax, yMin, yMax;
    std::optional<std::uint32_t> background;
    bool actionScript3;
    bool hasVideo;
  };
  // A stage that starts left of and above the origin needs the sign of its fields.
  swf::BitWriter offStage;
  offStage.Put(12, 5);
  for (std::int32_t v : {-400, 1000, -20, 300}) offStage.PutSigned(v, 12);
  Bytes offStageBody = offStage.Take();
  Put16(offStageBody, 12 * 256);
  Put16(offStageBody, 1);
  const Bytes offStageTags = swf::Join({swf::SetBackgroundColor(0x010203),
                                        swf::SetBackgroundColor(0xFFFFFF), kShowFrame, swf::End()});
  offStageBody.insert(offStageBody.end(), offStageTags.begin(), offStageTags.end());
  Bytes offStageFile{'F', 'W', 'S', 8};
  Put32(offStageFile, static_cast<std::uint32_t>(8 + offStageBody.size()));
  offStageFile.insert(offStageFile.end(), offStageBody.begin(), offStageBody.end());

  const Case cases[] = {
      {"vector", swf::VectorMovieFile({}), 0, 6400, 0, 4800, 0x102040, false, false},
      {"vector-compressed", swf::VectorMovieFile({.compressed = true}), 0, 6400, 0, 4800, 0x102040,
       false, false},
      {"actionscript3", swf::VectorMovieFile({.actionScript3 = true}), 0, 6400, 0, 4800, 0x102040,
       true, false},
      {"video",
       swf::StageSwf(swf::Join({swf::DefineVideoStream(1, 2), kShowFrame, swf::End()}), false, 10,
                     1, 320, 240),
       0, 6400, 0, 4800, std::nullopt, false, true},
      {"first-background-and-signed-stage", offStageFile, -400, 1000, -20, 300, 0x010203, false,
       false},
      {"empty-stage", Swf(kShowFrame), 0, 0, 0, 0, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto facts = ReadSwf(c.file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->xMin, c.xMin);
    EXPECT_EQ(facts->xMax, c.xMax);
    EXPECT_EQ(facts->yMin, c.yMin);
    EXPECT_EQ(facts->yMax, c.yMax);
    EXPECT_EQ(facts->background, c.background);
    EXPECT_EQ(facts->actionScript3, c.actionScript3);
    EXPECT_EQ(facts->hasVideo, c.hasVideo);
  }
}

TEST(SwfFile, WhatIsNoSwfGivesNothing) {
  const std::vector<Bytes> cases = {
      {},
      {'F', 'W', 'S', 10, 0x20},             // a header cut short
      {'G', 'I', 'F', '8', '9', 'a', 0, 0},  // another format
      {'Z', 'W', 'S', 13, 0x20, 0, 0, 0},    // LZMA bodies are not read
      {'F', 'W', 'S', 10, 0x20, 0, 0, 0},    // no stage rectangle
  };
  for (const Bytes& bytes : cases) EXPECT_FALSE(ReadSwf(bytes)) << bytes.size() << " bytes";
}

TEST(SwfFile, DamagedBodiesKeepWhatWasRead) {
  Bytes whole = Swf(QuitTimeline());
  // Cut inside the last frames: the command before the cut stands.
  Bytes cut(whole.begin(), whole.end() - 4);
  auto facts = ReadSwf(cut);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->commands.size(), 1u);

  // An action whose length runs past its tag, and a tag whose length runs past the file.
  Bytes actions{0x83, 0xFF, 0x7F, 'F', 'S'};
  Bytes tags = Tag(12, actions);
  Bytes overlong;
  Put16(overlong, (2u << 6) | 0x3F);
  Put32(overlong, 0xFFFFFFF0u);
  tags.insert(tags.end(), overlong.begin(), overlong.end());
  facts = ReadSwf(Swf(tags));
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->commands.empty());

  // A compressed body that is no zlib stream.
  Bytes garbage{'C', 'W', 'S', 10, 0xFF, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
  EXPECT_FALSE(ReadSwf(garbage));
}

// A quarter of a megabyte compressed can hold a hundred million two-byte tags: the walk stops
// after kSwfMaxTags of them, and reads no further into the file.
TEST(SwfFile, TheWalkIsBoundedInTags) {
  Bytes tags;
  tags.reserve(4 * kSwfMaxTags);
  for (std::uint64_t i = 0; i < 2 * kSwfMaxTags; ++i) {
    tags.insert(tags.end(), kShowFrame.begin(), kShowFrame.end());
  }
  const Bytes file = Swf(tags);
  std::size_t given = 0;
  const auto facts = ReadSwf([&](std::uint8_t* out, std::size_t n) {
    n = std::min(n, file.size() - given);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(given), n, out);
    given += n;
    return n;
  });
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->shownFrames, static_cast<std::int32_t>(kSwfMaxTags));
  // What the reader asks for ahead is small beside the half of the file it leaves.
  EXPECT_LT(given, file.size() / 2 + (1u << 20));
}

TEST(SwfFile, CommandsAreKeptUpToTheLimit) {
  Bytes tags;
  const Bytes action = DoAction(GetUrl("FSCommand:step", ""));
  for (std::size_t i = 0; i < kSwfMaxCommands + 10; ++i) {
    tags.insert(tags.end(), action.begin(), action.end());
    tags.insert(tags.end(), kShowFrame.begin(), kShowFrame.end());
  }
  const auto facts = ReadSwf(Swf(tags, true));
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->commands.size(), kSwfMaxCommands);
  EXPECT_EQ(facts->commands.back().frame, static_cast<std::int32_t>(kSwfMaxCommands - 1));
}

// 64 KB of text per action, 256 times over, would be 16 MB kept from a file a thousandth of
// that size compressed: a command's text is bounded.
TEST(SwfFile, CommandTextIsBounded) {
  const std::string huge(60000, 'x');
  struct Case {
    const char* name;
    std::string url, target;
    std::size_t commands, argumentsLength;
  };
  const std::vector<Case> cases = {
      {"long arguments are cut", "FSCommand:quit", huge, 1, kSwfMaxCommandText},
      {"a long name is no command", "FSCommand:" + huge, "", 0, 0},
      {"the longest name still counts", "FSCommand:" + std::string(kSwfMaxCommandText, 'q'), "x", 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes tags = DoAction(GetUrl(c.url, c.target));
    tags.insert(tags.end(), kShowFrame.begin(), kShowFrame.end());
    const auto facts = ReadSwf(Swf(tags, true));
    ASSERT_TRUE(facts);
    ASSERT_EQ(facts->commands.size(), c.commands);
    if (c.commands > 0) {
      EXPECT_EQ(facts->commands[0].arguments.size(), c.argumentsLength);
      EXPECT_EQ(facts->commands[0].frame, 0);
    }
  }
}

}  // namespace
}  // namespace lanternslide::platform
