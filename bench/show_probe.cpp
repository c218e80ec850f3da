// Starts a slideshow program and watches it as a benchmark: when its first picture appears on
// the screen, how much processor time it and its threads take, how much it takes in the quiet
// second before each new picture, and its peak resident memory. Any slideshow can be watched
// the same way, so the player and a peer are measured alike.
//
// Usage: show-probe SECONDS -- COMMAND [ARGUMENTS...]
// Prints one line of "key value" pairs:
//   first_picture_ms  from the start of the command to the first change of the screen
//   cpu_percent       processor time over wall time, from the start to the end
//   quiet_percent     the largest share of processor time in a quiet second: from 1.8 s to
//                     2.8 s after the screen last changed, where the next change is at least
//                     2.9 s after that one (a show 3 s apart is then waiting for its next step;
//                     the decoding of the next picture comes after this second)
//   quiet_windows     how many such seconds were measured
//   peak_rss_kb       the process's peak resident memory (VmHWM)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Processor time of every thread of `pid`, in nanoseconds.
std::uint64_t CpuNanoseconds(pid_t pid) {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    std::uint64_t onCpu = 0;
    if (stat >> onCpu) total += onCpu;
  }
  closedir(dir);
  return total;
}

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The colours of a grid of points of the root window.
std::vector<unsigned long> Sample(Display* display, Window root, int width, int height) {
  constexpr int kGrid = 6;
  std::vector<unsigned long> pixels;
  for (int gy = 0; gy < kGrid; ++gy) {
    for (int gx = 0; gx < kGrid; ++gx) {
      const int x = (2 * gx + 1) * width / (2 * kGrid);
      const int y = (2 * gy + 1) * height / (2 * kGrid);
      XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
      pixels.push_back(image != nullptr ? XGetPixel(image, 0, 0) : 0);
      if (image != nullptr) XDestroyImage(image);
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[2]) != "--") {
    std::fprintf(stderr, "usage: show-probe SECONDS -- COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "show-probe: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const std::vector<unsigned long> before = Sample(display, root, width, height);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }

  struct Point {
    double t;
    std::uint64_t cpu;
  };
  std::vector<Point> points;
  std::vector<double> quietFrom;  // the last change before each quiet spell of 2.9 s or more
  double firstPicture = -1, lastChange = -1;
  std::vector<unsigned long> previous = before;
  for (;;) {
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (t >= seconds) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "show-probe: the command ended early\n");
      return 1;
    }
    const std::uint64_t cpu = CpuNanoseconds(child);
    points.push_back({t, cpu});
    const std::vector<unsigned long> now = Sample(display, root, width, height);
    if (now != previous) {
      if (firstPicture < 0 && now != before) {
        firstPicture = t;
      }
      if (lastChange >= 0 && t - lastChange >= 2.9) quietFrom.push_back(lastChange);
      lastChange = t;
      previous = now;
    }
    usleep(20000);
  }
  const std::uint64_t cpuEnd = CpuNanoseconds(child);
  const double end = std::chrono::duration<double>(Clock::now() - start).count();
  const long rss = PeakRssKb(child);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(display);

  double quiet = 0;
  int windows = 0;
  for (const double last : quietFrom) {
    const double from = last + 1.8, to = last + 2.8;
    const Point* a = nullptr;
    const Point* b = nullptr;
    for (const Point& p : points) {
      if (a == nullptr && p.t >= from) a = &p;
      if (p.t <= to) b = &p;
    }
    if (a == nullptr || b == nullptr || b->t <= a->t) continue;
    quiet = std::max(quiet, 100.0 * static_cast<double>(b->cpu - a->cpu) / 1e9 / (b->t - a->t));
    ++windows;
  }
  std::printf(
      "first_picture_ms %.0f cpu_percent %.2f quiet_percent %.3f quiet_windows %d peak_rss_kb "
      "%ld\n",
      firstPicture >= 0 ? firstPicture * 1000 : -1.0,
      100.0 * static_cast<double>(cpuEnd) / 1e9 / end, quiet, windows, rss);
  return 0;
}
