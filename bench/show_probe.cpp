// Starts a slideshow program and watches it as a benchmark: when it first covers the screen with
// black and when its first picture appears, how much processor time it and its threads take, how
// much it takes in the quiet second before each new picture, and its peak resident memory. Any
// slideshow can be watched the same way, so the player and a peer are measured alike.
//
// Usage: show-probe [--monitors N] SECONDS -- COMMAND [ARGUMENTS...]
// With --monitors N the screen is first divided into N monitors side by side (RandR monitors,
// which a virtual X server takes as it takes real ones); they are removed again at the end.
// Prints one line of "key value" pairs:
//   black_window_ms   from the start of the command to the first time every monitor is covered:
//                     each of its sampled points black, or, for the monitor the pictures are
//                     shown on, the picture; -1 when that never happened. A black root window
//                     is painted grey before the start, so that a black window can be seen.
//   first_picture_ms  from the start to the first time the primary monitor shows a picture: at
//                     least half of its sampled points are not black and differ from the start;
//                     -1 when that never happened
//   cpu_percent       processor time over wall time, from the start to the end
//   quiet_percent     the largest share of processor time in a quiet second: from 1.8 s to
//                     2.8 s after the screen last changed, where the next change is at least
//                     2.9 s after that one (a show 3 s apart is then waiting for its next step)
//   quiet_windows     how many such seconds were measured
//   peak_rss_kb       the process's peak resident memory (VmHWM)
//   monitors          how many monitors were watched
// The screen is sampled every 5 ms until the first picture, then every 20 ms.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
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

struct Monitor {
  int x, y, width, height;
  bool primary;
};

// The monitors the server reports, the primary first; the whole screen when it reports none.
std::vector<Monitor> AskMonitors(Display* display, Window root) {
  std::vector<Monitor> monitors;
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
  for (int i = 0; info != nullptr && i < count; ++i) {
    if (info[i].width <= 0 || info[i].height <= 0) continue;
    monitors.push_back(
        {info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
  }
  if (info != nullptr) XRRFreeMonitors(info);
  std::stable_partition(monitors.begin(), monitors.end(),
                        [](const Monitor& m) { return m.primary; });
  if (monitors.empty()) {
    const int screen = DefaultScreen(display);
    monitors.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true});
  }
  return monitors;
}

// Divides the screen into `count` monitors side by side, named LS-PROBE-<i>; the first is the
// primary. Returns their names' atoms, for RemoveMonitors.
std::vector<Atom> SplitScreen(Display* display, Window root, int count) {
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  // The first monitor takes over the screen's output, whose own monitor then goes away.
  RROutput output = None;
  if (XRRScreenResources* resources = XRRGetScreenResources(display, root)) {
    if (resources->noutput > 0) output = resources->outputs[0];
    XRRFreeScreenResources(resources);
  }
  std::vector<Atom> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = "LS-PROBE-" + std::to_string(i);
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, i == 0 && output != None ? 1 : 0);
    if (monitor->noutput > 0) monitor->outputs[0] = output;
    monitor->name = XInternAtom(display, name.c_str(), False);
    monitor->primary = i == 0;
    monitor->automatic = False;
    monitor->x = i * width / count;
    monitor->y = 0;
    monitor->width = (i + 1) * width / count - monitor->x;
    monitor->height = height;
    monitor->mwidth = monitor->width * 254 / 960;
    monitor->mheight = monitor->height * 254 / 960;
    XRRSetMonitor(display, root, monitor);
    names.push_back(monitor->name);
    XRRFreeMonitors(monitor);
  }
  XSync(display, False);
  return names;
}

void RemoveMonitors(Display* display, Window root, const std::vector<Atom>& names) {
  for (const Atom name : names) XRRDeleteMonitor(display, root, name);
  XSync(display, False);
}

constexpr int kGrid = 6;

// The colours of a grid of points of each monitor, monitor after monitor.
std::vector<unsigned long> Sample(Display* display, Window root,
                                  const std::vector<Monitor>& monitors) {
  std::vector<unsigned long> pixels;
  for (const Monitor& m : monitors) {
    for (int gy = 0; gy < kGrid; ++gy) {
      for (int gx = 0; gx < kGrid; ++gx) {
        const int x = m.x + (2 * gx + 1) * m.width / (2 * kGrid);
        const int y = m.y + (2 * gy + 1) * m.height / (2 * kGrid);
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        pixels.push_back(image != nullptr ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0);
        if (image != nullptr) XDestroyImage(image);
      }
    }
  }
  return pixels;
}

constexpr std::size_t kPoints = kGrid * kGrid;

bool AllBlack(const std::vector<unsigned long>& pixels, std::size_t monitor) {
  return std::all_of(pixels.begin() + static_cast<std::ptrdiff_t>(monitor * kPoints),
                     pixels.begin() + static_cast<std::ptrdiff_t>((monitor + 1) * kPoints),
                     [](unsigned long p) { return p == 0; });
}

// Whether the primary monitor (the first) shows a picture: at least half of its points are
// neither black nor what they were before the start.
bool ShowsPicture(const std::vector<unsigned long>& now, const std::vector<unsigned long>& before) {
  std::size_t picture = 0;
  for (std::size_t i = 0; i < kPoints; ++i) {
    if (now[i] != 0 && now[i] != before[i]) ++picture;
  }
  return 2 * picture >= kPoints;
}

}  // namespace

int main(int argc, char** argv) {
  int monitorCount = 0;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--monitors") {
    monitorCount = std::atoi(argv[2]);
    first = 3;
  }
  if (argc < first + 3 || std::string(argv[first + 1]) != "--" || monitorCount < 0) {
    std::fprintf(stderr, "usage: show-probe [--monitors N] SECONDS -- COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const double seconds = std::atof(argv[first]);
  char** command = argv + first + 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "show-probe: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  std::vector<Atom> madeMonitors;
  if (monitorCount > 0) madeMonitors = SplitScreen(display, root, monitorCount);
  const std::vector<Monitor> monitors = AskMonitors(display, root);
  std::vector<unsigned long> before = Sample(display, root, monitors);
  auto blackSomewhere = [&] {
    bool black = false;
    for (std::size_t m = 0; m < monitors.size(); ++m) black |= AllBlack(before, m);
    return black;
  };
  if (blackSomewhere()) {
    // A server started without its woven background (as recent ones are) shows black: the root
    // is painted grey, so that a black window over it can be seen.
    XSetWindowBackground(display, root, 0x5a5a5a);
    XClearWindow(display, root);
    XSync(display, False);
    before = Sample(display, root, monitors);
  }
  const bool blackBackground = blackSomewhere();
  if (blackBackground) {
    std::fprintf(stderr, "show-probe: the screen is black before the start: no black window "
                         "can be seen\n");
  }

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    _exit(127);
  }

  struct Point {
    double t;
    std::uint64_t cpu;
  };
  std::vector<Point> points;
  std::vector<double> quietFrom;  // the last change before each quiet spell of 2.9 s or more
  double blackWindow = -1, firstPicture = -1, lastChange = -1;
  std::vector<unsigned long> previous = before;
  for (;;) {
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (t >= seconds) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "show-probe: the command ended early\n");
      if (!madeMonitors.empty()) RemoveMonitors(display, root, madeMonitors);
      return 1;
    }
    const std::uint64_t cpu = CpuNanoseconds(child);
    points.push_back({t, cpu});
    const std::vector<unsigned long> now = Sample(display, root, monitors);
    if (firstPicture < 0 && ShowsPicture(now, before)) firstPicture = t;
    if (blackWindow < 0 && !blackBackground) {
      bool covered = true;
      for (std::size_t m = 0; m < monitors.size(); ++m) {
        covered = covered && (AllBlack(now, m) || (m == 0 && firstPicture >= 0));
      }
      if (covered) blackWindow = t;
    }
    if (now != previous) {
      if (lastChange >= 0 && t - lastChange >= 2.9) quietFrom.push_back(lastChange);
      lastChange = t;
      previous = now;
    }
    usleep(firstPicture < 0 ? 5000 : 20000);
  }
  const std::uint64_t cpuEnd = CpuNanoseconds(child);
  const double end = std::chrono::duration<double>(Clock::now() - start).count();
  const long rss = PeakRssKb(child);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (!madeMonitors.empty()) RemoveMonitors(display, root, madeMonitors);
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
      "black_window_ms %.0f first_picture_ms %.0f cpu_percent %.2f quiet_percent %.3f "
      "quiet_windows %d peak_rss_kb %ld monitors %zu\n",
      blackWindow >= 0 ? blackWindow * 1000 : -1.0,
      firstPicture >= 0 ? firstPicture * 1000 : -1.0,
      100.0 * static_cast<double>(cpuEnd) / 1e9 / end, quiet, windows, rss, monitors.size());
  return 0;
}
