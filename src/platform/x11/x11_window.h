#pragma once

// The X11 top-level window: its presentation through shared memory (MIT-SHM), its grabs and its
// events. Included only by the backend's own sources: it brings in Xlib, which nothing outside
// platform/x11 may see.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/x11/x11_display.h"

namespace lanternslide::platform::x11 {

// A top-level window. What the application asks for (bounds, visibility, full-screen, top-most)
// is kept and brought to the server by Apply, so that a window shown and then made full-screen
// in one turn of the loop appears once, in its final state.
struct SharedImage;

class X11Window final : public NativeWindow {
 public:
  X11Window(X11Display& display, const surface::Rect& bounds, std::string_view title);
  // A window of another program, drawn in with the client area `bounds` (origin 0, 0): only
  // its expose and structure events are asked for, and nothing else about it is changed.
  X11Window(X11Display& display, ::Window foreign, const surface::Rect& bounds);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  NativeWindowId Id() const override { return static_cast<NativeWindowId>(window_); }
  void SetBounds(const surface::Rect& bounds) override;
  void SetVisible(bool visible) override;
  void ApplyChanges() override;
  void SetTopMost(bool topMost) override;
  void SetFullScreen(bool fullScreen) override;
  void Present(const surface::Bitmap& image, surface::Point origin,
               const surface::Rect& area) override;
  void ReadBack(const surface::Rect& area, surface::Bitmap& target,
                surface::Point at) const override;
  surface::Bitmap PixelSurface(const surface::Rect& area) override;

  ::Window XWindow() const { return window_; }
  // Where the client area's (0, 0) lies in the window.
  surface::Point ClientOrigin() const { return clientOffset_; }
  void Apply();
  // Whether the window should hold the input and does not yet (and has tries left).
  bool WantsGrab() const {
    return fullScreen_ && visible_ && viewable_ && !grabbed_ && grabTries_ < kMaxGrabTries;
  }
  void TryGrab();
  void Ungrab();
  void ApplyCursor();
  void StepDown(bool down);
  std::optional<NativeEvent> Translate(const XEvent& event);
  bool Foreign() const { return foreign_; }

 private:
  // The client area's (0, 0) in window coordinates.
  surface::Point ClientOffset() const { return clientOffset_; }
  void EnsureImage();
  void ReleaseImage();
  void PutArea(const surface::Rect& area);
  void SendWmState(Atom state, bool on);

  // A grab fails while another client holds one (a menu, the previous screen saver): it is
  // tried again on the next turns of the loop, for about two seconds, and then given up; input
  // still reaches the window while it has the focus.
  static constexpr int kMaxGrabTries = 40;

  X11Display& display_;
  ::Window window_ = None;
  bool foreign_ = false;
  long foreignMask_ = 0;  // what the foreign window's events were asked for before
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  surface::Rect bounds_;  // the client area the application asked for, screen coordinates
  bool visible_ = false;
  bool topMost_ = false;
  bool fullScreen_ = false;
  bool dirty_ = true;
  bool mapped_ = false;    // asked to be mapped
  bool viewable_ = false;  // the server has mapped it
  bool grabbed_ = false;
  int grabTries_ = 0;
  bool overrideRedirect_ = false;
  bool steppedDown_ = false;
  surface::Rect placed_;  // where the window itself was put, root coordinates
  surface::Point clientOffset_;
  // The client pixels as presented, in the visual's format: the shared image when the server
  // has MIT-SHM, a plain image otherwise. The shared image is kept by `shared_`, and by any
  // pixel surface made of it, which may outlive it here.
  XImage* image_ = nullptr;
  std::shared_ptr<SharedImage> shared_;
  bool imageShared_ = false;
  bool onlyBlack_ = true;  // nothing but black has been presented
  std::vector<char> plainPixels_;
};

}  // namespace lanternslide::platform::x11
