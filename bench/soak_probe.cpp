// Starts a slideshow program and counts its slides from outside, by watching the middle of the
// screen, to see whether its memory stays flat over a long run. The show's pictures each carry
// a block of their own colour in the middle and are shown in list order, so the colour there
// says which picture is up; the slides between two looks are counted from the step in that
// order (fewer than the number of pictures can pass between two looks at the rates a soak
// runs at).
//
// Usage: soak-probe FIRST LAST TIMEOUT_SECONDS COLOUR... -- COMMAND [ARGUMENTS...]
//   COLOUR   the block colours in show order, as RRGGBB hexadecimal
// Prints one line of "key value" pairs:
//   rss_first_kb   the program's resident memory (VmRSS) when slide FIRST was seen
//   rss_last_kb    the same at slide LAST
//   growth_kb      rss_last_kb - rss_first_kb
//   slides         the slides counted (LAST, unless the time ran out)
//   seconds        from the start to slide LAST
// Exits with 1 when the program ends early or the time runs out before slide LAST.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The index of the colour nearest to `pixel`, or -1 when none is near (black, a transition).
int Classify(unsigned long pixel, const std::vector<unsigned long>& colours) {
  constexpr int kTolerance = 24;  // per channel: JPEG keeps a flat block within a few levels
  for (std::size_t i = 0; i < colours.size(); ++i) {
    bool near = true;
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((pixel >> shift) & 0xFF);
      const int b = static_cast<int>((colours[i] >> shift) & 0xFF);
      near = near && std::abs(a - b) <= kTolerance;
    }
    if (near) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int dashes = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      dashes = i;
      break;
    }
  }
  if (dashes < 6 || dashes + 1 >= argc) {
    std::fprintf(stderr,
                 "usage: soak-probe FIRST LAST TIMEOUT_SECONDS COLOUR... -- COMMAND [ARGS...]\n");
    return 2;
  }
  const long first = std::atol(argv[1]);
  const long last = std::atol(argv[2]);
  const double timeout = std::atof(argv[3]);
  std::vector<unsigned long> colours;
  for (int i = 4; i < dashes; ++i) colours.push_back(std::strtoul(argv[i], nullptr, 16));

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "soak-probe: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
  const int y = DisplayHeight(display, DefaultScreen(display)) / 2;

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[dashes + 1], argv + dashes + 1);
    _exit(127);
  }

  const auto count = static_cast<long>(colours.size());
  long slides = 0;
  int shown = -1;
  long rssFirst = -1, rssLast = -1;
  double seconds = 0;
  int result = 1;
  for (;;) {
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds >= timeout) {
      std::fprintf(stderr, "soak-probe: the time ran out after %ld slides\n", slides);
      break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "soak-probe: the command ended early\n");
      XCloseDisplay(display);
      return 1;
    }
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = image != nullptr ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
    if (image != nullptr) XDestroyImage(image);
    const int now = Classify(pixel, colours);
    if (now >= 0 && now != shown) {
      // The first picture counts as slide 1; after it, the steps forward in list order.
      slides += shown < 0 ? 1 : ((now - shown) % count + count) % count;
      shown = now;
      if (rssFirst < 0 && slides >= first) rssFirst = ResidentKb(child);
      if (slides >= last) {
        rssLast = ResidentKb(child);
        result = 0;
        break;
      }
    }
    usleep(200);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  std::printf("rss_first_kb %ld rss_last_kb %ld growth_kb %ld slides %ld seconds %.1f\n", rssFirst,
              rssLast, rssLast >= 0 && rssFirst >= 0 ? rssLast - rssFirst : 0L, slides, seconds);
  return result;
}
