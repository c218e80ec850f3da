// The pictures of SWF movies made of bitmaps: movies as video encoders write them, plain and
// compressed; each kind of JPEG bitmap tag made into one whole JPEG file; which picture is on
// screen as shapes are placed, replaced and removed; movies without pictures; and damaged or
// hostile files.

#include "platform/swf_bitmap_movie.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/swf_assembly.h"

namespace lanternslide::platform {
namespace {

using namespace testing::swf;

// ---- JPEG streams: their structure only (the reader decodes nothing), each marked with a
// byte of its own so that pictures are told apart.

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  Bytes out{0xFF, marker, 0, 0};
  out[2] = static_cast<std::uint8_t>((payload.size() + 2) >> 8);
  out[3] = static_cast<std::uint8_t>((payload.size() + 2) & 0xFF);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
// Quantisation and Huffman tables.
Bytes Tables(std::uint8_t mark) {
  return Join({Segment(0xDB, {0x00, mark, 1, 2, 3}), Segment(0xC4, {0x00, mark, 4, 5})});
}
// A frame header and a scan whose data hold a stuffed FF 00 and a restart marker.
Bytes Image(std::uint8_t mark) {
  return Join({Segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0}), Segment(0xDA, {1, 1, 0, 0, 63, 0}),
               Bytes{mark, 0xFF, 0x00, 0x42, 0xFF, 0xD3, mark}});
}
Bytes Stream(const Bytes& segments) { return Join({{0xFF, 0xD8}, segments, {0xFF, 0xD9}}); }
// The one JPEG file a picture is made into.
Bytes Picture(std::uint8_t mark) { return Stream(Join({Tables(mark), Image(mark)})); }

std::vector<std::pair<std::int32_t, Bytes>> AllPictures(const Bytes& file) {
  SwfPictureReader reader(SwfBytes(file));
  std::vector<std::pair<std::int32_t, Bytes>> pictures;
  while (const auto picture = reader.Next()) pictures.emplace_back(picture->frame, *picture->jpeg);
  return pictures;
}

// A movie of one frame that shows the bitmap tag `bitmap` (character 1), after `before`.
Bytes OneBitmap(const Bytes& bitmap, const Bytes& before = {}) {
  return Swf(Join({before, BitmapShape(2, 1), bitmap, PlaceObject(2, 1), ShowFrame(), End()}),
             false, 12, 1);
}

// DefineBitsJPEG3 (35) and 4 (90): the JPEG data, their length before them, the alpha after.
Bytes JpegWithAlpha(unsigned code, const Bytes& jpeg) {
  Bytes body;
  Put16(body, 1);
  Put32(body, static_cast<std::uint32_t>(jpeg.size()));
  if (code == 90) Put16(body, 0x0100);  // deblocking
  body.insert(body.end(), jpeg.begin(), jpeg.end());
  body.insert(body.end(), {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00});  // alpha: a zlib stream
  return Tag(code, body);
}

TEST(SwfPictureReader, EncodedMovieGivesEachFramesPicture) {
  const std::vector<Bytes> pictures = {Picture(1), Picture(2), Picture(3)};
  // The header's frame count as encoders write it: some leave it at 0.
  struct Case {
    const char* name;
    bool compressed;
    unsigned headerFrames;
  };
  for (const Case& c :
       {Case{"FWS", false, 3}, Case{"CWS", true, 3}, Case{"FWS without a frame count", false, 0}}) {
    SCOPED_TRACE(c.name);
    const Bytes file = Swf(PictureMovie(pictures), c.compressed, 10, c.headerFrames);
    SwfPictureReader reader(SwfBytes(file));
    ASSERT_TRUE(reader.Header());
    EXPECT_DOUBLE_EQ(reader.Header()->frameRate, 10);
    EXPECT_EQ(reader.Header()->frameCount, c.headerFrames);
    EXPECT_EQ(ReadSwf(file)->shownFrames, 3);
    EXPECT_EQ(AllPictures(file), (std::vector<std::pair<std::int32_t, Bytes>>{
                                     {0, Picture(1)}, {1, Picture(2)}, {2, Picture(3)}}));
  }
}

TEST(SwfPictureReader, EachBitmapTagBecomesOneJpegFile) {
  const Bytes whole = Picture(7);
  struct Case {
    const char* name;
    Bytes file;
    Bytes picture;  // empty: none
  };
  const std::vector<Case> cases = {
      {"DefineBitsJPEG2 behind an empty stream",
       OneBitmap(DefineBits(21, 1, Join({kEmptyJpeg, whole}))), whole},
      {"DefineBitsJPEG2 behind an erroneous header",
       OneBitmap(DefineBits(21, 1, Join({{0xFF, 0xD9, 0xFF, 0xD8}, whole}))), whole},
      {"DefineBitsJPEG2 with its tables in a stream of their own",
       OneBitmap(DefineBits(21, 1, Join({Stream(Tables(7)), Stream(Image(7))}))), whole},
      {"DefineBits with the movie's JPEG tables",
       OneBitmap(DefineBits(6, 1, Stream(Image(7))), Tag(8, Stream(Tables(7)))), whole},
      {"fill bytes before markers",
       OneBitmap(DefineBits(
           21, 1, Join({{0xFF, 0xD8, 0xFF}, Tables(7), {0xFF}, Image(7), {0xFF, 0xFF, 0xD9}}))),
       whole},
      {"DefineBitsJPEG3 without its alpha", OneBitmap(JpegWithAlpha(35, whole)), whole},
      {"DefineBitsJPEG4 without its alpha", OneBitmap(JpegWithAlpha(90, whole)), whole},
      {"JPEG tables past their bound are not used",
       OneBitmap(DefineBits(6, 1, Stream(Image(7))),
                 Tag(8, Stream(Join({Tables(7), Segment(0xFE, Bytes(kSwfMaxJpegTables, 'x'))})))),
       Stream(Image(7))},
      {"a segment that runs past the data, before the scan",
       OneBitmap(DefineBits(21, 1, Join({Stream(Tables(7)), {0xFF, 0xC0, 0x40, 0x00, 8}}))),
       {}},
      {"a picture in another format",
       OneBitmap(DefineBits(21, 1, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0})),
       {}},
      {"a JPEG stream without a scan", OneBitmap(DefineBits(21, 1, Stream(Tables(7)))), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pictures = AllPictures(c.file);
    if (c.picture.empty()) {
      EXPECT_TRUE(pictures.empty());
      continue;
    }
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].first, 0);
    EXPECT_EQ(pictures[0].second, c.picture);
  }
}

// The picture on screen is the bitmap of the shape placed most recently: slides placed under
// a logo that stays show, a vector drawing on top does not count, and a removal falls back to
// what was placed before.
TEST(SwfPictureReader, PictureOnScreenFollowsTheDisplayList) {
  const Bytes tags = Join(
      {// Frame 0: a logo at depth 20.
       BitmapShape(10, 1), DefineBits(21, 1, Picture(1)), PlaceObject(10, 20), ShowFrame(),
       // Frame 1: a slide under it, whose shape has a gradient fill before its bitmap's.
       BitmapShape(11, 2, true), DefineBits(21, 2, Picture(2)), PlaceObject2(11, 1), ShowFrame(),
       // Frame 2: nothing changes.
       ShowFrame(),
       // Frame 3: a vector drawing on top.
       SolidShape(12), PlaceObject2(12, 30), ShowFrame(),
       // Frame 4: the next slide in place of the first.
       BitmapShape(13, 3), DefineBits(21, 3, Picture(3)), PlaceObject2(13, 1, true), ShowFrame(),
       // Frame 5: the slide goes; the logo is left.
       RemoveObject2(1), ShowFrame(),
       // Frame 6: the logo's bitmap is defined anew while its shape stays.
       FreeCharacter(1), DefineBits(21, 1, Picture(4)), ShowFrame(),
       // Frame 7: all gone: the last picture stays.
       RemoveObject(10, 20), ShowFrame(), End()});
  EXPECT_EQ(
      AllPictures(Swf(tags, true, 12, 8)),
      (std::vector<std::pair<std::int32_t, Bytes>>{
          {0, Picture(1)}, {1, Picture(2)}, {4, Picture(3)}, {5, Picture(1)}, {6, Picture(4)}}));
}

TEST(SwfPictureReader, MoviesWithoutPicturesGiveNone) {
  struct Case {
    const char* name;
    Bytes file;
    bool swf;
  };
  const std::vector<Case> cases = {
      {"a vector drawing",
       Swf(Join({SolidShape(1), PlaceObject(1, 1), ShowFrame(), End()}), true, 12, 1), true},
      {"a bitmap never placed",
       Swf(Join({BitmapShape(2, 1), DefineBits(21, 1, Picture(1)), ShowFrame(), End()}), false, 12,
           1),
       true},
      {"a shape whose bitmap is never defined",
       Swf(Join({BitmapShape(2, 1), PlaceObject(2, 1), ShowFrame(), End()}), false, 12, 1), true},
      {"no SWF at all", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwfPictureReader reader(SwfBytes(c.file));
    EXPECT_EQ(reader.Header().has_value(), c.swf);
    EXPECT_FALSE(reader.Next());
  }
}

TEST(SwfPictureReader, DamagedMoviesKeepThePicturesBefore) {
  const Bytes whole = Swf(PictureMovie({Picture(1), Picture(2)}), false, 12, 2);
  // Cut inside the second picture's bitmap.
  const Bytes cut(whole.begin(), whole.end() - 20);
  EXPECT_EQ(AllPictures(cut), (std::vector<std::pair<std::int32_t, Bytes>>{{0, Picture(1)}}));

  // A bitmap whose length claims far more than the file holds.
  Bytes overlong = Join({BitmapShape(2, 1), PlaceObject(2, 1)});
  Put16(overlong, (21u << 6) | 0x3F);
  Put32(overlong, 0xFFFFFFF0u);
  overlong = Join({overlong, {0x01, 0x00}, Picture(1)});
  EXPECT_TRUE(AllPictures(Swf(overlong, false, 12, 1)).empty());
}

// The pictures a walk keeps stay within its budget, counted as the whole files they become: a
// picture that would pass it is skipped, and so is every one after it that would, even where
// the picture's parts fit and only its own start and end would pass the bound.
TEST(SwfPictureReader, PicturesStayWithinTheirBudget) {
  constexpr std::size_t kTables = 1000;
  constexpr std::uint64_t kPicture = kTables + 12;  // each picture, made whole
  constexpr unsigned kFrames = 10;
  const Bytes movie = SharedTablesMovie(kTables, kFrames);
  struct Case {
    const char* name;
    std::uint64_t budget;
    std::size_t pictures;
  };
  const Case cases[] = {
      {"room for all", kFrames * kPicture, kFrames},
      {"a byte short of the third", 3 * kPicture - 1, 2},
      {"exactly three", 3 * kPicture, 3},
      {"the fourth's parts fit, its whole file does not", 4 * kPicture - 4, 3},
      {"the fourth a byte too long", 4 * kPicture - 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwfPictureReader reader(SwfBytes(movie), c.budget);
    std::size_t pictures = 0;
    while (const auto picture = reader.Next()) {
      EXPECT_EQ(picture->jpeg->size(), kPicture);
      ++pictures;
    }
    EXPECT_EQ(pictures, c.pictures);
  }
}

// Pictures come for at most as many frames as a header can count, however long the timeline.
TEST(SwfPictureReader, PicturesStopAtTheLastFrameAHeaderCounts) {
  Bytes tags = Join({BitmapShape(2, 1), BitmapShape(3, 4), DefineBits(21, 1, Picture(1)),
                     DefineBits(21, 4, Picture(4))});
  const Bytes showFirst = Join({PlaceObject2(2, 1, true), ShowFrame()});
  const Bytes showSecond = Join({PlaceObject2(3, 1, true), ShowFrame()});
  for (std::int32_t frame = 0; frame < kSwfMaxPictureFrames + 5; ++frame) {
    const Bytes& show = frame % 2 == 0 ? showFirst : showSecond;
    tags.insert(tags.end(), show.begin(), show.end());
  }
  SwfPictureReader reader(SwfBytes(Swf(tags, true, 12, 65535)));
  std::int32_t count = 0;
  std::int32_t last = -1;
  while (const auto picture = reader.Next()) {
    ASSERT_EQ(picture->frame, last + 1);
    last = picture->frame;
    ++count;
  }
  EXPECT_EQ(count, kSwfMaxPictureFrames);
}

}  // namespace
}  // namespace lanternslide::platform
