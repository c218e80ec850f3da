#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "package/errors.h"
#include "package/image_codecs.h"

namespace lanternslide::package {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. It jumps back to
// the setjmp in the function that called the decoder; between the two lie only libjpeg's own
// C frames, so no C++ object is skipped. The message number becomes "JPEG error #<n>".
struct ErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int messageCode;
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto* state = reinterpret_cast<ErrorState*>(info->err);
  state->messageCode = info->err->msg_code;
  std::longjmp(state->jump, 1);
}

// Warnings (corrupt data that the decoder works around) are ignored, as are trace messages.
extern "C" void OnJpegMessage(j_common_ptr, int) {}

[[noreturn]] void ThrowJpegError(int code) {
  throw PackageError("JPEG error #" + std::to_string(code));
}

// Owns one decompressor and its error state for the length of a decode.
struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorState error{};

  Decompressor() {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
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
  jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d.info, TRUE);
  return true;
}

bool StartDecompress(Decompressor& d) {
  if (setjmp(d.error.jump) != 0) return false;
  switch (d.info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
      d.info.out_color_space = JCS_CMYK;
      break;
    default:
      d.info.out_color_space = JCS_EXT_BGR;
      break;
  }
  jpeg_start_decompress(&d.info);
  return true;
}

bool ReadRows(Decompressor& d, surface::Bitmap& bitmap, std::uint8_t* cmykRow) {
  if (setjmp(d.error.jump) != 0) return false;
  while (d.info.output_scanline < d.info.output_height) {
    const int y = static_cast<int>(d.info.output_scanline);
    JSAMPROW row = cmykRow != nullptr ? cmykRow : bitmap.Row(y);
    jpeg_read_scanlines(&d.info, &row, 1);
    if (cmykRow != nullptr) {
      // Ink values as stored by the common writers of CMYK JPEGs (inverted): the channel's
      // light is its own value times the black value.
      std::uint8_t* out = bitmap.Row(y);
      for (int x = 0; x < bitmap.Width(); ++x) {
        const std::uint8_t* p = cmykRow + 4 * x;
        const int k = p[3];
        out[3 * x + 0] = static_cast<std::uint8_t>(p[2] * k / 255);
        out[3 * x + 1] = static_cast<std::uint8_t>(p[1] * k / 255);
        out[3 * x + 2] = static_cast<std::uint8_t>(p[0] * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

JpegHeader ReadJpegHeader(std::span<const std::uint8_t> file) {
  Decompressor d;
  if (!StartHeader(d, file)) ThrowJpegError(d.error.messageCode);
  JpegHeader header;
  header.width = static_cast<int>(d.info.image_width);
  header.height = static_cast<int>(d.info.image_height);
  header.grayscale = d.info.jpeg_color_space == JCS_GRAYSCALE;
  header.progressive = d.info.progressive_mode != 0;
  return header;
}

surface::Bitmap DecodeJpeg(std::span<const std::uint8_t> file) {
  Decompressor d;
  if (!StartHeader(d, file)) ThrowJpegError(d.error.messageCode);
  if (!StartDecompress(d)) ThrowJpegError(d.error.messageCode);
  // The bitmap refuses sizes beyond what the player can hold, before allocating.
  surface::Bitmap bitmap;
  try {
    bitmap = surface::Bitmap(static_cast<int>(d.info.output_width),
                             static_cast<int>(d.info.output_height));
  } catch (const std::length_error&) {
    throw PackageError("The picture is too large");
  }
  std::vector<std::uint8_t> cmyk;
  if (d.info.out_color_space == JCS_CMYK) {
    cmyk.resize(static_cast<std::size_t>(d.info.output_width) * 4);
  }
  if (!bitmap.IsEmpty() && !ReadRows(d, bitmap, cmyk.empty() ? nullptr : cmyk.data())) {
    ThrowJpegError(d.error.messageCode);
  }
  return bitmap;
}

}  // namespace lanternslide::package
