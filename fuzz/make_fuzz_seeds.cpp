// Writes the seed corpora of the fuzz targets with the show writer itself:
//   make_fuzz_seeds <folder>   ->  <folder>/stream_reader/*, <folder>/content_block/*,
//                                  <folder>/picture/*, <folder>/swf/*, <folder>/swf_bitmap/*,
//                                  <folder>/midi_file/*
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "package/content_block.h"
#include "package/package_fixtures.h"
#include "package/picture.h"
#include "package/settings.h"
#include "package/stream_writer.h"
#include "platform/swf_assembly.h"
#include "platform/swf_file.h"

using namespace lanternslide::package;
using lanternslide::surface::RgbColor;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> GrayJpeg(int size, bool progressive) {
  return MakeJpeg(size, size, true, progressive, [](int x, int y) {
    const auto v = static_cast<std::uint8_t>(x * 16 + y);
    return RgbColor(v, v, v);
  });
}

std::vector<std::uint8_t> ColourJpeg(int width, int height, bool progressive) {
  return MakeJpeg(width, height, false, progressive, [](int x, int y) {
    return RgbColor(static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0x80);
  });
}

std::vector<std::uint8_t> CmykJpeg() {
  JpegFixture f;
  f.space = JCS_CMYK;
  return CompressJpeg(f, [](int x, int y, std::uint8_t* s) {
    for (int c = 0; c < 4; ++c) s[c] = static_cast<std::uint8_t>(x * 30 + y * 7 + c * 60);
  });
}

void Le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 4 by 2 bitmap: 8-bit paletted and RLE8-compressed, or 16-bit 565 bit fields; the headers
// may claim a larger size.
std::vector<std::uint8_t> SmallBmp(bool rle, std::uint32_t width = 4, std::uint32_t height = 2) {
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> extra;  // masks or palette
  if (rle) {
    pixels = {4, 1, 0, 0, 0, 4, 2, 3, 1, 0, 0, 1};
    for (std::uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) Le(extra, c, 4);
  } else {
    for (int i = 0; i < 8; ++i) Le(pixels, 0xF800u >> (i % 3 * 5), 2);
    for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Le(extra, m, 4);
  }
  std::vector<std::uint8_t> f = {'B', 'M'};
  const auto offset = static_cast<std::uint32_t>(14 + 40 + extra.size());
  Le(f, offset + static_cast<std::uint32_t>(pixels.size()), 4);
  Le(f, 0, 4);
  Le(f, offset, 4);
  Le(f, 40, 4);
  Le(f, width, 4);
  Le(f, height, 4);
  Le(f, 1, 2);
  Le(f, rle ? 8 : 16, 2);
  Le(f, rle ? 1 : 3, 4);
  Le(f, static_cast<std::uint32_t>(pixels.size()), 4);
  for (int i = 0; i < 4; ++i) Le(f, i == 2 && rle ? 4 : 0, 4);
  f.insert(f.end(), extra.begin(), extra.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// A find of the picture target, rebuilt field by field as found: an RLE8 bitmap 4 pixels wide
// and 63486 high whose seven bytes of data are runs past the right edge of its bottom line and
// a cut code, so it is black all over. Drawn at 800 by 600, its rows were once each scaled
// across to the full drawn width, which took seconds.
std::vector<std::uint8_t> TallNarrowRle8() {
  std::vector<std::uint8_t> f = {'B', 'M'};
  Le(f, 0x4152, 4);  // file size (not read)
  Le(f, 0xFFFA, 4);  // reserved
  Le(f, 70, 4);      // pixel data offset
  Le(f, 40, 4);      // header size
  Le(f, 4, 4);       // width
  Le(f, 63486, 4);   // height (bottom-up)
  Le(f, 1, 2);       // planes
  Le(f, 8, 2);       // bits per pixel
  Le(f, 1, 4);       // RLE8
  Le(f, 12, 4);      // data size (not read)
  Le(f, 0, 4);       // pixels per metre, across
  Le(f, 0, 4);       // and down
  Le(f, 4, 4);       // colours used
  Le(f, 0, 4);       // important colours
  for (std::uint32_t c : {0x00000000u, 0x80FF0000u, 0xFFFF4400u, 0xFFFFFFFFu}) Le(f, c, 4);
  f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01});
  return f;
}

TSSFileLocations FullSettings() {
  TSSFileLocations s;
  s.Text = "Caf\xE9 \"night\"";
  s.TextFont.Name = "Arial";
  s.TextFont.Height = -24;
  s.TextFont.Color = 0x00FFFF00;
  s.TextFont.Charset = 238;
  s.TextFont.Style = fsBold | fsItalic;
  s.TextFont.Pitch = TFontPitch::fpFixed;
  s.lRandomStyle = s.lRandomPic = s.lStretch = s.lExitKeyPress = true;
  s.Interval = 6000;
  s.SoundRandom = 2;
  s.Title = "Seed";
  s.Author = "Lanternslide";
  s.Ver = "photo";
  s.SetEffectCommaList("0,5,127,$1F");
  s.SetPicCommaList("10,20");
  s.SetSndCommaList("30");
  s.SetSndFileNamesCommaList("\"My Song.mp3\"");
  s.SetSndSizesCommaList("4");
  s.SetDescriptCommaList("a,,b");
  return s;
}

// One value of every tag under names the settings record does not publish, then Interval.
std::vector<std::uint8_t> EveryTag() {
  StreamWriter w;
  w.WriteSignature();
  w.WriteShortString("TSSFileLocations");
  w.WriteShortString("");
  const std::vector<std::vector<std::uint8_t>> values = {{0},
                                                         {1, 2, 5, 6, 1, 'x', 0},
                                                         {2, 1},
                                                         {3, 1, 2},
                                                         {4, 1, 2, 3, 4},
                                                         {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F},
                                                         {6, 1, 'a'},
                                                         {7, 5, 'c', 'l', 'R', 'e', 'd'},
                                                         {8},
                                                         {9},
                                                         {10, 1, 0, 0, 0, 7},
                                                         {11, 6, 'f', 's', 'B', 'o', 'l', 'd', 0},
                                                         {12, 1, 0, 0, 0, 'z'},
                                                         {13},
                                                         {14, 2, 0, 1, 1, 'A', 2, 1, 0, 0},
                                                         {15, 0, 0, 0xC0, 0x3F},
                                                         {16, 1, 0, 0, 0, 0, 0, 0, 0},
                                                         {17, 0, 0, 0, 0, 0, 0, 0, 0},
                                                         {18, 1, 0, 0, 0, 0xE9, 0},
                                                         {19, 1, 0, 0, 0, 0, 0, 0, 0},
                                                         {20, 2, 0, 0, 0, 0xC3, 0xA9}};
  for (std::size_t i = 0; i < values.size(); ++i) {
    w.WriteShortString("Unknown" + std::to_string(i));
    w.WriteBytes(values[i]);
  }
  w.WriteShortString("Interval");
  w.WriteInteger(100000);
  w.WriteEnd();
  // One child object with a prefix, which the reader steps over.
  w.WriteBytes(std::vector<std::uint8_t>{0xF2, 2, 0});
  w.WriteShortString("TChild");
  w.WriteShortString("Kid");
  w.WriteShortString("Tag");
  w.WriteInteger(1);
  w.WriteEnd();
  w.WriteEnd();
  w.WriteEnd();
  return w.TakeBytes();
}

std::vector<std::uint8_t> Show(bool media) {
  const std::vector<std::uint8_t> player(16, 0x90);
  ContentBlockWriter writer(static_cast<std::int64_t>(player.size()));
  if (media) {
    writer.AddJpegPicture("a.jpg", GrayJpeg(8, false));
    writer.AddBitmapPicture("b.bmp", SmallBmp(true));
    writer.AddSound("C:\\music\\c.mp3", {1, 2, 3, 4});
    writer.AddSound("empty.mp3", {});
    writer.AddFlash("d.swf", {'F', 'W', 'S'});
  }
  TSSFileLocations settings;
  settings.Ver = media ? "photo" : "flash";
  settings.SetEffectCommaList("1,2");
  std::ostringstream out;
  writer.Write(settings, out);
  const std::string block = out.str();
  std::vector<std::uint8_t> file = player;
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

void Save(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A Flash movie of five frames at 12.5 a second whose frame 2 sends "quit" to its host, plain
// or with its body compressed.
std::vector<std::uint8_t> QuitSwf(bool compressed) {
  std::vector<std::uint8_t> body = {0x28, 0, 0, 0, 0x80, 0x0C, 5, 0};
  const std::vector<std::uint8_t> frame = {0x40, 0x00};
  const std::string url = "FSCommand:quit";
  std::vector<std::uint8_t> action = {0x83, static_cast<std::uint8_t>(url.size() + 2), 0};
  action.insert(action.end(), url.begin(), url.end());
  action.insert(action.end(), {0, 0, 0});
  const unsigned head = (12u << 6) | static_cast<unsigned>(action.size());
  for (int i = 0; i < 5; ++i) {
    if (i == 2) {
      body.push_back(static_cast<std::uint8_t>(head & 0xFF));
      body.push_back(static_cast<std::uint8_t>(head >> 8));
      body.insert(body.end(), action.begin(), action.end());
    }
    body.insert(body.end(), frame.begin(), frame.end());
  }
  body.insert(body.end(), {0, 0});
  const auto length = static_cast<std::uint32_t>(8 + body.size());
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', 8};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  if (!compressed) {
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  uLongf size = compressBound(body.size());
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, body.data(), body.size(), 9);
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return out;
}

// A Standard MIDI File of `format` with the given division and track chunks (event bytes).
std::vector<std::uint8_t> Midi(unsigned format, unsigned division,
                               const std::vector<std::vector<std::uint8_t>>& tracks) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  for (const unsigned v : {format, static_cast<unsigned>(tracks.size()), division}) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  for (const auto& track : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(track.size() >> (8 * i)));
    out.insert(out.end(), track.begin(), track.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <folder>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path streams = root / "stream_reader";
  Save(streams, "settings_default", WriteComponentStream(TSSFileLocations{}));
  Save(streams, "settings_full", WriteComponentStream(FullSettings()));
  Save(streams, "settings_every_tag", EveryTag());
  Save(streams, "image_jpeg", WritePictureRecord(GraphicKind::kJpeg, GrayJpeg(8, false)));
  Save(streams, "image_jpeg_progressive",
       WritePictureRecord(GraphicKind::kJpeg, GrayJpeg(16, true)));
  Save(streams, "image_bmp_rle8", WritePictureRecord(GraphicKind::kBitmap, SmallBmp(true)));
  Save(streams, "image_bmp_565", WritePictureRecord(GraphicKind::kBitmap, SmallBmp(false)));
  // Picture files for the picture target; the first byte picks the drawn size.
  const fs::path pictures = root / "picture";
  const auto picture = [&](const std::string& name, std::uint8_t drawn,
                           std::vector<std::uint8_t> file) {
    file.insert(file.begin(), drawn);
    Save(pictures, name, file);
  };
  picture("jpeg_colour", 0, ColourJpeg(40, 24, false));
  picture("jpeg_progressive", 1, ColourJpeg(24, 40, true));
  picture("jpeg_gray", 2, GrayJpeg(16, false));
  picture("jpeg_cmyk", 3, CmykJpeg());
  picture("jpeg_claims_16384", 1, ClaimSize(ColourJpeg(16, 16, false), 16384, 16384));
  picture("jpeg_progressive_claims_16384", 1, ClaimSize(ColourJpeg(16, 16, true), 16384, 16384));
  picture("jpeg_claims_4000x3000", 0, ClaimSize(ColourJpeg(16, 16, false), 4000, 3000));
  picture("bmp_rle8", 0, SmallBmp(true));
  picture("bmp_565", 2, SmallBmp(false));
  picture("bmp_rle8_claims_1024", 1, SmallBmp(true, 1024, 1024));
  picture("bmp_rle8_claims_16384", 1, SmallBmp(true, 16384, 16384));
  picture("bmp_rle8_tall_narrow_drawn_800x600", 0, TallNarrowRle8());
  Save(streams, "image_jpeg_claims_4000x3000",
       WritePictureRecord(GraphicKind::kJpeg, ClaimSize(ColourJpeg(16, 16, false), 4000, 3000)));
  Save(streams, "image_bmp_rle8_claims_1024",
       WritePictureRecord(GraphicKind::kBitmap, SmallBmp(true, 1024, 1024)));

  const fs::path blocks = root / "content_block";
  Save(blocks, "show_media", Show(true));
  Save(blocks, "show_empty", Show(false));

  Save(root / "swf", "quit_plain", QuitSwf(false));
  Save(root / "swf", "quit_compressed", QuitSwf(true));
  {
    // As many empty frames as fit, compressed, in the fuzz targets' largest input: four times
    // the tags a walk takes.
    namespace swf = lanternslide::testing::swf;
    swf::Bytes frames;
    frames.reserve(8 * lanternslide::platform::kSwfMaxTags + 2);
    for (std::uint64_t i = 0; i < 4 * lanternslide::platform::kSwfMaxTags; ++i) {
      frames.insert(frames.end(), {0x40, 0x00});
    }
    Save(root / "swf", "many_frames_compressed",
         swf::Swf(swf::Join({frames, swf::End()}), true, 12, 0));
  }

  // Movies of JPEG pictures, as video encoders write them, with a command in their timeline.
  namespace swf = lanternslide::testing::swf;
  const swf::Bytes colour = ColourJpeg(16, 8, false);
  const auto movie = [&](bool compressed) {
    return swf::Swf(swf::PictureMovie({colour, GrayJpeg(8, false), colour},
                                      [](std::size_t frame) {
                                        return frame == 1 ? swf::FsCommand("quit") : swf::Bytes{};
                                      }),
                    compressed, 10, 3);
  };
  Save(root / "swf_bitmap", "pictures_plain", movie(false));
  Save(root / "swf_bitmap", "pictures_compressed", movie(true));
  // Pictures of large shared tables: the seventeenth one's parts fit in what sixteen leave of
  // the fuzz target's small budget (2^20 bytes), and its whole file passes that by a byte
  // (2^20 + 1 is seventeen pictures of 61681 bytes).
  Save(root / "swf_bitmap", "shared_tables_at_budget", swf::SharedTablesMovie(61681 - 12, 24));

  // Tunes: a tempo change and running status, two tracks played together, two one after the
  // other, SMPTE timing, and system exclusive and meta events among the notes.
  const fs::path midi = root / "midi_file";
  Save(midi, "format0_tempo_running_status",
       Midi(0, 96, {{0x00, 0x90, 60,   100, 0x30, 64,   100, 0x30, 0xFF, 0x51, 0x03, 0x0F,
                     0x42, 0x40, 0x00, 60,  0,    0x30, 64,  0,    0x00, 0xFF, 0x2F, 0x00}}));
  Save(midi, "format1_two_tracks",
       Midi(1, 480,
            {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00},
             {0x00, 0xC0, 5, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F,
              0x00}}));
  Save(midi, "format2_sequences",
       Midi(2, 96,
            {{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00},
             {0x00, 0xB0, 7, 100, 0x60, 0xE0, 0, 64, 0x00, 0xFF, 0x2F, 0x00}}));
  Save(midi, "smpte_sysex_meta",
       Midi(0, 0xE728,
            {{0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0xFF, 0x03, 0x01, 'x',  0x10, 0x91,
              60,   100,  0x00, 0xF7, 0x01, 0xF7, 0x10, 60,   0,    0x00, 0xFF, 0x2F, 0x00}}));
  return 0;
}
