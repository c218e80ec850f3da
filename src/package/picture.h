#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/image_codecs.h"
#include "package/persistent.h"
#include "surface/bitmap.h"

namespace lanternslide::package {

// The graphic classes a picture payload may name (compared exactly, letter case counting).
enum class GraphicKind { kNone, kJpeg, kBitmap, kIcon, kMetafile, kOleGraphic };

// The class name of a kind: "TJPEGImage", "TBitmap", "TIcon", "TMetafile", "TOleGraphic",
// or empty for kNone.
std::string_view GraphicKindName(GraphicKind kind);

// The picture of a picture record. Its one published property "Data" carries the payload:
// a short-string graphic kind, then the kind's data (for "TJPEGImage" and "TBitmap" a
// 32-bit size and a complete image file). A JPEG keeps its file and parses only its headers
// when read; the pixels are decoded when first asked for. A bitmap file is checked when read
// (headers, colour table, data size) and likewise decoded when first asked for. "TIcon",
// "TMetafile" and "TOleGraphic" are accepted and keep their data as given, but draw nothing. Any
// other kind leaves the picture empty without an error.
class TPicture final : public Persistent {
 public:
  std::string_view ClassName() const override { return "TPicture"; }
  std::span<const PropertyInfo> Properties() const override;

  // Replaces the graphic by the one a "Data" payload describes. Throws PackageError:
  // "Stream read error" when the payload ends early, "Bitmap image is not valid",
  // "JPEG error #<n>".
  void LoadPayload(std::span<const std::uint8_t> payload);
  // The same, keeping the payload's own bytes as the image file (no copy of them is made).
  void LoadPayload(std::vector<std::uint8_t>&& payload);
  // The payload that LoadPayload reads back to this graphic (empty for kNone).
  std::vector<std::uint8_t> MakePayload() const;

  // Replaces the graphic by a JPEG file (headers parsed now; throws "JPEG error #<n>").
  void SetJpeg(std::vector<std::uint8_t> file);
  // Replaces the graphic by a bitmap file (checked now with ReadBmpHeader; throws like it).
  void SetBitmapFile(std::vector<std::uint8_t> file);
  // Makes the picture empty (kind kNone).
  void Clear();

  GraphicKind Kind() const { return kind_; }
  // True when there is nothing to draw.
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  int Width() const;
  int Height() const;
  // The JPEG headers (zeros unless the kind is kJpeg with data).
  const JpegHeader& Jpeg() const { return jpeg_; }
  // The graphic's original file bytes (the .jpg or .bmp file; for the other accepted kinds
  // the data as given), for tools that write them back out.
  std::span<const std::uint8_t> FileBytes() const { return file_; }
  // The pixels, 24-bit, row 0 on top; decodes a JPEG or bitmap file on the first call (a
  // JPEG may throw like DecodeJpeg). An empty picture gives an empty bitmap.
  const surface::Bitmap& Pixels() const;
  // The picture scaled to exactly width x height (both >= 1; proportions not kept), for
  // drawing. A JPEG is decoded at the smallest DCT scale that covers the size and
  // area-averaged down (RenderJpeg); a bitmap file, whose decode is bounded by its own bytes,
  // is decoded at its own size and resampled. Nothing is cached: memory for a call follows
  // the drawn size, not the size the headers claim. An empty picture gives an empty bitmap.
  // Throws like Pixels(); DecodeCancelled when `cancel` ends the work. Any thread, as long as
  // nothing changes the picture meanwhile.
  surface::Bitmap Render(int width, int height, const CancelCheck& cancel = {}) const;
  // The part of the picture inside `area` (picture coordinates, cut at the picture's edges),
  // for a picture drawn at its own size and cut by the screen: a JPEG decodes only those rows
  // and columns (DecodeJpegArea); a bitmap file is decoded and cut. Nothing is cached. Empty
  // when the area misses the picture. Throws like Render().
  surface::Bitmap PixelsIn(const surface::Rect& area, const CancelCheck& cancel = {}) const;

 private:
  GraphicKind kind_ = GraphicKind::kNone;
  std::vector<std::uint8_t> file_;
  JpegHeader jpeg_;
  BmpHeader bmp_;
  mutable surface::Bitmap pixels_;
  mutable bool decoded_ = false;
};

// A picture record: the image's placement as the builder held it (not used by the player)
// and its picture. Published: Left, Top, Width, Height, Picture (with "Picture.Data").
class TImage final : public Component {
 public:
  std::string_view ClassName() const override { return "TImage"; }
  std::span<const PropertyInfo> Properties() const override;

  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  TPicture Picture;
};

}  // namespace lanternslide::package
