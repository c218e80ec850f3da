#pragma once

#include <cstdint>
#include <filesystem>

#include "package/byte_source.h"

namespace lanternslide::tools {

struct RebaseResult {
  std::int64_t shift = 0;     // new block start minus old block start
  std::int64_t fileSize = 0;  // of the new show
  int pictures = 0;
  int sounds = 0;
  int movies = 0;
};

// Moves a show onto another player: the show's content block is appended to a copy of
// `player` and every offset its settings record holds (the picture, music and movie offset
// lists) and the trailer's settings offset are moved by the difference of the two block
// starts. Records keep their bytes; the settings record is written anew (its offsets may take
// more or fewer digits), at the end of the block as the builder puts it. Written through a
// temporary file beside `output` with the player's permission bits, so a failure writes
// nothing.
//
// The whole show is walked first; a damaged show is refused with the reader's message, and so
// is a show whose records do not all lie inside its content block (they could not follow the
// block), a player that already carries a show, and a result that would pass the 2 GiB offset
// limit. An empty music file or movie holds no bytes: its offset is moved with the others, or
// to the new block's start when it pointed outside the old block. Throws std::runtime_error.
RebaseResult RebaseShow(package::ByteSource& show, const std::filesystem::path& player,
                        const std::filesystem::path& output);

}  // namespace lanternslide::tools
