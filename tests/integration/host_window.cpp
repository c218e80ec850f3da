// A stand-in for a program that gives the player one of its windows to draw in (the display
// settings, a screen-saver host): it maps a plain grey window of the given size and place on
// the display that DISPLAY names, prints the window's id in decimal, and then keeps the window
// until it is ended by a signal. The tests unmap it, cover it and end it with xdotool and kill.
// With "input-only" the window takes input but cannot be drawn in (an id no host would give);
// with "argb" it has a 32-bit visual with an alpha channel, as windows under a compositor may.
// "pixel ID X Y" prints the pixel value at (X, Y) of window ID in hexadecimal, as the server
// holds it (alpha included), and ends.
// Usage: host_window WIDTH HEIGHT X Y [input-only | argb]
//        host_window pixel ID X Y

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int PrintPixel(Display* display, char** argv) {
  const Window window = std::strtoul(argv[2], nullptr, 0);
  XImage* image =
      XGetImage(display, window, std::atoi(argv[3]), std::atoi(argv[4]), 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "host_window: cannot read window %s\n", argv[2]);
    return 1;
  }
  std::printf("%08lx\n", XGetPixel(image, 0, 0));
  XDestroyImage(image);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool probe = argc == 5 && std::strcmp(argv[1], "pixel") == 0;
  const char* kind = argc == 6 ? argv[5] : "";
  const bool inputOnly = std::strcmp(kind, "input-only") == 0;
  const bool argb = std::strcmp(kind, "argb") == 0;
  if (!probe && argc != 5 && !inputOnly && !argb) {
    std::fprintf(stderr,
                 "usage: host_window WIDTH HEIGHT X Y [input-only | argb]\n"
                 "       host_window pixel ID X Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "host_window: no display\n");
    return 1;
  }
  if (probe) {
    const int status = PrintPixel(display, argv);
    XCloseDisplay(display);
    return status;
  }

  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x808080;  // grey on the usual 24-bit visual
  attributes.override_redirect = False;
  unsigned long mask = CWBackPixel;
  int depth = CopyFromParent;
  Visual* visual = CopyFromParent;
  if (inputOnly) {
    depth = 0;
    mask = 0;
  } else if (argb) {
    XVisualInfo info;
    if (XMatchVisualInfo(display, screen, 32, TrueColor, &info) == 0) {
      std::fprintf(stderr, "host_window: no 32-bit visual\n");
      return 1;
    }
    depth = 32;
    visual = info.visual;
    attributes.background_pixel = 0xFF808080;  // opaque grey
    attributes.border_pixel = 0;
    attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
    mask |= CWBorderPixel | CWColormap;
  }
  const Window window = XCreateWindow(
      display, root, std::atoi(argv[3]), std::atoi(argv[4]),
      static_cast<unsigned>(std::atoi(argv[1])), static_cast<unsigned>(std::atoi(argv[2])), 0,
      depth, inputOnly ? InputOnly : InputOutput, visual, mask, &attributes);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  // The id is printed once the window is on the screen.
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("%lu\n", window);
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}
