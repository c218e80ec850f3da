#pragma once

// The pictures of a Flash (SWF) movie that is a sequence of full-frame JPEG bitmaps, as video
// and slideshow converters write them: each frame defines a bitmap, places a shape filled with
// it, shows the frame and removes it again. A player without a Flash renderer shows such a
// movie from these pictures. Vector drawings, sprites and embedded video are not read.
// Portable: no system header.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/swf_file.h"

namespace lanternslide::platform {

// A picture that comes on screen: a whole JPEG file (one start and end, tables included), and
// the frame of the main timeline, counted from 0, from which it shows until the next picture.
struct SwfPicture {
  std::int32_t frame = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> jpeg;
};

// Limits that keep a hostile file's cost in proportion: a header counts at most 65535 frames,
// so a picture after them is never shown; the bytes of all the pictures read in one walk, the
// bitmaps a movie defines and redefines, are bounded as the body is; JPEG tables and the part
// of a shape read for its fill are small in any real movie.
inline constexpr std::int32_t kSwfMaxPictureFrames = 65535;
inline constexpr std::uint64_t kSwfMaxPictureBytes = kSwfMaxBody;
inline constexpr std::size_t kSwfMaxJpegTables = 64u << 10;
inline constexpr std::size_t kSwfMaxShapeHead = 64u << 10;

// Walks a SWF movie's main timeline and hands out its pictures in order, as they come on
// screen: at each shown frame, the JPEG bitmap (DefineBits with the movie's JPEGTables,
// DefineBitsJPEG2, DefineBitsJPEG3 and 4 without their alpha) that fills the shape placed most
// recently and still on the display list; a frame that shows the same picture as the one
// before hands out nothing. The empty and erroneous JPEG streams that encoders write before
// the real one are left out. A body cut short or damaged ends the pictures there.
class SwfPictureReader {
 public:
  // Reads the header through `read`, which the reader keeps for the walk. `pictureBudget`
  // bounds the bytes of all the pictures the walk keeps.
  explicit SwfPictureReader(SwfRead read, std::uint64_t pictureBudget = kSwfMaxPictureBytes);

  // The header; nothing when the bytes are no SWF file (which has no pictures).
  const std::optional<SwfHeader>& Header() const { return tags_.Header(); }

  // The next picture that comes on screen; nothing at the end of the timeline.
  std::optional<SwfPicture> Next();

 private:
  using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;
  struct Placed {
    std::uint16_t bitmap = 0;
    std::uint64_t order = 0;  // when it was placed, counted over the walk
  };

  void ReadTables();
  void DefineBitmap();
  void DefineShape();
  void Place();
  void Remove();
  void PlaceAt(std::uint16_t depth, std::optional<std::uint16_t> character);
  Picture OnScreen() const;

  SwfTagReader tags_;
  std::vector<std::uint8_t> tables_;                // the JPEGTables of DefineBits bitmaps
  std::map<std::uint16_t, Picture> bitmaps_;        // by character id
  std::map<std::uint16_t, std::uint16_t> shapes_;   // bitmap-filled shapes: their bitmap
  std::map<std::uint16_t, Placed> depths_;          // the bitmap shapes on the display list
  std::map<std::uint64_t, std::uint16_t> byOrder_;  // their depths, in the order placed
  std::uint64_t placements_ = 0;
  std::uint64_t pictureBudget_;
  std::uint64_t pictureBytes_ = 0;  // never more than pictureBudget_
  Picture shown_;
};

}  // namespace lanternslide::platform
