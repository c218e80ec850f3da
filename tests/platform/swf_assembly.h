#pragma once

// Small SWF movies assembled tag by tag for the tests of the readers and players of pictures
// in SWF movies: the tags that movies of full-frame bitmaps are made of, as encoders write
// them, and a whole file around them, plain or compressed. Also used by the fuzz seed writer:
// it needs no test framework.

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace lanternslide::testing::swf {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// One tag; the long length form when asked or when the body needs it.
inline Bytes Tag(unsigned code, const Bytes& body, bool longForm = false) {
  Bytes out;
  if (longForm || body.size() >= 0x3F) {
    Put16(out, (code << 6) | 0x3F);
    Put32(out, static_cast<std::uint32_t>(body.size()));
  } else {
    Put16(out, (code << 6) | static_cast<unsigned>(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes ShowFrame() { return Tag(1, {}); }
inline Bytes End() { return Tag(0, {}); }

// A bitmap tag: its character id, then its data (`code` 6 DefineBits, 21 DefineBitsJPEG2).
inline Bytes DefineBits(unsigned code, std::uint16_t id, const Bytes& data) {
  Bytes body;
  Put16(body, id);
  body.insert(body.end(), data.begin(), data.end());
  return Tag(code, body);
}

// A DefineShape filled with `bitmap`, as movie encoders write it: the bounds (a rectangle of
// 0-bit fields), a clipped bitmap fill with a scaling matrix, no line styles, and a shape
// record that ends at once. `gradientFirst` puts a linear gradient fill before the bitmap's.
inline Bytes BitmapShape(std::uint16_t shape, std::uint16_t bitmap, bool gradientFirst = false) {
  Bytes body;
  Put16(body, shape);
  body.push_back(0x00);                   // bounds
  body.push_back(gradientFirst ? 2 : 1);  // fill styles
  if (gradientFirst) {
    // A matrix with a scale and a translation of 3-bit fields, then two stops of RGB.
    body.insert(body.end(), {0x10, 0x8D, 0x20, 0xC9, 0x02, 0, 255, 0, 0, 255, 0, 0, 255});
  }
  body.push_back(0x41);
  Put16(body, bitmap);
  body.insert(body.end(), {0x89, 0x40});        // a matrix with a scale of 2-bit fields
  body.insert(body.end(), {0x00, 0x10, 0x00});  // no line styles, index bits, the end
  return Tag(2, body);
}

// A DefineShape filled with a solid colour only: a vector drawing.
inline Bytes SolidShape(std::uint16_t shape) {
  Bytes body;
  Put16(body, shape);
  body.insert(body.end(), {0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00});
  return Tag(2, body);
}

inline Bytes PlaceObject(std::uint16_t character, std::uint16_t depth) {
  Bytes body;
  Put16(body, character);
  Put16(body, depth);
  return Tag(4, body);
}

// PlaceObject2 with a character: a new one at `depth`, or (`replace`) in place of what is there.
inline Bytes PlaceObject2(std::uint16_t character, std::uint16_t depth, bool replace = false) {
  Bytes body{static_cast<std::uint8_t>(0x02 | (replace ? 0x01 : 0x00))};
  Put16(body, depth);
  Put16(body, character);
  return Tag(26, body);
}

inline Bytes RemoveObject(std::uint16_t character, std::uint16_t depth) {
  Bytes body;
  Put16(body, character);
  Put16(body, depth);
  return Tag(5, body);
}

inline Bytes RemoveObject2(std::uint16_t depth) {
  Bytes body;
  Put16(body, depth);
  return Tag(28, body);
}

inline Bytes FreeCharacter(std::uint16_t id) {
  Bytes body;
  Put16(body, id);
  return Tag(3, body);
}

// A DoAction tag whose one action is a GetURL of "FSCommand:<command>".
inline Bytes FsCommand(const std::string& command) {
  const std::string url = "FSCommand:" + command;
  Bytes action{0x83};
  Put16(action, static_cast<unsigned>(url.size() + 2));
  action.insert(action.end(), url.begin(), url.end());
  action.push_back(0);
  action.push_back(0);  // the target: empty
  action.push_back(0);  // the end of the actions
  return Tag(12, action);
}

// A whole file: the stage rectangle (5-bit fields, all 0), the frame rate (8.8 fixed point)
// and count, then `tags`; compressed with zlib for "CWS".
inline Bytes Swf(const Bytes& tags, bool compressed, double rate, unsigned frames) {
  Bytes body{0x00};
  Put16(body, static_cast<unsigned>(rate * 256));
  Put16(body, frames);
  body.insert(body.end(), tags.begin(), tags.end());
  Bytes out{static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', 8};
  Put32(out, static_cast<std::uint32_t>(8 + body.size()));
  if (!compressed) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  Bytes packed(size);
  if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 9) != Z_OK) {
    throw std::runtime_error("cannot compress the movie");
  }
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return out;
}

// The empty JPEG stream movie encoders write before each picture's real one.
inline const Bytes kEmptyJpeg = {0xFF, 0xD8, 0xFF, 0xD9};

// A movie of full-frame pictures as a video encoder writes it: the shape filled with bitmap 1
// once, then for each frame the bitmap defined anew (after the last one was removed and freed)
// and the shape placed, each picture's data behind an empty JPEG stream. `extra(frame)` adds
// tags (an FSCommand) at the start of a frame.
template <typename Extra>
Bytes PictureMovie(const std::vector<Bytes>& pictures, Extra extra) {
  constexpr std::uint16_t kShape = 2;
  constexpr std::uint16_t kBitmap = 1;
  Bytes tags = BitmapShape(kShape, kBitmap);
  for (std::size_t frame = 0; frame < pictures.size(); ++frame) {
    const Bytes more = extra(frame);
    tags.insert(tags.end(), more.begin(), more.end());
    if (frame > 0) {
      tags = Join({tags, RemoveObject(kShape, 1), FreeCharacter(kBitmap)});
    }
    tags = Join({tags, DefineBits(21, kBitmap, Join({kEmptyJpeg, pictures[frame]})),
                 PlaceObject(kShape, 1), ShowFrame()});
  }
  return Join({tags, End()});
}
inline Bytes PictureMovie(const std::vector<Bytes>& pictures) {
  return PictureMovie(pictures, [](std::size_t) { return Bytes{}; });
}

// A movie whose pictures are small but share large JPEG tables (DefineBits with JPEGTables), as
// a hostile file makes them to multiply what a few bytes cost: the tables are one comment
// segment of `tablesPayload` bytes, and each of `frames` frames defines bitmap 1 anew with an
// empty scan and shows it. Each picture, made whole, is `tablesPayload + 12` bytes.
inline Bytes SharedTablesMovie(std::size_t tablesPayload, unsigned frames) {
  Bytes tables{0xFF, 0xFE, static_cast<std::uint8_t>((tablesPayload + 2) >> 8),
               static_cast<std::uint8_t>((tablesPayload + 2) & 0xFF)};
  tables.resize(tables.size() + tablesPayload, 'x');
  Bytes tags = Join({Tag(8, tables), BitmapShape(2, 1), PlaceObject(2, 1)});
  for (unsigned frame = 0; frame < frames; ++frame) {
    tags = Join({tags, DefineBits(6, 1, {0xFF, 0xDA, 0x00, 0x02}), ShowFrame()});
  }
  return Swf(Join({tags, End()}), false, 12, frames);
}

// ---- Vector movies: a stage of its own size, shapes drawn with edges, objects moved

// Writes fields of any bit width, most significant bit first, as SWF's bit-packed records are.
class BitWriter {
 public:
  void Put(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      pending_ = static_cast<std::uint8_t>(pending_ << 1 | ((value >> i) & 1u));
      if (++count_ == 8) Flush();
    }
  }
  void PutSigned(std::int32_t value, unsigned bits) {
    Put(static_cast<std::uint32_t>(value), bits);
  }
  // Pads to a whole byte and hands out the bytes.
  Bytes Take() {
    if (count_ > 0) {
      pending_ = static_cast<std::uint8_t>(pending_ << (8 - count_));
      Flush();
    }
    return std::move(out_);
  }

 private:
  void Flush() {
    out_.push_back(pending_);
    pending_ = 0;
    count_ = 0;
  }
  Bytes out_;
  std::uint8_t pending_ = 0;
  unsigned count_ = 0;
};

// A RECT of 16-bit fields (twips: 20 a pixel).
inline void PutRect(BitWriter& bits, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin,
                    std::int32_t yMax) {
  bits.Put(16, 5);
  for (std::int32_t v : {xMin, xMax, yMin, yMax}) bits.PutSigned(v, 16);
}

inline Bytes SetBackgroundColor(std::uint32_t rgb) {
  return Tag(9, {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb)});
}

// FileAttributes: whether the movie runs ActionScript 3.
inline Bytes FileAttributes(bool actionScript3) {
  Bytes body{static_cast<std::uint8_t>(actionScript3 ? 0x08 : 0x00), 0, 0, 0};
  return Tag(69, body);
}

// DefineVideoStream: a video stream of `frames` frames (Sorenson H.263, codec 2).
inline Bytes DefineVideoStream(std::uint16_t id, unsigned frames) {
  Bytes body;
  Put16(body, id);
  Put16(body, frames);
  Put16(body, 320);
  Put16(body, 240);
  body.push_back(0);
  body.push_back(2);
  return Tag(60, body);
}

// A DefineShape of a rectangle `width` by `height` twips from its origin, filled with `rgb`:
// a solid fill, no line, and four straight edges.
inline Bytes RectangleShape(std::uint16_t id, std::int32_t width, std::int32_t height,
                            std::uint32_t rgb) {
  Bytes body;
  Put16(body, id);
  BitWriter bounds;
  PutRect(bounds, 0, width, 0, height);
  const Bytes rect = bounds.Take();
  body.insert(body.end(), rect.begin(), rect.end());
  body.insert(body.end(), {1, 0x00, static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)});
  body.push_back(0);     // no line styles
  body.push_back(0x10);  // one bit for fill style indexes, none for line styles
  BitWriter records;
  // A style change: move to the origin, fill style 1 on the edges' right.
  records.Put(0, 1);
  records.Put(0b00101, 5);  // no new styles, no line style, fill 1, no fill 0, move
  records.Put(1, 5);
  records.PutSigned(0, 1);
  records.PutSigned(0, 1);
  records.Put(1, 1);
  auto edge = [&records](bool vertical, std::int32_t delta) {
    records.Put(0b11, 2);  // an edge, straight
    records.Put(16 - 2, 4);
    records.Put(0, 1);  // not a general line
    records.Put(vertical ? 1 : 0, 1);
    records.PutSigned(delta, 16);
  };
  edge(false, width);
  edge(true, height);
  edge(false, -width);
  edge(true, -height);
  records.Put(0, 6);  // the end of the shape
  const Bytes shape = records.Take();
  body.insert(body.end(), shape.begin(), shape.end());
  return Tag(2, body);
}

// PlaceObject2 that puts `character` (0: the one already there) at `depth`, moved to (x, y)
// twips.
inline Bytes PlaceAt(std::uint16_t character, std::uint16_t depth, std::int32_t x, std::int32_t y) {
  Bytes body{static_cast<std::uint8_t>(0x04 | (character != 0 ? 0x02 : 0x01))};
  Put16(body, depth);
  if (character != 0) Put16(body, character);
  BitWriter matrix;
  matrix.Put(0, 1);  // no scale
  matrix.Put(0, 1);  // no rotation
  matrix.Put(20, 5);
  matrix.PutSigned(x, 20);
  matrix.PutSigned(y, 20);
  const Bytes m = matrix.Take();
  body.insert(body.end(), m.begin(), m.end());
  return Tag(26, body);
}

// A whole file with a stage of `width` by `height` pixels and SWF version `version`.
inline Bytes StageSwf(const Bytes& tags, bool compressed, double rate, unsigned frames,
                      std::int32_t width, std::int32_t height, std::uint8_t version = 8) {
  BitWriter stage;
  PutRect(stage, 0, width * 20, 0, height * 20);
  Bytes body = stage.Take();
  Put16(body, static_cast<unsigned>(rate * 256));
  Put16(body, frames);
  body.insert(body.end(), tags.begin(), tags.end());
  Bytes out{static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', version};
  Put32(out, static_cast<std::uint32_t>(8 + body.size()));
  if (!compressed) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  Bytes packed(size);
  if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 9) != Z_OK) {
    throw std::runtime_error("cannot compress the movie");
  }
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return out;
}

// A DoAction tag whose actions try to run `script` in the web page that plays the movie, both
// ways ActionScript 1/2 has: getURL("javascript:" + script), and
// flash.external.ExternalInterface.call("(function () {" + script + "})"), whose name a host
// page evaluates.
inline Bytes PageScript(const std::string& script) {
  Bytes actions;
  auto text = [](Bytes& out, const std::string& value) {
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
  };
  auto action = [&actions](std::uint8_t code, const Bytes& body) {
    actions.push_back(code);
    Put16(actions, static_cast<unsigned>(body.size()));
    actions.insert(actions.end(), body.begin(), body.end());
  };
  auto push = [&](const std::string& value) {
    Bytes body{0};  // a string
    text(body, value);
    action(0x96, body);
  };
  Bytes url;
  text(url, "javascript:" + script + ";void 0");
  text(url, "");
  action(0x83, url);  // GetURL
  push("(function () {" + script + "})");
  Bytes count{7};  // an integer: the call's one argument
  Put32(count, 1);
  action(0x96, count);
  push("flash");
  actions.push_back(0x1C);  // GetVariable
  push("external");
  actions.push_back(0x4E);  // GetMember
  push("ExternalInterface");
  actions.push_back(0x4E);
  push("call");
  actions.push_back(0x52);  // CallMethod
  actions.push_back(0x17);  // Pop
  actions.push_back(0);     // the end of the actions
  return Tag(12, actions);
}

// What a vector test movie holds.
struct VectorMovie {
  unsigned frames = 48;
  double rate = 12;
  int quitFrame = -1;  // the frame (from 0) whose actions send FSCommand "quit"; -1: none
  // Script the middle frame tries to run in the page that plays it (see PageScript); empty:
  // none.
  std::string pageScript = {};
  bool actionScript3 = false;
  bool compressed = false;
  std::uint32_t background = 0x102040;
};

// A vector movie on a stage of 320 by 240 pixels (dark blue unless asked): a red square that
// crosses the stage from left to right and a lime one from top to bottom, one step a frame.
inline Bytes VectorMovieFile(const VectorMovie& movie) {
  constexpr std::int32_t kSide = 60 * 20;
  Bytes tags =
      Join({FileAttributes(movie.actionScript3), SetBackgroundColor(movie.background),
            RectangleShape(1, kSide, kSide, 0xFF0000), RectangleShape(2, kSide, kSide, 0x00FF00)});
  const unsigned steps = movie.frames > 1 ? movie.frames - 1 : 1;
  for (unsigned frame = 0; frame < movie.frames; ++frame) {
    const std::int32_t across = static_cast<std::int32_t>((320 - 60) * 20 * frame / steps);
    const std::int32_t down = static_cast<std::int32_t>((240 - 60) * 20 * frame / steps);
    tags = Join({tags, PlaceAt(frame == 0 ? 1 : 0, 1, across, 90 * 20),
                 PlaceAt(frame == 0 ? 2 : 0, 2, 130 * 20, down)});
    if (static_cast<int>(frame) == movie.quitFrame) tags = Join({tags, FsCommand("quit")});
    if (frame == movie.frames / 2 && !movie.pageScript.empty()) {
      tags = Join({tags, PageScript(movie.pageScript)});
    }
    tags = Join({tags, ShowFrame()});
  }
  return StageSwf(Join({tags, End()}), movie.compressed, movie.rate, movie.frames, 320, 240,
                  movie.actionScript3 ? 9 : 8);
}

}  // namespace lanternslide::testing::swf
