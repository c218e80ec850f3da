#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string_view>

#include "package/byte_source.h"

namespace lanternslide::tools {

// The subcommands of lanternslide-tool. Each takes the arguments after its name, writes its
// report to `out` and its errors to `err`, and returns the process exit status.
int RunBuild(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunInspect(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunExtract(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunRebase(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// The description `extract` writes beside the files.
inline constexpr std::string_view kExtractedDescription = "show.toml";

// What `extract` does once the show is open: walks it whole first (a damaged show, or one whose
// lists name the same bytes again, is refused before the folder is touched), then writes each
// picture, music file and movie as a new file in `folder` (see OutputFolder), and the
// description kExtractedDescription that builds the same show from them. On any failure the
// files made so far are removed. Returns the exit status.
int ExtractShow(package::ByteSource& show, const std::filesystem::path& folder, bool force,
                std::ostream& out, std::ostream& err);

}  // namespace lanternslide::tools
