#include "platform/x11/x11_host_window.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"

namespace lanternslide::platform::x11 {

namespace {

extern "C" int OnHostDisplayLost(::Display*) { _exit(0); }

class X11HostWindow final : public HostWindow {
 public:
  explicit X11HostWindow(::Window window) : host_(window) {
    XSetIOErrorHandler(OnHostDisplayLost);
    Watch();
  }

  State CurrentState() override {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_.Xlib(), host_, &attributes) == 0) return State::kGone;
    // A window that only takes input has no pixels: as good as none.
    if (attributes.c_class == InputOnly) return State::kGone;
    return attributes.map_state == IsViewable ? State::kViewable : State::kHidden;
  }

  surface::Rect ClientBounds() override {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_.Xlib(), host_, &attributes) == 0) return {};
    return {0, 0, attributes.width, attributes.height};
  }

  Change Wait() override {
    ::Display* dpy = display_.Xlib();
    for (;;) {
      XEvent event;
      XNextEvent(dpy, &event);  // blocks in the connection's read: no spinning
      switch (event.type) {
        case Expose:
          if (event.xexpose.window != host_) continue;
          // The rest of this exposure, and any other already queued, is one redraw.
          while (XCheckTypedWindowEvent(dpy, host_, Expose, &event)) {
          }
          return Change::kExposed;
        case ReparentNotify:
          Watch();  // the windows it lies in are others now
          return Change::kState;
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
        case VisibilityNotify:
          return Change::kState;
        default:
          continue;
      }
    }
  }

  void Draw(const surface::Bitmap& picture) override {
    if (!canvas_) canvas_ = display_.AdoptForeignWindow(host_);
    if (canvas_) canvas_->Present(picture, {0, 0}, picture.Bounds());
  }

 private:
  // Asks for the host's own events and for the mapping of every window above it up to the
  // root: a host whose parent is unmapped cannot be seen either, and says nothing itself.
  void Watch() {
    ::Display* dpy = display_.Xlib();
    const long own = StructureNotifyMask | VisibilityChangeMask | ExposureMask;
    XSelectInput(dpy, host_, own);
    ::Window at = host_;
    for (int depth = 0; depth < 64; ++depth) {
      ::Window root = None, parent = None;
      ::Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(dpy, at, &root, &parent, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (parent == None || parent == root) break;
      if (std::find(watched_.begin(), watched_.end(), parent) == watched_.end()) {
        XSelectInput(dpy, parent, StructureNotifyMask);
        watched_.push_back(parent);
      }
      at = parent;
    }
    XFlush(dpy);
  }

  X11Display display_;
  ::Window host_;
  std::vector<::Window> watched_;
  std::unique_ptr<X11Window> canvas_;
};

}  // namespace

std::unique_ptr<HostWindow> OpenHostWindow(std::uint32_t window) {
  return std::make_unique<X11HostWindow>(static_cast<::Window>(window));
}

}  // namespace lanternslide::platform::x11
