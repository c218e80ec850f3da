/*
 * Rebasing runs as plan, then write. RebaseShow walks the old show, checks its records against the
 * block bounds, works out the shift, the kept bytes and the new settings record in memory, and
 * opens the output only when all of these have passed. Positions are 64-bit throughout and are
 * narrowed to 32 bits only after the size check.
 */
#include "show_rebase.h"

#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "image_io.h"
#include "package/code_page.h"
#include "package/content_block.h"
#include "package/number_text.h"
#include "package/settings.h"
#include "package/show_walk.h"
#include "package/stream_writer.h"
#include "show_builder.h"

namespace lanternslide::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Indexes count from zero and messages from one, so index 0 of kPicture reads "picture 1".
std::string Describe(package::RecordKind kind, int index) {
  switch (kind) {
    case package::RecordKind::kPicture:
      return "picture " + std::to_string(index + 1);
    case package::RecordKind::kSound:
      return "music file " + std::to_string(index + 1);
    case package::RecordKind::kFlash:
      return "movie " + std::to_string(index + 1);
    case package::RecordKind::kSettings:
      return "the settings record";
  }
  return "a record";
}

}  // namespace

RebaseResult RebaseShow(package::ByteSource& show, const fs::path& player, const fs::path& output) {
  const package::ShowInspection walk = package::InspectShow(show);
  if (walk.error) {
    throw std::runtime_error("the show is damaged: " +
                             package::CodePage::Windows1252().ToUtf8(*walk.error));
  }
  const std::int64_t blockStart = walk.blockStart;
  const std::int64_t blockEnd = walk.fileSize - package::kTrailerSize;
  // An empty block, where both bounds are equal, passes.
  if (blockStart < 0 || blockStart > blockEnd) {
    throw std::runtime_error("the trailer's block size does not fit the file");
  }

  // Every record with bytes must lie inside the block, or it would not follow the block onto
  // the new player. The lengths of the empty raw files are kept to place them below.
  std::map<std::pair<package::RecordKind, int>, std::int64_t> lengths;
  std::int64_t settingsOffset = 0;
  std::int64_t settingsLength = 0;
  for (const package::ShowRecordInfo& record : walk.records) {
    // The key pairs the kind with the list position, which is how the move step below finds a
    // record's length again.
    lengths[{record.kind, record.index}] = record.length;
    if (record.kind == package::RecordKind::kSettings) {
      settingsOffset = record.offset;
      settingsLength = record.length;
    }
    // A record may end exactly at blockEnd, where the trailer begins.
    if (record.length > 0 &&
        (record.offset < blockStart || record.offset + record.length > blockEnd)) {
      throw std::runtime_error(Describe(record.kind, record.index) +
                               " lies outside the show's content block");
    }
  }

  const std::vector<std::uint8_t> playerBytes = ReadFileBytes(player);
  if (CarriesAShow(playerBytes)) {
    throw std::runtime_error(player.string() +
                             " already carries a show; rebase onto the plain player");
  }
  // The block begins right after the player's last byte, so the player's size is the new block
  // start.
  const auto newStart = static_cast<std::int64_t>(playerBytes.size());
  const std::int64_t shift = newStart - blockStart;

  // The settings record as the builder places it, last and ending at the trailer, is replaced;
  // one anywhere else stays in the copied bytes, unused, and the new one follows them.
  const bool settingsLast = settingsOffset + settingsLength == blockEnd;
  // With a block from 1000 to 5000 and settings at 4600 of length 400, kept is 3600. On a player
  // of 1500 bytes the shift is 500 and newEnd is 5100.
  const std::int64_t kept = (settingsLast ? settingsOffset : blockEnd) - blockStart;
  const std::int64_t newEnd = newStart + kept;  // where the copied bytes end

  if (newStart > kInt32Max) throw std::runtime_error("the player is larger than 2 GiB");
  package::TSSFileLocations settings = *walk.settings;
  // Rewrites one offset list in place. In the example above, an empty file at offset 0 would move
  // to 500, inside the player, so it gets newStart, 1500, instead.
  const auto move = [&](std::vector<std::string>& offsets, package::RecordKind kind) {
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      const std::int64_t old = package::TextToInt(offsets[i]);
      const auto length = lengths.find({kind, static_cast<int>(i)});
      const bool empty = length != lengths.end() && length->second == 0;
      std::int64_t moved = old + shift;
      if (empty && (old < blockStart || old > blockEnd)) moved = newStart;
      offsets[i] = std::to_string(moved);
    }
  };
  move(settings.PicList, package::RecordKind::kPicture);
  move(settings.SndList, package::RecordKind::kSound);
  move(settings.FlashList, package::RecordKind::kFlash);
  // Serialized after the moves, because its length depends on the digits of the new offsets. It
  // comes last, so that length shifts no other record.
  const std::vector<std::uint8_t> record = package::WriteComponentStream(settings);

  const std::int64_t newSize =
      newEnd + static_cast<std::int64_t>(record.size()) + package::kTrailerSize;
  // This also keeps the casts of kept and of both trailer fields within 32 bits.
  if (newSize > kInt32Max) {
    throw std::runtime_error("the show is too large: offsets must stay below 2 GiB");
  }
  // The first field is the block's length including settings, the second the settings offset. A
  // 402-byte record in the example gives 4002 and 5100.
  const std::string trailer = package::FormatTrailerField(static_cast<std::int32_t>(
                                  newSize - package::kTrailerSize - newStart)) +
                              package::FormatTrailerField(static_cast<std::int32_t>(newEnd));

  // The order of the writes must match the sums above: player, kept bytes, settings, trailer.
  WriteFileAtomically(output, player, [&](std::ostream& out) {
    out.write(reinterpret_cast<const char*>(playerBytes.data()),
              static_cast<std::streamsize>(playerBytes.size()));
    package::CopyRawFile(show, blockStart, static_cast<std::int32_t>(kept), out);
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
    out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
  });

  RebaseResult result;
  result.shift = shift;
  result.fileSize = newSize;
  result.pictures = static_cast<int>(settings.PicList.size());
  result.sounds = static_cast<int>(settings.SndList.size());
  result.movies = static_cast<int>(settings.FlashList.size());
  return result;
}

}  // namespace lanternslide::tools
