/*
 * Turns the command line into options, loads two pictures and writes the transition between them
 * as PNG files, a contact sheet or an animated GIF. All three writers get their frames from
 * RenderTransition through a callback, so choosing frames never skips a computation. For a GIF the
 * frames are collected first; EncodeGif then maps them to palette indices, EncodeLzw compresses
 * those and CodeWriter packs the codes into bytes. RunRender turns exceptions into exit codes.
 */
#include "render.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "image_io.h"
#include "surface/raster.h"
#include "transitions/frame_routine.h"
#include "utf8_path.h"

namespace lanternslide::tools {

namespace {

using surface::Bitmap;

constexpr std::string_view kRenderHelp =
    "Usage:\n"
    "  lanternslide-tool render --from OLD --to NEW --style N [--step S]\n"
    "                           [--progress P,P,...] --out PATTERN\n"
    "  lanternslide-tool render --sheet --from OLD --to NEW [--step S] [--progress P,P,...]\n"
    "                           [--thumb-width PIXELS] --out FILE.png\n"
    "  lanternslide-tool render --gif --from OLD --to NEW --style N [--step S]\n"
    "                           [--delay MS] [--width PIXELS] --out FILE.gif\n"
    "\n"
    "Renders the frames of one forward transition from OLD to NEW (pictures of the same size,\n"
    "PNG, JPEG or BMP) exactly as the player draws its first transition: frames at S, 2S, ...,\n"
    "100 (S defaults to 4).\n"
    "  --out PATTERN      one PNG per frame; PATTERN holds exactly one %d for the progress\n"
    "                     (%% for a literal percent sign)\n"
    "  --progress LIST    write only these frames (all are still computed in order)\n"
    "  --sheet            one contact sheet: a row per style 0..127, a column per progress\n"
    "                     value (default 20,40,60,80,100)\n"
    "  --gif              one animated GIF of the style's frames\n";

struct Options {
  bool help = false;
  bool sheet = false;
  bool gif = false;
  std::string from;
  std::string to;
  std::string outPattern;
  std::optional<int> style;
  int step = 4;
  std::vector<int> progress;
  int thumbWidth = 160;
  int delayMs = 40;
  int width = 0;
};

// A type of its own lets RunRender answer with the help text and exit code 2, while failures
// during rendering give 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text must be consumed, so "12px" fails the end check; "", "+5" and numbers too big for
// an int fail in from_chars. Both limits are inclusive.
int ParseInt(std::string_view text, std::string_view option, int lo, int hi) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(lo) +
                     " to " + std::to_string(hi) + ", not '" + std::string(text) + "'");
  }
  return value;
}

Options ParseOptions(std::span<const std::string_view> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Advances the loop's own index, so the value is not read again as an option. The next
    // argument is taken as it stands, even if it starts with dashes.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--sheet") {
      o.sheet = true;
    } else if (a == "--gif") {
      o.gif = true;
    } else if (a == "--from") {
      o.from = value();
    } else if (a == "--to") {
      o.to = value();
    } else if (a == "--out") {
      o.outPattern = value();
    } else if (a == "--style") {
      o.style = ParseInt(value(), a, 0, 255);
    } else if (a == "--step") {
      o.step = ParseInt(value(), a, 1, 100);
    } else if (a == "--thumb-width") {
      o.thumbWidth = ParseInt(value(), a, 8, 4096);
    } else if (a == "--delay") {
      o.delayMs = ParseInt(value(), a, 0, 65535);
    } else if (a == "--width") {
      o.width = ParseInt(value(), a, 1, 16384);
    } else if (a == "--progress") {
      const std::string_view list = value();
      std::size_t start = 0;
      // Also runs when start equals the length, so an empty list or a trailing comma yields an
      // empty item, which ParseInt rejects. For "20,40" start goes 0, 3, 6.
      while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        o.progress.push_back(ParseInt(list.substr(start, comma - start), a, 0, 100));
        start = comma + 1;
      }
    } else {
      throw UsageError("unknown argument '" + std::string(a) + "'");
    }
  }
  if (o.help) return o;
  if (o.sheet && o.gif) throw UsageError("--sheet and --gif cannot be combined");
  if (o.from.empty() || o.to.empty()) throw UsageError("--from and --to are required");
  if (o.outPattern.empty()) throw UsageError("--out is required");
  if (!o.sheet && !o.style) throw UsageError("--style is required");
  if (o.sheet && o.style) throw UsageError("--sheet renders every style; leave out --style");
  // The sheet and the GIF use --out as a plain file name, where a percent sign needs no doubling.
  if (!o.sheet && !o.gif) {
    const std::string problem = CheckFramePattern(o.outPattern);
    if (!problem.empty()) throw UsageError(problem);
  }
  if (o.sheet && o.progress.empty()) o.progress = {20, 40, 60, 80, 100};
  // Only the values the transition reaches can be written.
  for (int p : o.progress) {
    // Checked after the whole command line is read, since --step may follow --progress. With step
    // 30 the frames are 30, 60, 90 and 100, so 45 is refused; 0 would pass the remainder test,
    // hence its own.
    if (p != 100 && (p == 0 || p % o.step != 0)) {
      throw UsageError("progress " + std::to_string(p) +
                       " is not a frame of a transition with step " + std::to_string(o.step) +
                       " (frames are at multiples of the step, and 100)");
    }
  }
  return o;
}

// Digits 0-9 in a 3 by 5 grid, one row of three bits per line, top line first.
constexpr std::uint16_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The number must not be negative, as each character indexes kDigits directly. A digit advances x
// by four cells, three for the glyph and one blank, so "127" at scale 3 takes 36 pixels.
void DrawNumber(Bitmap& target, int number, int x, int y, int scale, surface::Color color) {
  const std::string text = std::to_string(number);
  for (char ch : text) {
    const auto& glyph = kDigits[ch - '0'];
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        // Bit 2 is the left column: a row value of 6 (binary 110) fills the left and middle cells.
        if ((glyph[row] >> (2 - col)) & 1) {
          surface::FillRect(
              target,
              {x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale},
              color);
        }
      }
    }
    x += 4 * scale;
  }
}

// The height keeps the ratio, rounded down but at least 1: 1920 by 1080 at width 400 gives 225.
// The product is taken in long long because it could overflow an int.
Bitmap Scaled(const Bitmap& frame, int width) {
  if (width <= 0 || width == frame.Width()) return frame;
  const int height = std::max(1, static_cast<int>(static_cast<long long>(frame.Height()) * width /
                                                  std::max(frame.Width(), 1)));
  Bitmap out(width, height);
  surface::StretchCopy(out, out.Bounds(), frame, frame.Bounds());
  return out;
}

int RenderFrames(const Options& o, const Bitmap& oldImage, const Bitmap& newImage,
                 std::ostream& out) {
  int written = 0;
  RenderTransition(oldImage, newImage, *o.style, o.step, [&](int p, const Bitmap& frame) {
    // A frame left out here has already been computed, so the later ones come out as in a full
    // run.
    if (!o.progress.empty() && std::ranges::find(o.progress, p) == o.progress.end()) return;
    const std::string file = FormatFramePattern(o.outPattern, p);
    SavePngFile(frame, PathFromUtf8(file));
    out << file << '\n';
    ++written;
  });
  out << written << " frame(s) written\n";
  return 0;
}

int RenderSheet(const Options& o, const Bitmap& oldImage, const Bitmap& newImage,
                std::ostream& out) {
  constexpr int kGap = 4;
  constexpr int kScale = 3;
  constexpr int kLabelWidth = 3 * 4 * kScale + 2 * kGap;
  const int thumbW = o.thumbWidth;
  const int thumbH = std::max(1, static_cast<int>(static_cast<long long>(newImage.Height()) *
                                                  thumbW / std::max(newImage.Width(), 1)));
  // A row is never lower than the 15 pixels of a digit, so labels do not overlap beside very flat
  // thumbnails.
  const int cellH = std::max(thumbH, 5 * kScale) + kGap;
  const int columns = static_cast<int>(o.progress.size());
  Bitmap sheet(kLabelWidth + columns * (thumbW + kGap), 128 * cellH + kGap,
               surface::RgbColor(32, 32, 32));
  for (int style = 0; style < 128; ++style) {
    const int top = kGap + style * cellH;
    DrawNumber(sheet, style, kGap, top, kScale, surface::RgbColor(240, 240, 240));
    RenderTransition(oldImage, newImage, style, o.step, [&](int p, const Bitmap& frame) {
      // There is no break after a match, so a value listed twice fills both its columns. A column
      // whose value the run never reaches keeps the grey background.
      for (int c = 0; c < columns; ++c) {
        if (o.progress[static_cast<std::size_t>(c)] != p) continue;
        const int left = kLabelWidth + c * (thumbW + kGap);
        surface::StretchCopy(sheet, {left, top, left + thumbW, top + thumbH}, frame,
                             frame.Bounds());
      }
    });
  }
  SavePngFile(sheet, PathFromUtf8(o.outPattern));
  out << o.outPattern << '\n';
  return 0;
}

int RenderGif(const Options& o, const Bitmap& oldImage, const Bitmap& newImage, std::ostream& out) {
  std::vector<Bitmap> frames;
  RenderTransition(oldImage, newImage, *o.style, o.step, [&](int p, const Bitmap& frame) {
    if (!o.progress.empty() && std::ranges::find(o.progress, p) == o.progress.end()) return;
    // RenderTransition reuses its bitmap for the next step, so a copy is kept; Scaled returns one
    // even when the size stays the same.
    frames.push_back(Scaled(frame, o.width));
  });
  const std::vector<std::uint8_t> gif = EncodeGif(frames, o.delayMs);
  std::ofstream file(PathFromUtf8(o.outPattern), std::ios::binary);
  file.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  // Stream errors stick, so this one test covers a failed open, write or flush.
  if (!file.flush()) throw std::runtime_error("cannot write " + o.outPattern);
  out << o.outPattern << ": " << frames.size() << " frame(s)\n";
  return 0;
}

// Writes LZW codes least significant bit first into GIF data sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // At most 7 bits wait between calls, so a 12-bit code on top makes 19 and fits in bits_. Writing
  // 256 and then 5 at 9 bits each gives the bytes 0x00 and 0x0B, with two bits left waiting.
  void Put(int code, int size) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += size;
    while (count_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  // Needed after the last code, or the waiting bits and the unfilled block are lost. An empty
  // block is not flushed, since its zero length would read as the terminator.
  void Finish() {
    if (count_ > 0) Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
    if (!block_.empty()) Flush();
    out_.push_back(0);  // block terminator
  }

 private:
  void Byte(std::uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    out_.push_back(static_cast<std::uint8_t>(block_.size()));
    out_.insert(out_.end(), block_.begin(), block_.end());
    block_.clear();
  }
  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> block_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// Extends prefix while the dictionary knows the longer string, then writes its code and enters the
// longer string as a new one. The indices 7 7 7 7 become 256 (clear), 7, 258 (for "7 7"), 7, 257
// (end).
void EncodeLzw(std::span<const std::uint8_t> indices, std::vector<std::uint8_t>& out) {
  constexpr int kMinCodeSize = 8;
  constexpr int kClear = 1 << kMinCodeSize;
  constexpr int kEnd = kClear + 1;
  constexpr int kMaxCode = 4096;
  out.push_back(kMinCodeSize);
  CodeWriter writer(out);
  std::unordered_map<std::uint32_t, int> dictionary;
  int size = kMinCodeSize + 1;
  int next = kEnd + 1;
  writer.Put(kClear, size);
  if (indices.empty()) {
    writer.Put(kEnd, size);
    writer.Finish();
    return;
  }
  int prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint8_t c = indices[i];
    const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | c;
    const auto found = dictionary.find(key);
    if (found != dictionary.end()) {
      prefix = found->second;
      continue;
    }
    writer.Put(prefix, size);
    // Codes 258 to 4095 are handed out after a clear; the 255th code written since then takes next
    // to 513 and the width from 9 to 10 bits. Once the table is full, the clear code makes the
    // decoder start over at the same point, and c survives as the next prefix.
    if (next < kMaxCode) {
      dictionary.emplace(key, next++);
      // The decoder adds its entry one code later, so it widens its codes when `next` has
      // passed the current width's range by one.
      if (next > (1 << size) && size < 12) ++size;
    } else {
      writer.Put(kClear, size);
      dictionary.clear();
      size = kMinCodeSize + 1;
      next = kEnd + 1;
    }
    prefix = c;
  }
  writer.Put(prefix, size);
  writer.Put(kEnd, size);
  writer.Finish();
}

void PutWord(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

// Pairs are consumed from the left, so "%%d" is a literal percent sign followed by a d and does
// not count as the conversion. A lone percent sign at the end is refused.
std::string CheckFramePattern(std::string_view pattern) {
  int conversions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
      ++conversions;
      ++i;
      continue;
    }
    return "the output pattern may hold no conversion other than %d (use %% for a percent sign)";
  }
  if (conversions != 1) return "the output pattern must hold exactly one %d for the progress";
  return {};
}

// Expects a pattern CheckFramePattern accepted and reads the pairs in the same order: "a%%_%d.png"
// with 8 gives "a%_8.png".
std::string FormatFramePattern(std::string_view pattern, int value) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        out += std::to_string(value);
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

void RenderTransition(const Bitmap& oldImage, const Bitmap& newImage, int style, int step,
                      const std::function<void(int, const Bitmap&)>& onFrame) {
  // The generator is new in each call, so in a sheet one style's draws do not shift the next
  // one's. The single bitmap below serves every frame, so onFrame must copy what it wants to keep.
  transitions::RandomGenerator random;
  Bitmap frame(newImage.Width(), newImage.Height());
  std::uint8_t progress = 0;
  // The clamp keeps the step at 1 or more; with 0 the progress would not move and the loop below
  // might never end.
  transitions::FrameContext ctx{.frameImage = frame,
                                .oldImage = oldImage,
                                .newImage = newImage,
                                .style = static_cast<std::uint8_t>(style),
                                .step = static_cast<std::uint16_t>(std::clamp(step, 1, 100)),
                                .progress = progress,
                                .random = random,
                                .painting = false,
                                .invalidateFrameRect = {},
                                .repaintNow = {},
                                .onBeforeNewFrame = {},
                                .onAfterNewFrame = {},
                                .onCustomDraw = {}};
  // A new player's first forward transition draws nothing at 0; it steps by Step and takes the
  // last step to 100, reading the progress back after each frame (style 0 ends at once).
  while (progress < 100) {
    // The sum is an int, capped before it is narrowed: step 30 gives 30, 60, 90 and then 100, not
    // 120.
    progress = static_cast<std::uint8_t>(std::min(progress + ctx.step, 100));
    transitions::RenderStyleFrame(ctx);
    onFrame(progress, frame);
  }
}

// The first frame sets the canvas size; a larger frame is cropped and a smaller one padded with
// index 0, which is black. With no frames the result is a 1 by 1 canvas without images.
std::vector<std::uint8_t> EncodeGif(std::span<const Bitmap> frames, int delayMs) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  const int w = frames.empty() ? 1 : frames[0].Width();
  const int h = frames.empty() ? 1 : frames[0].Height();
  PutWord(out, w);
  PutWord(out, h);
  out.insert(out.end(), {0xF7, 0, 0});  // global table of 256 entries
  for (int i = 0; i < 256; ++i) {
    // Reverses the index r * 42 + g * 6 + b computed for the pixels below: entry 100 splits into
    // levels 2, 2 and 4, the colour 102, 85, 204. The last four entries are black filler.
    const int r = i < 252 ? i / 42 : 0;
    const int g = i < 252 ? (i / 6) % 7 : 0;
    const int b = i < 252 ? i % 6 : 0;
    out.push_back(static_cast<std::uint8_t>(r * 51));
    out.push_back(static_cast<std::uint8_t>(g * 255 / 6));
    out.push_back(static_cast<std::uint8_t>(b * 51));
  }
  // Loop forever.
  const std::uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                               'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  out.insert(out.end(), std::begin(loop), std::end(loop));
  std::vector<std::uint8_t> indices;
  for (const Bitmap& frame : frames) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00});
    // GIF counts delays in hundredths of a second, so this rounds to the nearest: 44 ms becomes 4,
    // 45 ms becomes 5, and less than 5 ms becomes 0.
    PutWord(out, (delayMs + 5) / 10);
    out.insert(out.end(), {0x00, 0x00});
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, w);
    PutWord(out, h);
    out.push_back(0x00);
    indices.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < std::min(h, frame.Height()); ++y) {
      const std::uint8_t* row = frame.Row(y);
      for (int x = 0; x < std::min(w, frame.Width()); ++x) {
        // Rows store blue, green, red. Adding 127 rounds to the nearest level: a blue of 200 gives
        // 1127 / 255 = 4, shown as 204. Full white gives 5 * 42 + 6 * 6 + 5 = 251, the last colour
        // in use.
        const int b = (row[3 * x] * 5 + 127) / 255;
        const int g = (row[3 * x + 1] * 6 + 127) / 255;
        const int r = (row[3 * x + 2] * 5 + 127) / 255;
        indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(r * 42 + g * 6 + b);
      }
    }
    EncodeLzw(indices, out);
  }
  out.push_back(0x3B);
  return out;
}

int RunRender(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = ParseOptions(args);
  } catch (const UsageError& e) {
    err << "lanternslide-tool render: " << e.what() << "\n\n" << kRenderHelp;
    return 2;
  }
  if (o.help) {
    out << kRenderHelp;
    return 0;
  }
  try {
    const Bitmap oldImage = LoadImageFile(PathFromUtf8(o.from));
    const Bitmap newImage = LoadImageFile(PathFromUtf8(o.to));
    // RenderTransition sizes its frame from the new picture alone, so a mismatch is refused before
    // any drawing.
    if (oldImage.Width() != newImage.Width() || oldImage.Height() != newImage.Height()) {
      err << "lanternslide-tool render: the pictures differ in size: " << o.from << " is "
          << oldImage.Width() << "x" << oldImage.Height() << ", " << o.to << " is "
          << newImage.Width() << "x" << newImage.Height() << "\n";
      return 2;
    }
    if (o.sheet) return RenderSheet(o, oldImage, newImage, out);
    if (o.gif) return RenderGif(o, oldImage, newImage, out);
    return RenderFrames(o, oldImage, newImage, out);
  } catch (const std::exception& e) {
    // PNG files written before the failure stay on disk.
    err << "lanternslide-tool render: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace lanternslide::tools
