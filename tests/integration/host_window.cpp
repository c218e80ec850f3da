// A stand-in for a program that gives the player one of its windows to draw in (the display
// settings, a screen-saver host): it maps a plain grey window of the given size and place on
// the display that DISPLAY names, prints the window's id in decimal, and then keeps the window
// until it is ended by a signal. The tests unmap it, cover it and end it with xdotool and kill.
// With "input-only" the window takes input but cannot be drawn in (an id no host would give).
// Usage: host_window WIDTH HEIGHT X Y [input-only]

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool inputOnly = argc == 6 && std::strcmp(argv[5], "input-only") == 0;
  if (argc != 5 && !inputOnly) {
    std::fprintf(stderr, "usage: host_window WIDTH HEIGHT X Y [input-only]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "host_window: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x808080;  // grey on the usual 24-bit visual
  attributes.override_redirect = False;
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), std::atoi(argv[3]), std::atoi(argv[4]),
      static_cast<unsigned>(std::atoi(argv[1])), static_cast<unsigned>(std::atoi(argv[2])), 0,
      inputOnly ? 0 : CopyFromParent, inputOnly ? InputOnly : InputOutput, CopyFromParent,
      inputOnly ? 0 : CWBackPixel, &attributes);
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
