#include <algorithm>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "package/errors.h"
#include "package/image_codecs.h"
#include "surface/resample.h"

namespace lanternslide::package {

namespace {

// Above this many scans a file is refused: the common writers use about ten, and each scan of
// a progressive file walks every block of the picture again, so a few hundred bytes of scan
// headers could otherwise buy minutes of decoding.
constexpr int kMaxScans = 100;

// libjpeg holds a progressive (or multi-scan) picture's coefficients, 128 bytes per block,
// until the last scan is read. A picture may use a fixed allowance, which every picture up to
// about eleven million pixels fits, plus an amount in proportion to its own bytes, up to a
// ceiling; beyond it decoding stops (libjpeg has no backing store) rather than allocating what
// a few hundred bytes claim.
// Worked out in 64 bits: libjpeg's own type is `long`, which has 32 bits on Windows, where the
// product would wrap for files above 8 MB.
constexpr std::int64_t kMemoryAllowance = std::int64_t{32} << 20;
constexpr std::int64_t kMemoryPerFileByte = 256;
constexpr std::int64_t kMemoryCeiling = std::int64_t{256} << 20;

// The memory a picture of `fileSize` bytes may use while it is decoded.
long MemoryCap(std::size_t fileSize) {
  const std::int64_t bytes = static_cast<std::int64_t>(
      std::min<std::uint64_t>(fileSize, static_cast<std::uint64_t>(kMemoryCeiling)));
  return static_cast<long>(std::min(kMemoryCeiling, kMemoryAllowance + kMemoryPerFileByte * bytes));
}

// libjpeg reports fatal errors through error_exit, which must not return. It jumps back to
// the setjmp in the function that called the decoder; between the two lie only libjpeg's own
// C frames, so no C++ object is skipped. The message number becomes "JPEG error #<n>".
struct ErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int messageCode;
  bool tooManyScans;
  bool dataEnded;  // the scan data ran out (or hit a marker) while rows were decoded
  const CancelCheck* cancel;  // asked at every progress call; null or empty: never
  bool cancelled;
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto* state = reinterpret_cast<ErrorState*>(info->err);
  state->messageCode = info->err->msg_code;
  std::longjmp(state->jump, 1);
}

// Warnings (corrupt data that the decoder works around) are ignored, as are trace messages;
// only the end of the data is noted, because libjpeg then makes up every block still to come.
extern "C" void OnJpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    reinterpret_cast<ErrorState*>(info->err)->dataEnded = true;
  }
}

// libjpeg calls this for every row it gives out and for every row of blocks it reads ahead of
// the output (all the scans of a progressive picture), so a cancel takes effect within a row.
extern "C" void OnJpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  auto* state = reinterpret_cast<ErrorState*>(info->err);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    state->tooManyScans = true;
    std::longjmp(state->jump, 1);
  }
  // The check is the caller's code and must not throw through libjpeg's C frames.
  bool cancel = false;
  try {
    cancel = state->cancel != nullptr && *state->cancel && (*state->cancel)();
  } catch (...) {
    cancel = true;
  }
  if (cancel) {
    state->cancelled = true;
    std::longjmp(state->jump, 1);
  }
}

[[noreturn]] void ThrowDecodeError(const ErrorState& state) {
  if (state.cancelled) throw DecodeCancelled();
  if (state.tooManyScans) {
    throw PackageError("The picture has more than " + std::to_string(kMaxScans) + " scans");
  }
  if (state.messageCode == JERR_NO_BACKING_STORE || state.messageCode == JERR_OUT_OF_MEMORY) {
    throw PackageError("The picture is too large to decode");
  }
  throw PackageError("JPEG error #" + std::to_string(state.messageCode));
}

// Owns one decompressor and its error state for the length of a decode.
struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorState error{};
  jpeg_progress_mgr progress{};

  explicit Decompressor(const CancelCheck* cancel = nullptr) {
    error.cancel = cancel;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    progress.progress_monitor = OnJpegProgress;
  }
  ~Decompressor() { jpeg_destroy_decompress(&info); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// Steps that may end in error_exit. Each returns false after a jump, with the message number
// in the error state; nothing in these functions needs destroying.
bool StartHeader(Decompressor& d, std::span<const std::uint8_t> file) {
  if (setjmp(d.error.jump) != 0) return false;
  jpeg_create_decompress(&d.info);
  d.info.progress = &d.progress;
  d.info.mem->max_memory_to_use = MemoryCap(file.size());
  jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d.info, TRUE);
  return true;
}

void ChooseColourSpace(Decompressor& d) {
  switch (d.info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
      d.info.out_color_space = JCS_CMYK;
      break;
    default:
      d.info.out_color_space = JCS_EXT_BGR;
      break;
  }
}

// The smallest DCT scale n/8 whose output still covers width x height; 8/8 when even the full
// size does not (the resampler then enlarges).
bool ChooseScale(Decompressor& d, int width, int height) {
  if (setjmp(d.error.jump) != 0) return false;
  for (unsigned n = 1; n <= 8; ++n) {
    d.info.scale_num = n;
    d.info.scale_denom = 8;
    jpeg_calc_output_dimensions(&d.info);
    if (d.info.output_width >= static_cast<JDIMENSION>(width) &&
        d.info.output_height >= static_cast<JDIMENSION>(height)) {
      break;
    }
  }
  return true;
}

bool StartDecompress(Decompressor& d) {
  if (setjmp(d.error.jump) != 0) return false;
  jpeg_start_decompress(&d.info);
  return true;
}

// Where decoded rows go: into a bitmap, or through a resampler.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // A buffer for row y, which Put(y) then takes.
  virtual std::uint8_t* RowBuffer(int y) = 0;
  virtual void Put(int y) = 0;
};

// Ink values as stored by the common writers of CMYK JPEGs (inverted): the channel's light is
// its own value times the black value.
void CmykToBgr(const std::uint8_t* cmyk, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = cmyk + 4 * x;
    const int k = p[3];
    out[3 * x + 0] = static_cast<std::uint8_t>(p[2] * k / 255);
    out[3 * x + 1] = static_cast<std::uint8_t>(p[1] * k / 255);
    out[3 * x + 2] = static_cast<std::uint8_t>(p[0] * k / 255);
  }
}

// Reads every row into the sink. When the data run out in the middle of a single-scan
// picture, libjpeg would go on making up blank blocks for every row still to come, which for
// a few bytes claiming a huge picture is seconds of work; the rows of the unit being decoded
// are still read (they hold what the data gave), and the rest are mid-gray, as those made-up
// blocks would be.
bool ReadRows(Decompressor& d, RowSink& sink, std::uint8_t* cmykRow) {
  if (setjmp(d.error.jump) != 0) return false;
  const int width = static_cast<int>(d.info.output_width);
  const int height = static_cast<int>(d.info.output_height);
  const int rowsPerUnit = std::max(1, d.info.max_v_samp_factor * d.info.min_DCT_scaled_size);
  d.error.dataEnded = false;
  int y = 0;
  while (y < height) {
    if (d.error.dataEnded && y % rowsPerUnit == 0) break;
    std::uint8_t* out = sink.RowBuffer(y);
    JSAMPROW row = cmykRow != nullptr ? cmykRow : out;
    jpeg_read_scanlines(&d.info, &row, 1);
    if (cmykRow != nullptr) CmykToBgr(cmykRow, out, width);
    sink.Put(y++);
  }
  for (; y < height; ++y) {
    std::uint8_t* out = sink.RowBuffer(y);
    std::fill(out, out + 3 * static_cast<std::size_t>(width), std::uint8_t{128});
    sink.Put(y);
  }
  if (!d.error.dataEnded) jpeg_finish_decompress(&d.info);
  return true;
}

class BitmapSink final : public RowSink {
 public:
  explicit BitmapSink(surface::Bitmap& bitmap) : bitmap_(bitmap) {}
  std::uint8_t* RowBuffer(int y) override { return bitmap_.Row(y); }
  void Put(int) override {}

 private:
  surface::Bitmap& bitmap_;
};

class ResampleSink final : public RowSink {
 public:
  ResampleSink(int sourceWidth, int sourceHeight, int width, int height)
      : resampler_(sourceWidth, sourceHeight, width, height),
        row_(static_cast<std::size_t>(sourceWidth) * 3) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void Put(int) override { resampler_.AddRow(row_.data()); }
  surface::Bitmap Take() { return resampler_.Take(); }

 private:
  surface::RowResampler resampler_;
  std::vector<std::uint8_t> row_;
};

// Narrows the decode to the columns from *left, *width wide (libjpeg widens them to whole
// blocks and says where they now begin), then steps over the rows above `top`.
bool CropAndSkip(Decompressor& d, JDIMENSION* left, JDIMENSION* width, int top) {
  if (setjmp(d.error.jump) != 0) return false;
  jpeg_crop_scanline(&d.info, left, width);
  if (top > 0) jpeg_skip_scanlines(&d.info, static_cast<JDIMENSION>(top));
  return true;
}

// Reads rows of the cropped decode into `out`, each from column `skip` of the decoded row,
// stopping like ReadRows where a single-scan picture's data end.
bool ReadArea(Decompressor& d, surface::Bitmap& out, int skip, std::uint8_t* row, bool cmyk) {
  if (setjmp(d.error.jump) != 0) return false;
  const int rowsPerUnit = std::max(1, d.info.max_v_samp_factor * d.info.min_DCT_scaled_size);
  const std::size_t bytes = static_cast<std::size_t>(out.Width()) * 3;
  d.error.dataEnded = false;
  int y = 0;
  for (; y < out.Height(); ++y) {
    if (d.error.dataEnded && d.info.output_scanline % rowsPerUnit == 0) break;
    JSAMPROW r = row;
    jpeg_read_scanlines(&d.info, &r, 1);
    if (cmyk) {
      CmykToBgr(row + 4 * static_cast<std::size_t>(skip), out.Row(y), out.Width());
    } else {
      std::copy_n(row + 3 * static_cast<std::size_t>(skip), bytes, out.Row(y));
    }
  }
  for (; y < out.Height(); ++y) std::fill_n(out.Row(y), bytes, std::uint8_t{128});
  return true;
}

std::vector<std::uint8_t> CmykBuffer(const Decompressor& d) {
  std::vector<std::uint8_t> cmyk;
  if (d.info.out_color_space == JCS_CMYK)
    cmyk.resize(static_cast<std::size_t>(d.info.output_width) * 4);
  return cmyk;
}

}  // namespace

void CheckPictureSize(std::int64_t width, std::int64_t height) {
  if (width * height > kMaxPicturePixels) {
    throw PackageError("The picture is too large: " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  }
}

JpegHeader ReadJpegHeader(std::span<const std::uint8_t> file) {
  Decompressor d;
  if (!StartHeader(d, file)) ThrowDecodeError(d.error);
  JpegHeader header;
  header.width = static_cast<int>(d.info.image_width);
  header.height = static_cast<int>(d.info.image_height);
  header.grayscale = d.info.jpeg_color_space == JCS_GRAYSCALE;
  header.progressive = d.info.progressive_mode != 0;
  return header;
}

surface::Bitmap DecodeJpeg(std::span<const std::uint8_t> file) {
  Decompressor d;
  if (!StartHeader(d, file)) ThrowDecodeError(d.error);
  ChooseColourSpace(d);
  // The size is checked against the limit before libjpeg or the bitmap allocate anything for
  // the picture.
  CheckPictureSize(static_cast<std::int64_t>(d.info.image_width), d.info.image_height);
  if (!StartDecompress(d)) ThrowDecodeError(d.error);
  surface::Bitmap bitmap(static_cast<int>(d.info.output_width),
                         static_cast<int>(d.info.output_height));
  std::vector<std::uint8_t> cmyk = CmykBuffer(d);
  BitmapSink sink(bitmap);
  if (!bitmap.IsEmpty() && !ReadRows(d, sink, cmyk.empty() ? nullptr : cmyk.data())) {
    ThrowDecodeError(d.error);
  }
  return bitmap;
}

surface::Bitmap RenderJpeg(std::span<const std::uint8_t> file, int width, int height,
                           JpegScale* used, const CancelCheck& cancel) {
  if (width < 1 || height < 1)
    throw std::invalid_argument("RenderJpeg: the size must be at least 1 by 1");
  Decompressor d(&cancel);
  if (!StartHeader(d, file)) ThrowDecodeError(d.error);
  ChooseColourSpace(d);
  if (!ChooseScale(d, width, height)) ThrowDecodeError(d.error);
  if (used != nullptr) {
    *used = {static_cast<int>(d.info.scale_num), static_cast<int>(d.info.output_width),
             static_cast<int>(d.info.output_height)};
  }
  if (!StartDecompress(d)) ThrowDecodeError(d.error);
  const int decodedWidth = static_cast<int>(d.info.output_width);
  const int decodedHeight = static_cast<int>(d.info.output_height);
  if (decodedWidth < 1 || decodedHeight < 1) return {};
  // Rows go through the resampler as they are decoded: only one decoded row is held.
  ResampleSink sink(decodedWidth, decodedHeight, width, height);
  std::vector<std::uint8_t> cmyk = CmykBuffer(d);
  if (!ReadRows(d, sink, cmyk.empty() ? nullptr : cmyk.data())) ThrowDecodeError(d.error);
  return sink.Take();
}

surface::Bitmap DecodeJpegArea(std::span<const std::uint8_t> file, const surface::Rect& area,
                               const CancelCheck& cancel) {
  Decompressor d(&cancel);
  if (!StartHeader(d, file)) ThrowDecodeError(d.error);
  ChooseColourSpace(d);
  const surface::Rect want = surface::Intersect(
      area.Normalized(),
      {0, 0, static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height)});
  if (want.IsEmpty()) return {};
  if (!StartDecompress(d)) ThrowDecodeError(d.error);
  // Smoothing of subsampled colour looks one sample past each side of the decoded columns, and
  // repeats the edge sample there. The columns asked for reach a pixel further left (libjpeg
  // then widens them to a whole block) and a block further right, within the picture, so that
  // the area's own pixels are exactly those of a full decode.
  const int block = d.info.max_h_samp_factor * DCTSIZE;
  const int right = std::min(want.right + block, static_cast<int>(d.info.image_width));
  JDIMENSION left = static_cast<JDIMENSION>(std::max(0, want.left - 1));
  JDIMENSION width = static_cast<JDIMENSION>(right) - left;
  if (!CropAndSkip(d, &left, &width, want.top)) ThrowDecodeError(d.error);
  const bool cmyk = d.info.out_color_space == JCS_CMYK;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(d.info.output_width) * (cmyk ? 4 : 3));
  surface::Bitmap out(want.Width(), want.Height());
  if (!ReadArea(d, out, want.left - static_cast<int>(left), row.data(), cmyk))
    ThrowDecodeError(d.error);
  return out;
}

}  // namespace lanternslide::package
