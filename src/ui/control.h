#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "surface/bitmap.h"
#include "surface/geometry.h"
#include "ui/canvas.h"

namespace lanternslide::ui {

class Application;
class Window;

using MouseButton = platform::MouseButton;

// How a control places itself in its parent's client area when the parent is laid out.
enum class Align : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A message for a window: the window's own numbers start at kUserMessage.
struct Message {
  std::uint32_t id = 0;
  std::intptr_t wParam = 0;
  std::intptr_t lParam = 0;
};
constexpr std::uint32_t kUserMessage = 0x0400;

// The default colour of controls and windows (the system window colour: white).
constexpr surface::Color kWindowColor = surface::RgbColor(255, 255, 255);

// Something on screen with bounds in its parent's client area. A control without a parent is a
// Window; every other control is windowless: it draws into its window's image within its bounds.
// Controls belong to the main thread.
class Control {
 public:
  // A windowless control inside `parent`, on top of the parent's earlier children.
  explicit Control(Control& parent);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Application& App() const { return *app_; }
  Control* Parent() const { return parent_; }
  // The window this control draws into (itself for a window).
  Window& OwnerWindow();

  // Bounds in the parent's client coordinates (screen coordinates for a window).
  surface::Rect BoundsRect() const { return bounds_; }
  void SetBounds(const surface::Rect& bounds);
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  void SetWidth(int width) {
    SetBounds({bounds_.left, bounds_.top, bounds_.left + width, bounds_.bottom});
  }
  void SetHeight(int height) {
    SetBounds({bounds_.left, bounds_.top, bounds_.right, bounds_.top + height});
  }
  surface::Rect ClientRect() const { return {0, 0, bounds_.Width(), bounds_.Height()}; }
  void SetClientSize(int width, int height) {
    SetBounds({bounds_.left, bounds_.top, bounds_.left + width, bounds_.top + height});
  }

  Align GetAlign() const { return align_; }
  void SetAlign(Align align);
  surface::Color GetColor() const { return color_; }
  // Setting a colour ends ParentColor.
  void SetColor(surface::Color color);
  // Whether the colour follows the parent's colour (now and whenever it changes).
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool parentColor);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Marks the whole control, or `r` of its client area, for repaint without erasing.
  void Invalidate() { InvalidateRect(ClientRect()); }
  void InvalidateRect(const surface::Rect& r);
  // Paints what is marked for repaint in this control's window, now.
  void Update();
  // Invalidate, then Update.
  void Repaint();
  // Where this control's client (0, 0) lies in its window's client area.
  surface::Point OffsetInWindow() const;

  const std::vector<Control*>& Children() const { return children_; }
  // The visible, enabled control under `p` (client coordinates): a child, or this control.
  Control* ControlAt(surface::Point p);

  // Events, called after the control's own handling; an empty function is an unassigned event.
  std::function<void(Control&, MouseButton, surface::Point)> OnMouseDown;
  std::function<void(Control&, MouseButton, surface::Point)> OnMouseUp;
  std::function<void(Control&, surface::Point)> OnMouseMove;
  std::function<void(Control&)> OnClick;
  std::function<void(Control&)> OnMouseEnter;
  std::function<void(Control&)> OnMouseLeave;
  std::function<void(Control&)> OnResize;

  // Input as the application delivers it (client coordinates); overridable handling that ends
  // by firing the matching event.
  virtual void MouseDown(MouseButton button, surface::Point p);
  virtual void MouseUp(MouseButton button, surface::Point p);
  virtual void MouseMove(surface::Point p);
  virtual void MouseEnter();
  virtual void MouseLeave();

  // The paint notification: `canvas` is bound to the window's image at this control's client
  // area, clipped to what is being repainted. Windowless controls may refuse (see overrides).
  virtual void HandlePaint(Canvas& canvas);
  // Whether Paint covers the whole client area, so that what lies under the control need not
  // be drawn first.
  virtual bool Opaque() const { return false; }
  // Asked by the window before it paints `area` (client coordinates, inside the client area),
  // and only when this control alone decides every pixel there: no visible child of it and no
  // visible control above it reaches into the area. When painting the area would copy the
  // pixels of one bitmap unchanged, the control returns that bitmap and sets `origin` to where
  // the bitmap's (0, 0) lies in client coordinates; the window then presents the area straight
  // from it and composes nothing, and the control takes the call as that paint having happened.
  // Returning nullptr (the default) has the area painted through HandlePaint as usual.
  virtual const surface::Bitmap* DirectPaint(const surface::Rect& area, surface::Point& origin);

 protected:
  // A window: no parent, no application link until the window registers itself.
  explicit Control(Application& app);

  // Draws the client area; the default fills it with the colour.
  virtual void Paint(Canvas& canvas);
  // After the size changed (children are already laid out again).
  virtual void Resized();
  // Lays the aligned children out in the client area, in the order top, bottom, left, right,
  // client, each taking its strip from what the earlier ones left.
  void Realign();

 private:
  Application* app_;
  Control* parent_ = nullptr;
  std::vector<Control*> children_;
  surface::Rect bounds_{0, 0, 100, 100};
  Align align_ = Align::alNone;
  surface::Color color_ = kWindowColor;
  bool visible_ = true;
  bool enabled_ = true;
  bool parentColor_ = false;

  void ApplyColor(surface::Color color);
};

// A top-level window of the platform. The application owns it (see Application::CreateWindow)
// and destroys it at the end, running its destroy handler first.
class Window : public Control {
 public:
  Window(Application& app, const surface::Rect& bounds, std::string title);
  ~Window() override;

  // The number that messages for this window are posted to; never reused within one application.
  std::uint32_t Handle() const { return handle_; }
  platform::NativeWindowId NativeId() const { return native_->Id(); }
  const std::string& Title() const { return title_; }

  void SetVisible(bool visible) override;
  void SetTopMost(bool topMost) { native_->SetTopMost(topMost); }
  // Puts what was asked of the window so far on the screen now (see NativeWindow).
  void ApplyChanges() { native_->ApplyChanges(); }
  // Covers every monitor and holds the input while visible (see NativeWindow::SetFullScreen).
  void SetFullScreen(bool fullScreen) { native_->SetFullScreen(fullScreen); }
  // Copies what the screen shows of `area` (client coordinates) into `target` with the area's
  // top-left corner at `at`, cut at the target's edges.
  void ReadScreen(const surface::Rect& area, surface::Bitmap& target, surface::Point at) const {
    native_->ReadBack(area, target, at);
  }
  // The window's own image of `area` (client coordinates), for a control that draws there
  // (see NativeWindow::PixelSurface); empty when it keeps none.
  surface::Bitmap PixelSurface(const surface::Rect& area) { return native_->PixelSurface(area); }
  // The marked area not yet painted (empty when none).
  surface::Rect InvalidArea() const { return invalid_; }

  // Asks the window to close: OnCloseQuery may refuse; otherwise OnClose runs, the window hides
  // and, when it is the application's main window, the application is asked to end.
  void Close();

  // Window events.
  std::function<void(Window&, const Message&)> OnMessage;
  std::function<void(Window&, std::uint32_t key)> OnKeyDown;
  std::function<void(Window&, std::uint32_t key)> OnKeyUp;
  std::function<bool(Window&)> OnCloseQuery;
  std::function<void(Window&)> OnClose;
  std::function<void(Window&)> OnDestroy;

  // Handles a posted message; the default passes it to OnMessage.
  virtual void HandleMessage(const Message& message);
  virtual void KeyDown(std::uint32_t key);
  virtual void KeyUp(std::uint32_t key);
  // Runs before the window goes away; the default fires OnDestroy.
  virtual void Destroying();

 private:
  friend class Control;
  friend class Application;
  void MarkInvalid(const surface::Rect& r);
  // Paints the marked area of a visible window and presents it; returns whether it painted.
  bool PaintInvalid();
  // Presents `area` straight from the picture of the one control that decides all of it, when
  // that control offers one (see Control::DirectPaint); returns whether it did.
  bool PresentDirect(const surface::Rect& area);
  void NativeResized(const surface::Rect& clientArea);

  std::uint32_t handle_;
  std::string title_;
  std::unique_ptr<platform::NativeWindow> native_;
  surface::Rect invalid_;
};

}  // namespace lanternslide::ui
