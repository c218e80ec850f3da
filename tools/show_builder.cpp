/*
 * Joins a player program and the media of a description into one output file: the player's bytes
 * first, the content block straight after them. BuildShow drives the work: it reads the player,
 * refuses one that already holds a settings record, turns each picture into storable bytes with
 * PreparePicture and hands pictures, then music, then movies to a writer kept in memory. The
 * output is opened only once every input has been accepted, so a bad input can't disturb an
 * existing file. DefaultPlayerPath stands apart and only suggests which player to copy.
 */
#include "show_builder.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "image_io.h"
#include "package/byte_source.h"
#include "package/content_block.h"
#include "package/image_codecs.h"
#ifdef _WIN32
#include "platform/win32/windows_system_services.h"
#endif

namespace lanternslide::tools {

namespace fs = std::filesystem;

namespace {

// A maxWidth of 0 switches off both limits, whatever maxHeight holds. A side exactly at its limit
// still fits.
bool TooLarge(const ShowDescription& show, int width, int height) {
  return show.maxWidth > 0 && (width > show.maxWidth || height > show.maxHeight);
}

PreparedPicture FromBitmap(const surface::Bitmap& bitmap, const ShowDescription& show,
                           bool asBitmap) {
  // The size reported is that of the fitted bitmap, so it matches the encoded file rather than the
  // input.
  const surface::Bitmap fitted = FitWithin(bitmap, show.maxWidth, show.maxHeight);
  PreparedPicture picture;
  picture.isBitmap = asBitmap;
  picture.file = asBitmap ? EncodeBmp(fitted) : EncodeJpeg(fitted, show.jpegQuality);
  picture.width = fitted.Width();
  picture.height = fitted.Height();
  return picture;
}

}  // namespace

PreparedPicture PreparePicture(std::span<const std::uint8_t> input, const std::string& what,
                               const ShowDescription& show) {
  try {
    switch (DetectImageFormat(input)) {
      case ImageFormat::kJpeg: {
        const package::JpegHeader header = package::ReadJpegHeader(input);
        const int orientation = ReadExifOrientation(input);
        // EXIF orientations 5 to 8 include a quarter turn, so the sides swap before the size
        // check. With a limit of 1920x1080, a 1000x1500 file with orientation 6 is shown as
        // 1500x1000 and fits, though its unturned height would exceed 1080.
        const bool turned = orientation >= 5;
        const int width = turned ? header.height : header.width;
        const int height = turned ? header.width : header.height;
        if (TooLarge(show, width, height)) {
          // Turned before it is fitted, because the limits apply to the upright picture. The last
          // argument is false, so a JPEG input stays a JPEG even when pictures are to be stored as
          // bitmaps.
          return FromBitmap(ApplyOrientation(package::DecodeJpeg(input), orientation), show, false);
        }
        PreparedPicture picture;
        // Orientation 1 means already upright: the original bytes are copied and no quality is
        // lost to another encoding.
        picture.file = orientation == 1 ? std::vector<std::uint8_t>(input.begin(), input.end())
                                        : MakeJpegUpright(input, orientation, show.jpegQuality);
        picture.width = width;
        picture.height = height;
        return picture;
      }
      case ImageFormat::kBmp:
      case ImageFormat::kPng:
      case ImageFormat::kWebp:
      case ImageFormat::kHeif:
      case ImageFormat::kAvif:
      case ImageFormat::kTiff:
      case ImageFormat::kGif: {
        const surface::Bitmap bitmap = DecodeImage(input, what);
        const bool asBitmap = show.storeAs == StoreAs::kBitmap;
        if (asBitmap && DetectImageFormat(input) == ImageFormat::kBmp &&
            !TooLarge(show, bitmap.Width(), bitmap.Height())) {
          // A bitmap stored as a bitmap keeps its own file.
          return {true, std::vector<std::uint8_t>(input.begin(), input.end()), bitmap.Width(),
                  bitmap.Height()};
        }
        return FromBitmap(bitmap, show, asBitmap);
      }
      case ImageFormat::kUnknown:
        break;
    }
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // A message that already starts with the file's name is rethrown unchanged, so the name
    // doesn't appear twice.
    if (message.rfind(what, 0) == 0) throw;
    throw std::runtime_error(what + ": " + message);
  }
  // Reached only for an unknown format; the other cases return or throw.
  throw std::runtime_error(what + ": not a " + ImageFormatList() + " picture");
}

bool CarriesAShow(std::span<const std::uint8_t> player) {
  package::MemorySource source(player);
  // An offset alone proves little, since the end of a plain program could happen to look like one.
  // The settings record must also read without an exception before the player counts as carrying a
  // show.
  const auto offset = package::ReadSettingsOffset(source);
  if (!offset || *offset <= 0) return false;
  try {
    package::TSSFileLocations settings;
    package::ReadSettingsRecord(source, *offset, settings);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

fs::path DefaultPlayerPath() {
  std::error_code ec;
#ifdef _WIN32
  // On Windows the player is lanternslide.exe beside the tool, as the build and a copy of
  // both programs keep them.
  fs::path folder;
  try {
    folder = platform::win32::WindowsSystemServices().ProgramPath().parent_path();
  } catch (const std::exception&) {
    folder = fs::current_path();
  }
  const fs::path candidates[] = {folder / "lanternslide.exe"};
#else
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path folder = ec ? fs::current_path() : self.parent_path();
  // Beside the tool (the build tree's bin/, or an installation that keeps both in bin/), then
  // where an installation may keep a program that is not started by users.
  const fs::path candidates[] = {
      folder / "lanternslide", folder / ".." / "libexec" / "lanternslide" / "lanternslide",
      folder / ".." / "libexec" / "lanternslide", folder / ".." / "bin" / "lanternslide"};
#endif
  for (const fs::path& candidate : candidates) {
    // The error-code overload makes a missing candidate a plain "no" instead of an exception.
    // Normalizing turns /usr/bin/../libexec/lanternslide into /usr/libexec/lanternslide.
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  // Nothing was found, so the returned path may not exist; callers must expect reading it to fail.
  return candidates[0];
}

void WriteFileAtomically(const fs::path& output, const fs::path& modeFrom,
                         const std::function<void(std::ostream&)>& write) {
  // Written beside the output and renamed at the end, so that a failure leaves no output file
  // and an existing file is replaced only by a complete one.
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  // Kept in the output's own folder because a rename can't generally move a file between file
  // systems.
  fs::path temporary;
  std::ofstream out;
  std::random_device random;
  // A name already taken or a failed open leads to another random name; after 20 tries the folder
  // is taken to be unwritable.
  for (int attempt = 0; attempt < 20 && !out.is_open(); ++attempt) {
    // Made of the output's own name (its native form: UTF-16 on Windows), so that any name
    // survives.
    fs::path name(".");
    name += output.filename().native();
    name += ".part" + std::to_string(random());
    temporary = folder / name;
    if (fs::exists(temporary)) continue;
    out.open(temporary, std::ios::binary | std::ios::trunc);
  }
  if (!out.is_open()) throw std::runtime_error("cannot write in " + folder.string());
  try {
    write(out);
    // Closing flushes the last buffered bytes, so a full disk may show up only here. The stream is
    // therefore tested after the close, not before.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + output.string());
    // The player's permission bits (0755 when they cannot be read), always readable and
    // writable by the owner.
    std::error_code noMode;
    const fs::perms mode = fs::status(modeFrom, noMode).permissions();
    const fs::perms bits = noMode || mode == fs::perms::unknown ? static_cast<fs::perms>(0755)
                                                                : (mode & fs::perms::all);
    // Set before the rename, so the file never appears under its final name with the wrong
    // permissions.
    fs::permissions(temporary, bits | fs::perms::owner_read | fs::perms::owner_write);
    fs::rename(temporary, output);
  } catch (...) {
    std::error_code ec;
    // The error-code overload keeps a failed removal from replacing the exception being rethrown.
    fs::remove(temporary, ec);
    throw;
  }
}

void BuildShow(const ShowDescription& show, const fs::path& player, const fs::path& output,
               const std::function<void(std::string_view)>& progress) {
  const std::vector<std::uint8_t> playerBytes = ReadFileBytes(player);
  if (CarriesAShow(playerBytes)) {
    throw std::runtime_error(player.string() +
                             " already carries a show; build from the plain player");
  }

  package::ContentBlockWriter writer(static_cast<std::int64_t>(playerBytes.size()));
  for (const InputFile& input : show.pictures) {
    // Outside the try block below, since PreparePicture already puts the path in its messages; the
    // writer's errors get it added there.
    PreparedPicture picture = PreparePicture(ReadFileBytes(input.path), input.path.string(), show);
    try {
      if (picture.isBitmap) {
        writer.AddBitmapPicture(input.listedName, std::move(picture.file));
      } else {
        writer.AddJpegPicture(input.listedName, std::move(picture.file));
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(input.path.string() + ": " + e.what());
    }
    // The callback defaults to an empty function, and calling that would throw.
    if (progress) progress(input.path.filename().string());
  }
  for (const InputFile& input : show.music) {
    writer.AddSound(input.listedName, ReadFileBytes(input.path));
    if (progress) progress(input.path.filename().string());
  }
  for (const InputFile& input : show.movies) {
    writer.AddFlash(input.listedName, ReadFileBytes(input.path));
    if (progress) progress(input.path.filename().string());
  }

  WriteFileAtomically(output, player, [&](std::ostream& out) {
    // The player must come first and whole: the writer was constructed with exactly this byte
    // count. Passing the player as the mode source gives the show the same execute bits.
    out.write(reinterpret_cast<const char*>(playerBytes.data()),
              static_cast<std::streamsize>(playerBytes.size()));
    writer.Write(show.settings, out);
  });
}

}  // namespace lanternslide::tools
