#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_window.h"

namespace lanternslide::platform::x11 {

using surface::Point;
using surface::Rect;

namespace {

Atom Intern(::Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

// ---- Display

X11Display::X11Display() {
  display_ = XOpenDisplay(nullptr);
  // A display that is there has, rarely, refused a first connection on a busy machine (a show
  // started by a test just after its server answered another client): a named display is
  // asked again for about a second before the show gives up.
  const char* wanted = std::getenv("DISPLAY");
  for (int tries = 0; display_ == nullptr && wanted != nullptr && *wanted != '\0' && tries < 10;
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display_ = XOpenDisplay(nullptr);
  }
  if (display_ == nullptr) {
    // XDisplayName tells which display was tried: $DISPLAY, or none at all.
    const char* name = XDisplayName(nullptr);
    throw std::runtime_error(std::string("cannot open the X display \"") +
                             (name != nullptr ? name : "") + "\"");
  }
  CountProtocolErrors(display_);
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  visual_ = DefaultVisual(display_, screen_);
  depth_ = DefaultDepth(display_, screen_);

  int major = 0, minor = 0;
  Bool pixmaps = False;
  shm_ = XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
  int eventBase = 0, errorBase = 0;
  randr_ = XRRQueryExtension(display_, &eventBase, &errorBase) &&
           XRRQueryVersion(display_, &major, &minor) && (major > 1 || minor >= 5);
  if (randr_) {
    // The monitors are asked once and again only when the server says they changed.
    randrEventBase_ = eventBase;
    XRRSelectInput(display_, root_,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }

  atomWmProtocols = Intern(display_, "WM_PROTOCOLS");
  atomWmDelete = Intern(display_, "WM_DELETE_WINDOW");
  atomNetWmState = Intern(display_, "_NET_WM_STATE");
  atomNetWmStateFullscreen = Intern(display_, "_NET_WM_STATE_FULLSCREEN");
  atomNetWmStateAbove = Intern(display_, "_NET_WM_STATE_ABOVE");
  atomNetWmStateSkipTaskbar = Intern(display_, "_NET_WM_STATE_SKIP_TASKBAR");
  atomNetWmName = Intern(display_, "_NET_WM_NAME");
  atomNetWmPid = Intern(display_, "_NET_WM_PID");
  atomNetFullscreenMonitors = Intern(display_, "_NET_WM_FULLSCREEN_MONITORS");
  atomNetSupportingWmCheck = Intern(display_, "_NET_SUPPORTING_WM_CHECK");
  atomMotifHints = Intern(display_, "_MOTIF_WM_HINTS");
  atomUtf8 = Intern(display_, "UTF8_STRING");

  // The invisible pointer: a 1 by 1 cursor whose mask shows nothing.
  static const char kEmpty[1] = {0};
  const Pixmap blank = XCreateBitmapFromData(display_, root_, kEmpty, 1, 1);
  XColor black{};
  invisible_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
  XFreePixmap(display_, blank);
}

X11Display::~X11Display() {
  if (invisible_ != None) XFreeCursor(display_, invisible_);
  XCloseDisplay(display_);
}

bool X11Display::WindowManagerRuns() const {
  // An EWMH window manager names its check window on the root, and the window names itself.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool runs = false;
  if (XGetWindowProperty(display_, root_, atomNetSupportingWmCheck, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    runs = *reinterpret_cast<::Window*>(data) != None;
  }
  if (data != nullptr) XFree(data);
  return runs;
}

const std::vector<X11Display::Monitor>& X11Display::Monitors() const {
  if (!monitors_) monitors_ = AskMonitors();
  return *monitors_;
}

std::vector<X11Display::Monitor> X11Display::AskMonitors() const {
  std::vector<Monitor> monitors;
  if (randr_) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
      if (info[i].width <= 0 || info[i].height <= 0) continue;
      monitors.push_back(
          {{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
           info[i].mheight,
           info[i].primary != 0});
    }
    if (info != nullptr) XRRFreeMonitors(info);
  }
  if (monitors.empty()) {
    monitors.push_back({{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)},
                        DisplayHeightMM(display_, screen_),
                        true});
  }
  return monitors;
}

Rect X11Display::PrimaryMonitor() const {
  const std::vector<Monitor>& monitors = Monitors();
  for (const Monitor& m : monitors) {
    if (m.primary) return m.bounds;
  }
  return monitors.front().bounds;
}

Rect X11Display::Desktop() const {
  return {0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
}

Rect X11Display::ScreenBounds() const {
  if (Hosted()) return hostBounds_;
  const Rect primary = PrimaryMonitor();
  return {0, 0, primary.Width(), primary.Height()};
}

int X11Display::PixelsPerInch() const {
  const std::vector<Monitor>& monitors = Monitors();
  const Monitor* primary = &monitors.front();
  for (const Monitor& m : monitors) {
    if (m.primary) primary = &m;
  }
  if (primary->heightMm <= 0) return 96;
  const double ppi = primary->bounds.Height() * 25.4 / primary->heightMm;
  // Projectors and some television sets report sizes that give nonsense: those count as
  // unknown.
  if (!(ppi >= 40 && ppi <= 640)) return 96;
  return static_cast<int>(std::lround(ppi));
}

int X11Display::ShowCursor(bool show) {
  const bool wasHidden = cursorCount_ < 0;
  cursorCount_ += show ? 1 : -1;
  if (wasHidden != (cursorCount_ < 0)) {
    for (X11Window* w : windows_) w->ApplyCursor();
    XFlush(display_);
  }
  return cursorCount_;
}

Point X11Display::CursorPosition() const {
  ::Window rootReturn = None, child = None;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
  const Rect primary = PrimaryMonitor();
  return {rootX - primary.left, rootY - primary.top};
}

std::unique_ptr<NativeWindow> X11Display::CreateNativeWindow(const Rect& bounds,
                                                             std::string_view title) {
  if (Hosted() && !hostTaken_) {
    hostTaken_ = true;
    return std::make_unique<X11Window>(*this, host_, hostBounds_);
  }
  return std::make_unique<X11Window>(*this, bounds, title);
}

bool X11Display::HostIn(::Window window) {
  if (window == None) return false;
  // Its destruction is asked for before the window is looked at: a window that is there when
  // it is looked at then reports its end, however soon that comes, also before the show has
  // wrapped it in a window of its own.
  XSelectInput(display_, window, StructureNotifyMask);
  XWindowAttributes attributes{};
  // A window that only takes input has no pixels to show anything in.
  if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.c_class == InputOnly) {
    return false;
  }
  host_ = window;
  hostBounds_ = {0, 0, attributes.width, attributes.height};
  return true;
}

std::unique_ptr<X11Window> X11Display::AdoptForeignWindow(::Window window) {
  XWindowAttributes attributes{};
  if (window == None || XGetWindowAttributes(display_, window, &attributes) == 0) return nullptr;
  return std::make_unique<X11Window>(*this, window,
                                     Rect{0, 0, attributes.width, attributes.height});
}

void X11Display::Register(X11Window* window) { windows_.push_back(window); }
void X11Display::Unregister(X11Window* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

X11Window* X11Display::Find(::Window window) const {
  for (X11Window* w : windows_) {
    if (w->XWindow() == window) return w;
  }
  return nullptr;
}

void X11Display::ApplyAll() {
  for (X11Window* w : windows_) w->Apply();
  if (suspended_ == 0) {
    for (X11Window* w : windows_) {
      if (w->WantsGrab()) w->TryGrab();
    }
  }
  XFlush(display_);
}

bool X11Display::GrabPending() const {
  if (suspended_ != 0) return false;
  return std::any_of(windows_.begin(), windows_.end(), [](X11Window* w) { return w->WantsGrab(); });
}

std::optional<NativeEvent> X11Display::Translate(const XEvent& event) {
  if (randr_ && (event.type == randrEventBase_ + RRScreenChangeNotify ||
                 event.type == randrEventBase_ + RRNotify)) {
    XEvent copy = event;
    XRRUpdateConfiguration(&copy);
    monitors_.reset();
    return std::nullopt;
  }
  if (event.type == GenericEvent) {
    if (onGenericEvent) {
      XEvent copy = event;
      onGenericEvent(copy);
    }
    return std::nullopt;
  }
  if (Hosted() && event.type == DestroyNotify && event.xdestroywindow.window == host_) {
    // The host is done with the program (see X11Window::Translate), whether or not the
    // window has been taken yet.
    return NativeEvent::Of(NativeEvent::Kind::kQuit, 0);
  }
  X11Window* window = Find(event.xany.window);
  if (window == nullptr) return std::nullopt;
  return window->Translate(event);
}

void X11Display::Suspend() {
  if (suspended_++ != 0) return;
  for (X11Window* w : windows_) {
    w->Ungrab();
    w->StepDown(true);
  }
  XSync(display_, False);
}

void X11Display::Resume() {
  if (--suspended_ != 0) return;
  for (X11Window* w : windows_) w->StepDown(false);
  ApplyAll();
}

unsigned long X11Display::ErrorMark() const { return ProtocolErrorCount(); }
bool X11Display::ErrorsSince(unsigned long mark) { return ProtocolErrorCount() != mark; }

}  // namespace lanternslide::platform::x11
