/*
 * Turns the bytes of a "Data" property into a graphic and back, and supplies its pixels on demand.
 * LoadPayload reads the kind name, cuts the payload down to the image file and hands it to SetJpeg
 * or SetBitmapFile, which parse the headers; MakePayload writes the same layout again. Pixels
 * decodes once and keeps the result, while PixelsIn and Render use that result if it exists and
 * otherwise decode for the one call. Clear resets all of this shared state, so the loading methods
 * call it before storing anything new.
 */
#include "package/picture.h"

#include <algorithm>
#include <array>

#include "package/byte_source.h"
#include "package/errors.h"
#include "package/stream_value.h"
#include "surface/resample.h"

namespace lanternslide::package {

namespace {

struct KindName {
  GraphicKind kind;
  std::string_view name;
};
// Serves both directions, KindFromName and GraphicKindName. kNone has no row, so its name comes
// out empty.
constexpr std::array<KindName, 5> kKinds = {{
    {GraphicKind::kJpeg, "TJPEGImage"},
    {GraphicKind::kBitmap, "TBitmap"},
    {GraphicKind::kIcon, "TIcon"},
    {GraphicKind::kMetafile, "TMetafile"},
    {GraphicKind::kOleGraphic, "TOleGraphic"},
}};

// The kinds are compared exactly: a name differing only in letter case is another class.
GraphicKind KindFromName(std::string_view name) {
  for (const KindName& k : kKinds) {
    if (k.name == name) return k.kind;
  }
  return GraphicKind::kNone;
}

// The 32-bit size of the image file in "TJPEGImage" and "TBitmap" data; the file follows it.
std::int32_t ReadFileSize(ByteSource& source) {
  std::array<std::uint8_t, 4> b{};
  source.ReadExactly(b);
  // The lowest byte comes first: 10 02 00 00 in hexadecimal is 0x210, or 528. The last byte is
  // widened to unsigned before its shift, because a value of 0x80 or more would not fit a signed
  // int.
  const auto size =
      static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24));
  // A size with the top bit set arrives here as negative. Refusing sizes beyond the remaining
  // bytes also means that the resize in LoadPayload can shorten the payload but not pad it with
  // zeros.
  if (size < 0 || size > source.Remaining()) throw PackageError(kStreamReadError);
  return size;
}

PropertyInfo DataProperty() {
  PropertyInfo p{"Data", &kBinaryType, WriteRule::kUnlessEmpty};
  p.getBinary = [](const Persistent& o) { return static_cast<const TPicture&>(o).MakePayload(); };
  // The named parameter is an lvalue, so without std::move the call would go to the span overload
  // and copy the whole file.
  p.setBinary = [](Persistent& o, std::vector<std::uint8_t>&& payload) {
    static_cast<TPicture&>(o).LoadPayload(std::move(payload));
  };
  return p;
}

const PropertyInfo kPictureProperties[] = {DataProperty()};

const PropertyInfo kImageProperties[] = {
    IntegerProperty<&TImage::Left>("Left", kIntegerType),
    IntegerProperty<&TImage::Top>("Top", kIntegerType),
    IntegerProperty<&TImage::Width>("Width", kIntegerType),
    IntegerProperty<&TImage::Height>("Height", kIntegerType),
    ObjectProperty<&TImage::Picture>("Picture"),
};

}  // namespace

std::string_view GraphicKindName(GraphicKind kind) {
  for (const KindName& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return {};
}

std::span<const PropertyInfo> TPicture::Properties() const { return kPictureProperties; }
std::span<const PropertyInfo> TImage::Properties() const { return kImageProperties; }

void TPicture::LoadPayload(std::span<const std::uint8_t> payload) {
  LoadPayload(std::vector<std::uint8_t>(payload.begin(), payload.end()));
}

// Consumes the payload in place. The source reads from the same buffer that keepFile later cuts
// and moves away, so nothing may be read from it after keepFile has run.
void TPicture::LoadPayload(std::vector<std::uint8_t>&& payload) {
  MemorySource source(payload);
  const GraphicKind kind = KindFromName(ReadShortString(source));
  // The image file is the payload less what comes before it and anything after its size.
  const auto keepFile = [&payload, &source](std::size_t size) {
    // By now the argument of keepFile has been evaluated, so the size field has been read too. For
    // "TBitmap" the file starts at 1 length byte + 7 letters + 4 size bytes = 12.
    const auto from = static_cast<std::size_t>(source.Position());
    payload.erase(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(from));
    payload.resize(size);
    return std::move(payload);
  };
  switch (kind) {
    case GraphicKind::kNone:
      // An unknown kind name ends up here as well and empties the picture.
      Clear();
      return;
    case GraphicKind::kJpeg:
      SetJpeg(keepFile(static_cast<std::size_t>(ReadFileSize(source))));
      return;
    case GraphicKind::kBitmap:
      SetBitmapFile(keepFile(static_cast<std::size_t>(ReadFileSize(source))));
      return;
    case GraphicKind::kIcon:
    case GraphicKind::kMetafile:
    case GraphicKind::kOleGraphic: {
      // Kept as given so that tools can write them back out; the player draws none of them.
      std::vector<std::uint8_t> rest =
          keepFile(payload.size() - static_cast<std::size_t>(source.Position()));
      // Clear resets kind_ and file_, so it has to come before the two assignments.
      Clear();
      kind_ = kind;
      file_ = std::move(rest);
      return;
    }
  }
}

std::vector<std::uint8_t> TPicture::MakePayload() const {
  std::vector<std::uint8_t> out;
  if (kind_ == GraphicKind::kNone) return out;
  const std::string_view name = GraphicKindName(kind_);
  // The longest name, "TOleGraphic", has 11 letters, so the length fits its single byte.
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  if (kind_ == GraphicKind::kJpeg || kind_ == GraphicKind::kBitmap) {
    const auto size = static_cast<std::uint32_t>(file_.size());
    // Writes the low byte first, the order in which ReadFileSize puts the number together. The
    // other kinds have no size field; their data runs to the end of the payload.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  }
  out.insert(out.end(), file_.begin(), file_.end());
  return out;
}

void TPicture::SetJpeg(std::vector<std::uint8_t> file) {
  // An empty file is an empty image; otherwise only the headers are parsed now.
  const JpegHeader header = file.empty() ? JpegHeader{} : ReadJpegHeader(file);
  // The headers have been parsed by this point, so a file they reject throws while the old picture
  // is still whole. SetBitmapFile keeps the same order.
  Clear();
  kind_ = GraphicKind::kJpeg;
  file_ = std::move(file);
  jpeg_ = header;
}

void TPicture::SetBitmapFile(std::vector<std::uint8_t> file) {
  const BmpHeader header = file.empty() ? BmpHeader{} : ReadBmpHeader(file);
  Clear();
  kind_ = GraphicKind::kBitmap;
  file_ = std::move(file);
  bmp_ = header;
}

void TPicture::Clear() {
  kind_ = GraphicKind::kNone;
  file_.clear();
  jpeg_ = {};
  bmp_ = {};
  // The decoded pixels must go along with the file, or Pixels would keep returning the previous
  // image.
  pixels_ = {};
  decoded_ = false;
}

// Kinds that are stored but not drawn report 0, which makes IsEmpty true and lets Render and
// PixelsIn return early for them.
int TPicture::Width() const {
  switch (kind_) {
    case GraphicKind::kJpeg:
      return jpeg_.width;
    case GraphicKind::kBitmap:
      return bmp_.width;
    default:
      return 0;
  }
}

int TPicture::Height() const {
  switch (kind_) {
    case GraphicKind::kJpeg:
      return jpeg_.height;
    case GraphicKind::kBitmap:
      return bmp_.height;
    default:
      return 0;
  }
}

// Fills mutable members from a const method, so calls from several threads need a lock around
// them. The reference shows the new content once the picture is cleared or replaced.
const surface::Bitmap& TPicture::Pixels() const {
  if (!decoded_ && !file_.empty()) {
    if (kind_ == GraphicKind::kJpeg) pixels_ = DecodeJpeg(file_);
    if (kind_ == GraphicKind::kBitmap) pixels_ = DecodeBmp(file_);
    // Reached only when decoding did not throw, so a failed decode is tried again on the next
    // call.
    decoded_ = true;
  }
  return pixels_;
}

namespace {

// The part of a decoded picture inside `area`.
surface::Bitmap CutOut(const surface::Bitmap& pixels, const surface::Rect& area) {
  // Cutting the area to the picture first keeps the row and column arithmetic below inside the
  // pixels: an area from -10 to 20 across starts at 0.
  const surface::Rect want = surface::Intersect(area.Normalized(), pixels.Bounds());
  if (want.IsEmpty()) return {};
  surface::Bitmap out(want.Width(), want.Height());
  for (int y = 0; y < out.Height(); ++y) {
    // A pixel takes 3 bytes, so a cut starting at column 20 begins 60 bytes into the row.
    const std::uint8_t* from = pixels.Row(want.top + y) + 3 * static_cast<std::size_t>(want.left);
    std::copy(from, from + 3 * static_cast<std::size_t>(out.Width()), out.Row(y));
  }
  return out;
}

}  // namespace

surface::Bitmap TPicture::PixelsIn(const surface::Rect& area, const CancelCheck& cancel) const {
  if (IsEmpty() || file_.empty()) return {};
  if (decoded_) return CutOut(pixels_, area);
  if (kind_ == GraphicKind::kJpeg) return DecodeJpegArea(file_, area, cancel);
  if (kind_ == GraphicKind::kBitmap) {
    surface::Bitmap pixels = DecodeBmp(file_);
    // DecodeBmp is given no cancel check, so a request to stop is noticed only here, between
    // decoding and cutting.
    if (cancel && cancel()) throw DecodeCancelled();
    return CutOut(pixels, area);
  }
  return {};
}

surface::Bitmap TPicture::Render(int width, int height, const CancelCheck& cancel) const {
  if (IsEmpty() || file_.empty()) return {};
  // Pixels that are already decoded are scaled directly, without consulting cancel.
  if (decoded_) return surface::Resample(pixels_, width, height);
  if (kind_ == GraphicKind::kJpeg) return RenderJpeg(file_, width, height, nullptr, cancel);
  if (kind_ == GraphicKind::kBitmap) {
    surface::Bitmap pixels = DecodeBmp(file_);
    if (cancel && cancel()) throw DecodeCancelled();
    return surface::Resample(pixels, width, height);
  }
  return {};
}

}  // namespace lanternslide::package
