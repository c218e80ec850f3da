// The other picture formats on Windows: decoded by the Windows Imaging Component
// (platform/win32/wic_pictures.h), which decodes what the system has codecs for. PNG, BMP,
// GIF, TIFF and JPEG codecs come with every Windows; WebP, HEIF and AVIF need the extensions
// named in the message when they are missing.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "image_io.h"
#include "package/image_codecs.h"
#include "picture_decoders.h"
#include "platform/win32/wic_pictures.h"

namespace lanternslide::tools {

namespace {

// The format's name and what to install on a Windows that has no codec for it.
struct FormatCodec {
  ImageFormat format;
  std::string_view name;
  std::string_view extension;
};

constexpr FormatCodec kCodecs[] = {
    {ImageFormat::kWebp, "WebP", "the WebP Image Extensions"},
    {ImageFormat::kHeif, "HEIF", "the HEIF Image Extensions and the HEVC Video Extensions"},
    {ImageFormat::kAvif, "AVIF", "the AV1 Video Extension"},
    {ImageFormat::kTiff, "TIFF", "a TIFF codec"},
    {ImageFormat::kGif, "GIF", "a GIF codec"},
};

}  // namespace

surface::Bitmap DecodeOtherPicture(ImageFormat format, std::span<const std::uint8_t> file,
                                   const std::string& what) {
  const auto codec = std::ranges::find(kCodecs, format, &FormatCodec::format);
  const std::string name = codec != std::end(kCodecs) ? std::string(codec->name) : "picture";
  platform::win32::WicPicture picture;
  try {
    picture = platform::win32::DecodeWithWic(file, [](int width, int height) {
      package::CheckPictureSize(static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height));
    });
  } catch (const platform::win32::NoWicDecoder&) {
    std::string message = what + ": Windows has no " + name + " decoder";
    if (codec != std::end(kCodecs)) message += " (install " + std::string(codec->extension) + ")";
    throw std::runtime_error(message);
  } catch (const std::exception& e) {
    throw std::runtime_error(what + ": " + e.what());
  }
  surface::Bitmap bitmap = std::move(picture.bitmap);
  if (format == ImageFormat::kGif) {
    // The first frame drawn where it lies on the logical screen (grown to hold the frame);
    // the rest of the screen is black, as on Linux.
    int screenWidth = 0;
    int screenHeight = 0;
    if (file.size() >= 10) {
      screenWidth = file[6] | (file[7] << 8);
      screenHeight = file[8] | (file[9] << 8);
    }
    const int width = std::max(screenWidth, picture.left + bitmap.Width());
    const int height = std::max(screenHeight, picture.top + bitmap.Height());
    if (width != bitmap.Width() || height != bitmap.Height()) {
      try {
        package::CheckPictureSize(static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height));
      } catch (const std::exception& e) {
        throw std::runtime_error(what + ": " + e.what());
      }
      surface::Bitmap screen(width, height);
      for (int y = 0; y < bitmap.Height(); ++y) {
        std::copy_n(bitmap.Row(y), 3 * static_cast<std::size_t>(bitmap.Width()),
                    screen.Row(picture.top + y) + 3 * static_cast<std::size_t>(picture.left));
      }
      bitmap = std::move(screen);
    }
  }
  return picture.orientation == 1 ? bitmap : ApplyOrientation(bitmap, picture.orientation);
}

}  // namespace lanternslide::tools
