// lanternslide-tool: builds, inspects, extracts and rebases Lanternslide shows, and renders
// the transition styles.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "render.h"
#include "tool_version.h"
#ifdef _WIN32
#include "platform/win32/win32_console.h"
#include "platform/win32/windows_system_services.h"
#endif

namespace {

constexpr std::string_view kHelp =
    "Usage: lanternslide-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  build     make a show from a show description (TOML)\n"
    "  inspect   print a show's trailer, settings and records; exit 1 when it is damaged\n"
    "  extract   write a show's pictures, music and movies into a folder\n"
    "  rebase    move a show built onto another player file onto this player\n"
    "  render    render the frames of a transition style to PNG files\n"
    "\n"
    "'lanternslide-tool COMMAND --help' describes a command.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace lanternslide::tools;
#ifdef _WIN32
  // Windows hands main() its arguments in the system's narrow code page, which cannot hold
  // every file name: they are taken from the wide command line instead, as UTF-8, the text
  // the tool also writes (and the console is told so).
  static_cast<void>(argc);
  static_cast<void>(argv);
  const lanternslide::platform::win32::Utf8Console console;
  const std::vector<std::string> owned = lanternslide::platform::win32::ProgramArguments();
  std::vector<std::string_view> args(owned.begin(), owned.end());
#else
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    (args.empty() ? std::cerr : std::cout) << kHelp;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "lanternslide-tool " << kToolVersion << '\n';
    return 0;
  }
  const std::string_view command = args[0];
  const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
  if (command == "build") return RunBuild(rest, std::cout, std::cerr);
  if (command == "inspect") return RunInspect(rest, std::cout, std::cerr);
  if (command == "extract") return RunExtract(rest, std::cout, std::cerr);
  if (command == "rebase") return RunRebase(rest, std::cout, std::cerr);
  if (command == "render") return RunRender(rest, std::cout, std::cerr);
  std::cerr << "lanternslide-tool: unknown command '" << command << "'\n" << kHelp;
  return 2;
}
