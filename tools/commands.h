#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace lanternslide::tools {

// The subcommands of lanternslide-tool. Each takes the arguments after its name, writes its
// report to `out` and its errors to `err`, and returns the process exit status.
int RunBuild(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunInspect(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunExtract(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace lanternslide::tools
