#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/byte_source.h"
#include "package/content_block.h"
#include "package/picture.h"
#include "package/settings.h"

namespace lanternslide::package {

// A walk through a whole show, the one both tools make: `inspect` reports it, `extract` writes
// out what it found. The player itself never walks a show; it reads one record at a time.

enum class RecordKind { kPicture, kSound, kFlash, kSettings };

struct ShowRecordInfo {
  RecordKind kind = RecordKind::kPicture;
  int index = 0;            // entry index in its list (0 for the settings record)
  std::int64_t offset = 0;  // absolute
  std::int64_t length = 0;  // bytes the record occupies (streams: as far as they were read)
  std::string name;         // listed file name (sound, Flash, picture names list), if any
  GraphicKind pictureKind = GraphicKind::kNone;  // pictures only
  int pictureWidth = 0;
  int pictureHeight = 0;
  std::int64_t pictureFileSize = 0;  // the image file's bytes
};

struct ShowInspection {
  std::int64_t fileSize = 0;
  std::optional<Trailer> trailer;  // nullopt when the file is shorter than 40 bytes
  std::int64_t blockStart = 0;
  std::unique_ptr<TSSFileLocations> settings;  // null when the settings record failed
  std::vector<ShowRecordInfo> records;         // settings first, then pictures, sounds, Flash
  std::optional<std::string> error;            // the message of the first failure
};

// The start of the message with which a walk refuses a show whose records share bytes; the
// message goes on to name the two records, e.g. "... (music file 2 and picture 1)".
inline constexpr const char* kRecordsOverlap = "The show lists the same bytes twice";

// Walks a show file: the trailer, the settings record, then every picture record, music file
// and movie the settings list, each read in full, stopping at the first failure and returning
// its message in `error`. Never throws for malformed input.
//
// Every record must hold bytes of its own: a list entry that names bytes already taken by
// another record (the settings record, the trailer, an earlier picture, music file or movie)
// ends the walk with kRecordsOverlap. A picture entry is checked before its record is read, so
// no byte is read twice for two entries, and an extraction writes no more than the file holds:
// the work of a walk stays within a small multiple of the file's size however many entries the
// lists hold. Empty music files and movies hold no bytes and may share an offset with anything.
ShowInspection InspectShow(ByteSource& file);

}  // namespace lanternslide::package
