#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace lanternslide::platform::x11 {

using surface::BgrToBgrx;
using surface::BgrxToBgr;
using surface::Bitmap;
using surface::Point;
using surface::Rect;

namespace {

int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int MaskBits(unsigned long mask) {
  int bits = 0;
  for (; mask != 0; mask >>= 1) bits += static_cast<int>(mask & 1u);
  return bits;
}

// Whether the image takes pixels as 32-bit blue, green, red, pad bytes in memory: the usual
// TrueColor visual of depth 24 on a little-endian server. On a visual of depth 32 the pad byte
// is alpha; it is always written as 0xFF, opaque, which a depth-24 visual ignores.
bool IsBgrx(const XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
         image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

// Whether the pixels of `image` (placed with its (0, 0) at `origin`) inside `area` are all
// black. The fourth byte of a 32-bit pixel is padding.
bool AllBlack(const Bitmap& image, Point origin, const Rect& area) {
  const Rect r = surface::Intersect(area, image.Bounds().Offset(origin.x, origin.y));
  const int bpp = image.BytesPerPixel();
  const std::size_t bytes = static_cast<std::size_t>(r.Width()) * bpp;
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* row =
        image.Row(y - origin.y) + static_cast<std::size_t>(r.left - origin.x) * bpp;
    std::uint8_t any = 0;
    if (bpp == 4) {
      for (std::size_t i = 0; i < bytes; i += 4) any |= row[i] | row[i + 1] | row[i + 2];
    } else {
      for (std::size_t i = 0; i < bytes; ++i) any |= row[i];
    }
    if (any != 0) return false;
  }
  return true;
}

// Any other visual, through Xlib's own pixel access: slow, but only servers with unusual
// visuals take it.
struct ChannelLayout {
  int redShift, redBits, greenShift, greenBits, blueShift, blueBits;
  explicit ChannelLayout(const XImage& image)
      : redShift(MaskShift(image.red_mask)),
        redBits(MaskBits(image.red_mask)),
        greenShift(MaskShift(image.green_mask)),
        greenBits(MaskBits(image.green_mask)),
        blueShift(MaskShift(image.blue_mask)),
        blueBits(MaskBits(image.blue_mask)) {}
  static unsigned long Scale(unsigned value, int bits, int shift) {
    return bits >= 8 ? static_cast<unsigned long>(value) << (shift + bits - 8)
                     : static_cast<unsigned long>(value >> (8 - bits)) << shift;
  }
  static std::uint8_t Unscale(unsigned long pixel, int bits, int shift) {
    const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    return static_cast<std::uint8_t>((v * 255 + ((1ul << bits) - 1) / 2) / ((1ul << bits) - 1));
  }
  unsigned long Pack(const std::uint8_t* bgr) const {
    return Scale(bgr[2], redBits, redShift) | Scale(bgr[1], greenBits, greenShift) |
           Scale(bgr[0], blueBits, blueShift);
  }
  void Unpack(unsigned long pixel, std::uint8_t* bgr) const {
    bgr[0] = Unscale(pixel, blueBits, blueShift);
    bgr[1] = Unscale(pixel, greenBits, greenShift);
    bgr[2] = Unscale(pixel, redBits, redShift);
  }
};

}  // namespace

// ---- Window

X11Window::X11Window(X11Display& display, const Rect& bounds, std::string_view title)
    : display_(display), visual_(display.VisualOf()), depth_(display.Depth()), bounds_(bounds) {
  ::Display* dpy = display_.Xlib();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(dpy, display_.ScreenNumber());
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  attributes.colormap = DefaultColormap(dpy, display_.ScreenNumber());
  const int width = std::max(1, bounds.Width());
  const int height = std::max(1, bounds.Height());
  window_ = XCreateWindow(dpy, display_.Root(), bounds.left, bounds.top,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          display_.Depth(), InputOutput, display_.VisualOf(),
                          CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &attributes);
  placed_ = {bounds.left, bounds.top, bounds.left + width, bounds.top + height};
  gc_ = XCreateGC(dpy, window_, 0, nullptr);

  const std::string name(title);
  XStoreName(dpy, window_, name.c_str());
  XChangeProperty(dpy, window_, display_.atomNetWmName, display_.atomUtf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XClassHint hint{};
  std::string resName = "lanternslide", resClass = "Lanternslide";
  hint.res_name = resName.data();
  hint.res_class = resClass.data();
  XSetClassHint(dpy, window_, &hint);
  // Which process the window belongs to, for window managers' rules and tools that look for
  // the program's windows.
  const long pid = static_cast<long>(::getpid());
  XChangeProperty(dpy, window_, display_.atomNetWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSetWMProtocols(dpy, window_, &display_.atomWmDelete, 1);
  // No border and no title bar: the window manager is asked through the Motif hints, which
  // every common manager reads (flags: decorations; decorations: none).
  const long motif[5] = {2, 0, 0, 0, 0};
  XChangeProperty(dpy, window_, display_.atomMotifHints, display_.atomMotifHints, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
  display_.Register(this);
}

X11Window::X11Window(X11Display& display, ::Window foreign, const Rect& bounds)
    : display_(display), window_(foreign), foreign_(true), bounds_(bounds) {
  ::Display* dpy = display_.Xlib();
  XWindowAttributes attributes{};
  XGetWindowAttributes(dpy, foreign, &attributes);
  // The pixels go in the window's own visual, which a host may have chosen for itself.
  visual_ = attributes.visual != nullptr ? attributes.visual : display_.VisualOf();
  depth_ = attributes.visual != nullptr ? attributes.depth : display_.Depth();
  foreignMask_ = attributes.your_event_mask;
  XSelectInput(dpy, foreign, foreignMask_ | ExposureMask | StructureNotifyMask);
  gc_ = XCreateGC(dpy, foreign, 0, nullptr);
  // Drawn in at once: whether it can be seen is its owner's business.
  visible_ = mapped_ = true;
  viewable_ = attributes.map_state == IsViewable;
  dirty_ = false;
  placed_ = bounds;
  display_.Register(this);
}

X11Window::~X11Window() {
  display_.Unregister(this);
  ::Display* dpy = display_.Xlib();
  Ungrab();
  ReleaseImage();
  XFreeGC(dpy, gc_);
  if (foreign_) {
    // The window stays its owner's; a window already gone makes a protocol error, which is
    // only counted.
    XSelectInput(dpy, window_, foreignMask_);
    // The root window shows the desktop's own background again (and its programs are asked to
    // draw what lies on it): the last frame must not stay painted on the desktop.
    if (window_ == display_.Root()) XClearArea(dpy, window_, 0, 0, 0, 0, True);
  } else {
    XDestroyWindow(dpy, window_);
  }
  XFlush(dpy);
}

void X11Window::SetBounds(const Rect& bounds) {
  if (foreign_ || bounds == bounds_) return;
  bounds_ = bounds;
  dirty_ = true;
}

void X11Window::SetVisible(bool visible) {
  if (foreign_ || visible == visible_) return;
  visible_ = visible;
  dirty_ = true;
  if (!visible && mapped_) {
    // Hiding gives the screen, the keyboard and the pointer back at once, not at the next turn
    // of the loop: an ending show may still have slow work to do.
    Ungrab();
    XUnmapWindow(display_.Xlib(), window_);
    XFlush(display_.Xlib());
    mapped_ = false;
  }
}

void X11Window::ApplyChanges() {
  if (foreign_) return;
  if (dirty_) Apply();
  // The server has mapped, moved and painted the window when this returns.
  XSync(display_.Xlib(), False);
  // A window shown before slow work presents its first frame when that work is done: its image
  // (a screen's worth of pages to make present) is made now, beside the work, rather than on
  // the way to that frame.
  if (visible_) EnsureImage();
}

void X11Window::SetTopMost(bool topMost) {
  if (foreign_ || topMost == topMost_) return;
  topMost_ = topMost;
  dirty_ = true;
}

void X11Window::SetFullScreen(bool fullScreen) {
  // A foreign window already is the whole screen the program was given.
  if (foreign_ || fullScreen == fullScreen_) return;
  fullScreen_ = fullScreen;
  if (!fullScreen) Ungrab();
  dirty_ = true;
}

void X11Window::SendWmState(Atom state, bool on) {
  ::Display* dpy = display_.Xlib();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = display_.atomNetWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;  // add or remove
  event.xclient.data.l[1] = static_cast<long>(state);
  event.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(dpy, display_.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

void X11Window::Apply() {
  if (!dirty_ || foreign_) return;
  dirty_ = false;
  ::Display* dpy = display_.Xlib();
  const bool manager = display_.WindowManagerRuns();
  const bool above = topMost_ && !steppedDown_;

  // Without a window manager nothing keeps a full-screen window in place and on top: it goes
  // around the (absent) manager, and is raised whenever it is put on top.
  const bool wantOverride = fullScreen_ && !manager;
  if (wantOverride != overrideRedirect_) {
    if (mapped_ || visible_) {
      XUnmapWindow(dpy, window_);
      mapped_ = false;
      grabbed_ = false;
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = wantOverride ? True : False;
    XChangeWindowAttributes(dpy, window_, CWOverrideRedirect, &attributes);
    overrideRedirect_ = wantOverride;
  }

  if (manager) {
    if (mapped_) {
      SendWmState(display_.atomNetWmStateFullscreen, fullScreen_);
      SendWmState(display_.atomNetWmStateAbove, above);
      SendWmState(display_.atomNetWmStateSkipTaskbar, fullScreen_);
    } else {
      std::vector<Atom> states;
      if (fullScreen_) {
        states.push_back(display_.atomNetWmStateFullscreen);
        states.push_back(display_.atomNetWmStateSkipTaskbar);
      }
      if (above) states.push_back(display_.atomNetWmStateAbove);
      XChangeProperty(dpy, window_, display_.atomNetWmState, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(states.data()),
                      static_cast<int>(states.size()));
    }
  }

  const Rect primary = display_.PrimaryMonitor();
  Rect target = bounds_;
  if (fullScreen_) target = manager ? primary : display_.Desktop();
  target.right = std::max(target.right, target.left + 1);
  target.bottom = std::max(target.bottom, target.top + 1);
  XMoveResizeWindow(dpy, window_, target.left, target.top, static_cast<unsigned>(target.Width()),
                    static_cast<unsigned>(target.Height()));
  placed_ = target;
  clientOffset_ =
      fullScreen_ ? Point{primary.left - target.left, primary.top - target.top} : Point{};

  if (visible_ && !mapped_) {
    XMapRaised(dpy, window_);
    mapped_ = true;  // asked for; MapNotify confirms
  } else if (!visible_ && mapped_) {
    XUnmapWindow(dpy, window_);
    mapped_ = false;
    grabbed_ = false;
  } else if (visible_ && above && !manager) {
    XRaiseWindow(dpy, window_);
  }
  ApplyCursor();
}

void X11Window::ApplyCursor() {
  if (foreign_) return;  // the host's pointer is the host's
  ::Display* dpy = display_.Xlib();
  const ::Cursor cursor = display_.CurrentCursor();
  if (cursor == None) {
    XUndefineCursor(dpy, window_);
  } else {
    XDefineCursor(dpy, window_, cursor);
  }
  if (grabbed_) {
    XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, cursor,
                             CurrentTime);
  }
}

void X11Window::TryGrab() {
  if (grabTries_ >= kMaxGrabTries) return;
  ++grabTries_;
  ::Display* dpy = display_.Xlib();
  const int keyboard =
      XGrabKeyboard(dpy, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  const int pointer =
      XGrabPointer(dpy, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, None, display_.CurrentCursor(), CurrentTime);
  if (keyboard == GrabSuccess && pointer == GrabSuccess) {
    grabbed_ = true;
    grabTries_ = 0;
    return;
  }
  if (keyboard == GrabSuccess) XUngrabKeyboard(dpy, CurrentTime);
  if (pointer == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
}

void X11Window::Ungrab() {
  if (!grabbed_) return;
  ::Display* dpy = display_.Xlib();
  XUngrabKeyboard(dpy, CurrentTime);
  XUngrabPointer(dpy, CurrentTime);
  grabbed_ = false;
}

void X11Window::StepDown(bool down) {
  if (foreign_ || steppedDown_ == down) return;
  steppedDown_ = down;
  if (topMost_) dirty_ = true;
  if (down && overrideRedirect_ && mapped_) XLowerWindow(display_.Xlib(), window_);
  if (down) grabTries_ = 0;
}

// ---- Pixels

// A shared image attached to the server. It is detached when the last of its holders lets it
// go: the window, or a pixel surface made of it.
struct SharedImage final : surface::PixelMemory {
  explicit SharedImage(::Display* display) : dpy(display) {}
  ~SharedImage() override {
    if (attached) {
      XShmDetach(dpy, &info);
      XSync(dpy, False);
    }
    if (info.shmaddr != nullptr) shmdt(info.shmaddr);
    if (image != nullptr) {
      image->data = nullptr;  // the pixels are the segment's, not Xlib's
      XDestroyImage(image);
    }
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  ::Display* dpy;
  XImage* image = nullptr;
  XShmSegmentInfo info{};  // the image refers to it: it stays where it is
  bool attached = false;
};

void X11Window::ReleaseImage() {
  if (image_ == nullptr) return;
  if (imageShared_) {
    shared_.reset();
  } else {
    image_->data = nullptr;  // the pixels are ours, not Xlib's
    XDestroyImage(image_);
  }
  image_ = nullptr;
  imageShared_ = false;
  plainPixels_.clear();
  plainPixels_.shrink_to_fit();
}

void X11Window::EnsureImage() {
  const int width = bounds_.Width();
  const int height = bounds_.Height();
  if (image_ != nullptr && image_->width == width && image_->height == height) return;
  ReleaseImage();
  if (width <= 0 || height <= 0) return;
  ::Display* dpy = display_.Xlib();

  if (display_.HasShm()) {
    auto shared = std::make_shared<SharedImage>(dpy);
    XImage* image = shared->image =
        XShmCreateImage(dpy, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                        &shared->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image != nullptr) {
      XShmSegmentInfo& info = shared->info;
      const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
      info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      void* address = info.shmid >= 0 ? shmat(info.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (address != reinterpret_cast<void*>(-1)) {
#ifdef MADV_POPULATE_WRITE
        // The pages are all written before long: made present in one call rather than in a
        // fault each (thousands for a 4K frame) while the first frames are drawn. Without
        // kernel support the pages come as they are touched.
        madvise(address, bytes, MADV_POPULATE_WRITE);
#endif
        info.shmaddr = image->data = static_cast<char*>(address);
        info.readOnly = False;
        // A server on another machine cannot reach the segment: the attach then fails with a
        // protocol error, and the window presents through plain images instead.
        const unsigned long mark = display_.ErrorMark();
        XShmAttach(dpy, &info);
        XSync(dpy, False);
        shared->attached = !display_.ErrorsSince(mark);
      }
      // Marked for removal at once: the segment goes when the last user detaches, even if the
      // program is killed.
      if (info.shmid >= 0) shmctl(info.shmid, IPC_RMID, nullptr);
      if (shared->attached) {
        // A new segment is zero: black, as pixels never presented read.
        shared_ = std::move(shared);
        image_ = image;
        imageShared_ = true;
        return;
      }
      display_.shm_ = false;
    }
  }

  image_ = XCreateImage(dpy, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image_ == nullptr) return;
  plainPixels_.assign(static_cast<std::size_t>(image_->bytes_per_line) * height, 0);
  image_->data = plainPixels_.data();
}

surface::Bitmap X11Window::PixelSurface(const Rect& area) {
  if (dirty_) Apply();
  EnsureImage();
  if (image_ == nullptr || !imageShared_ || !IsBgrx(*image_)) return {};
  const Rect r = surface::Intersect(area, {0, 0, image_->width, image_->height});
  if (r != area || r.IsEmpty()) return {};
  auto* pixels = reinterpret_cast<std::uint8_t*>(image_->data) +
                 static_cast<std::size_t>(r.top) * image_->bytes_per_line +
                 static_cast<std::size_t>(r.left) * 4;
  return Bitmap::View(r.Width(), r.Height(), static_cast<std::size_t>(image_->bytes_per_line),
                      surface::PixelFormat::kBgrx32, pixels, shared_);
}

void X11Window::PutArea(const Rect& area) {
  const Rect r = surface::Intersect(area, {0, 0, image_->width, image_->height});
  if (r.IsEmpty()) return;
  ::Display* dpy = display_.Xlib();
  const int x = r.left + clientOffset_.x;
  const int y = r.top + clientOffset_.y;
  if (imageShared_) {
    XShmPutImage(dpy, window_, gc_, image_, r.left, r.top, x, y, static_cast<unsigned>(r.Width()),
                 static_cast<unsigned>(r.Height()), False);
    // The server reads the shared pixels after this call returns: the next change to them
    // must wait until it has.
    XSync(dpy, False);
  } else {
    XPutImage(dpy, window_, gc_, image_, r.left, r.top, x, y, static_cast<unsigned>(r.Width()),
              static_cast<unsigned>(r.Height()));
    XFlush(dpy);
  }
}

void X11Window::Present(const Bitmap& image, Point origin, const Rect& area) {
  if (dirty_) {
    Apply();
  }
  // Until the window has been given anything but black, the server shows the window's own
  // black background wherever it is exposed, and ReadBack reads black: black presented then
  // changes nothing. A full-screen window that appears black before its first picture then
  // costs neither an image the size of the screen nor a copy of it, just as the server
  // paints it; on a small machine that copy held the server up for tens of milliseconds.
  // (The image itself may already be there, made early and black: see ApplyChanges.)
  if (onlyBlack_ && !foreign_ && AllBlack(image, origin, area)) return;
  onlyBlack_ = false;
  EnsureImage();
  if (image_ == nullptr) return;
  const Rect placedImage = image.Bounds().Offset(origin.x, origin.y);
  const Rect r = surface::Intersect(surface::Intersect(area, placedImage),
                                    {0, 0, image_->width, image_->height});
  if (r.IsEmpty()) return;
  const int bpp = image.BytesPerPixel();
  const bool bgrx = IsBgrx(*image_);
  auto* const imagePixels = reinterpret_cast<std::uint8_t*>(image_->data);
  const auto target = [&](int x, int y) {
    return imagePixels + static_cast<std::size_t>(y) * image_->bytes_per_line +
           static_cast<std::size_t>(x) * 4;
  };
  const auto source = [&](int x, int y) {
    return image.Row(y - origin.y) + static_cast<std::size_t>(x - origin.x) * bpp;
  };
  // A frame drawn in this window's own image (see PixelSurface) is there already: the server
  // only has to be told.
  if (imageShared_ && image.Memory() == shared_.get() && bgrx &&
      source(r.left, r.top) == target(r.left, r.top)) {
    if (mapped_) PutArea(r);
    return;
  }
  const ChannelLayout layout(*image_);
  const auto convert = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* from = source(r.left, y);
      if (bgrx && bpp == 4) {
        std::memcpy(target(r.left, y), from, static_cast<std::size_t>(r.Width()) * 4);
      } else if (bgrx) {
        BgrToBgrx(from, target(r.left, y), r.Width());
      } else {
        for (int x = r.left; x < r.right; ++x, from += bpp) {
          XPutPixel(image_, x, y, layout.Pack(from));
        }
      }
    }
  };
  if (!mapped_ || !imageShared_) {
    convert(r.top, r.bottom);
    if (mapped_) PutArea(r);
    return;
  }
  // In bands: while the server copies one band out of the shared image, the next is
  // converted, so the two halves of the work overlap on two processors. Each band is written
  // once; the one wait at the end keeps the next presentation from writing under the server.
  ::Display* dpy = display_.Xlib();
  const int band = std::max(32, (r.Height() + 7) / 8);
  for (int top = r.top; top < r.bottom; top += band) {
    const int bottom = std::min(r.bottom, top + band);
    convert(top, bottom);
    XShmPutImage(dpy, window_, gc_, image_, r.left, top, r.left + clientOffset_.x,
                 top + clientOffset_.y, static_cast<unsigned>(r.Width()),
                 static_cast<unsigned>(bottom - top), False);
    XFlush(dpy);
  }
  XSync(dpy, False);
}

void X11Window::ReadBack(const Rect& area, Bitmap& target, Point at) const {
  const int dx = at.x - area.left;
  const int dy = at.y - area.top;
  const Rect r =
      surface::Intersect(surface::Intersect(area, {0, 0, bounds_.Width(), bounds_.Height()}),
                         target.Bounds().Offset(-dx, -dy));
  if (r.IsEmpty()) return;
  const int bpp = target.BytesPerPixel();
  const bool bgrx = image_ != nullptr && IsBgrx(*image_);
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* to = target.Row(y + dy) + static_cast<std::size_t>(r.left + dx) * bpp;
    if (image_ == nullptr || y >= image_->height) {
      std::memset(to, 0, static_cast<std::size_t>(r.Width()) * bpp);
      continue;
    }
    const int inside = std::max(0, std::min(r.right, image_->width) - r.left);
    if (bgrx) {
      const auto* from = reinterpret_cast<const std::uint8_t*>(image_->data) +
                         static_cast<std::size_t>(y) * image_->bytes_per_line +
                         static_cast<std::size_t>(r.left) * 4;
      if (bpp == 4) {
        std::memcpy(to, from, static_cast<std::size_t>(inside) * 4);
      } else {
        BgrxToBgr(from, to, inside);
      }
      std::memset(to + static_cast<std::size_t>(inside) * bpp, 0,
                  static_cast<std::size_t>(r.Width() - inside) * bpp);
    } else {
      const ChannelLayout layout(*image_);
      for (int x = r.left; x < r.right; ++x, to += bpp) {
        if (x >= image_->width) {
          to[0] = to[1] = to[2] = 0;
        } else {
          layout.Unpack(XGetPixel(image_, x, y), to);
        }
      }
    }
  }
}

// ---- Events

std::optional<NativeEvent> X11Window::Translate(const XEvent& event) {
  using Kind = NativeEvent::Kind;
  const NativeWindowId id = Id();
  const auto client = [this](int x, int y) {
    return Point{x - clientOffset_.x, y - clientOffset_.y};
  };
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      const Point at = client(e.x, e.y);
      const Rect area{at.x, at.y, at.x + e.width, at.y + e.height};
      // The image holds what was presented: the server gets it again, and the application
      // need not paint. Before the first presentation the application paints.
      if (image_ != nullptr) {
        PutArea(area);
        return std::nullopt;
      }
      NativeEvent out = NativeEvent::Of(Kind::kExpose, id);
      out.area = surface::Intersect(area, {0, 0, bounds_.Width(), bounds_.Height()});
      if (out.area.IsEmpty()) return std::nullopt;
      return out;
    }
    case MapNotify:
      viewable_ = true;
      return std::nullopt;
    case UnmapNotify:
      // The grab goes with the mapping (also when someone else unmapped the window).
      viewable_ = false;
      grabbed_ = false;
      return std::nullopt;
    case DestroyNotify:
      // A host that destroys the window it gave the program is done with the program.
      if (foreign_ && event.xdestroywindow.window == window_) {
        return NativeEvent::Of(Kind::kQuit, 0);
      }
      return std::nullopt;
    case ConfigureNotify: {
      if (foreign_) return std::nullopt;  // the host's size is kept as it was at the start
      // Where the window really is (a window manager may have placed it): the client area
      // stays on the primary monitor.
      ::Window child = None;
      int rootX = 0, rootY = 0;
      XTranslateCoordinates(display_.Xlib(), window_, display_.Root(), 0, 0, &rootX, &rootY,
                            &child);
      placed_ = {rootX, rootY, rootX + event.xconfigure.width, rootY + event.xconfigure.height};
      if (fullScreen_) {
        const Rect primary = display_.PrimaryMonitor();
        clientOffset_ = {primary.left - rootX, primary.top - rootY};
      }
      return std::nullopt;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent key = event.xkey;
      const KeySym symbol = XLookupKeysym(&key, 0);
      return NativeEvent::Key(event.type == KeyPress ? Kind::kKeyDown : Kind::kKeyUp, id,
                              static_cast<std::uint32_t>(symbol));
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      MouseButton button;
      switch (b.button) {
        case Button1:
          button = MouseButton::kLeft;
          break;
        case Button2:
          button = MouseButton::kMiddle;
          break;
        case Button3:
          button = MouseButton::kRight;
          break;
        default:
          return std::nullopt;  // wheel steps are no button presses
      }
      return NativeEvent::Mouse(event.type == ButtonPress ? Kind::kMouseDown : Kind::kMouseUp, id,
                                client(b.x, b.y), button);
    }
    case MotionNotify:
      return NativeEvent::Mouse(Kind::kMouseMove, id, client(event.xmotion.x, event.xmotion.y));
    case ClientMessage:
      if (event.xclient.message_type == display_.atomWmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == display_.atomWmDelete) {
        return NativeEvent::Of(Kind::kCloseRequest, id);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace lanternslide::platform::x11
