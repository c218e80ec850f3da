// Writes a vector Flash movie for the screen tests of the Flash helper (swf_assembly.h says what
// it shows).
// Usage: ls_flash_movie OUT [--frames N] [--rate FPS] [--quit FRAME] [--background RRGGBB]
//                       [--as3] [--compressed] [--page-script SCRIPT]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/swf_assembly.h"

// Turns the command line into a VectorMovie, has VectorMovieFile build the bytes and writes them
// to the path in the first argument. The options are read before the output is opened, so a wrong
// one ends with status 2 and leaves an existing file as it was.
int main(int argc, char** argv) {
  namespace swf = lanternslide::testing::swf;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: ls_flash_movie OUT [--frames N] [--rate FPS] [--quit FRAME] "
                 "[--background RRGGBB] [--as3] [--compressed] [--page-script SCRIPT]\n");
    return 2;
  }
  swf::VectorMovie movie;
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Without a following argument the options that take a value match no branch, so a trailing
    // "--rate" ends in the unknown option message and nothing past argv is read.
    const bool hasValue = i + 1 < argc;
    if (option == "--frames" && hasValue) {
      movie.frames = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (option == "--rate" && hasValue) {
      movie.rate = std::atof(argv[++i]);
    } else if (option == "--quit" && hasValue) {
      movie.quitFrame = std::atoi(argv[++i]);
    } else if (option == "--background" && hasValue) {
      movie.background = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
    } else if (option == "--as3") {
      movie.actionScript3 = true;
    } else if (option == "--compressed") {
      movie.compressed = true;
    } else if (option == "--page-script" && hasValue) {
      movie.pageScript = argv[++i];
    } else {
      std::fprintf(stderr, "ls_flash_movie: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  const swf::Bytes bytes = swf::VectorMovieFile(movie);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open sets the stream's fail bit and write() leaves it set, so a path that cannot be
  // opened also gives 1 here.
  return out ? 0 : 1;
}
