/*
 * Maintains the control tree and its layout, colours, hit testing and painting. A change only
 * marks an area: InvalidateRect clips it and moves it into window coordinates, and the window
 * merges it into one pending rectangle. PaintInvalid later takes that rectangle and either
 * presents one control's own bitmap or composes strips through HandlePaint, parents before
 * children. The order of the child list is the stacking order, so painting walks it forwards and
 * hit testing backwards.
 */
#include "ui/control.h"

#include <algorithm>

#include "ui/application.h"

namespace lanternslide::ui {

using surface::Point;
using surface::Rect;

Control::Control(Control& parent) : app_(parent.app_), parent_(&parent) {
  parent.children_.push_back(this);
}

Control::Control(Application& app) : app_(&app) {}

Control::~Control() {
  app_->ForgetControl(*this);
  // Children are members of the derived parent and are gone by now, or outlive it by mistake;
  // either way they must not reach back into this control.
  for (Control* child : children_) child->parent_ = nullptr;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (visible_) parent_->InvalidateRect(bounds_);
  }
}

Window& Control::OwnerWindow() {
  Control* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return static_cast<Window&>(*c);
}

Point Control::OffsetInWindow() const {
  Point p;
  // Stops short of the window, whose bounds are screen coordinates. A control at (10, 5) in a
  // panel at (20, 30) yields (30, 35).
  for (const Control* c = this; c->parent_ != nullptr; c = c->parent_) {
    p.x += c->bounds_.left;
    p.y += c->bounds_.top;
  }
  return p;
}

void Control::SetBounds(const Rect& bounds) {
  const Rect old = bounds_;
  // Realign calls this for each child it places, so returning on equal bounds keeps an unchanged
  // layout from repainting or descending further.
  if (bounds == old) return;
  bounds_ = bounds;
  if (parent_ == nullptr) {
    static_cast<Window*>(this)->NativeResized(bounds);
  } else if (visible_) {
    parent_->InvalidateRect(old);
    parent_->InvalidateRect(bounds_);
  }
  // Children are placed relative to this control, so a pure move needs no new layout and fires no
  // resize event.
  if (old.Width() != bounds.Width() || old.Height() != bounds.Height()) {
    Realign();
    Resized();
  }
}

void Control::SetAlign(Align align) {
  if (align_ == align) return;
  align_ = align;
  // A control switched to alNone keeps its last bounds, while its aligned siblings share out the
  // strip it held.
  if (parent_ != nullptr) parent_->Realign();
}

void Control::SetColor(surface::Color color) {
  parentColor_ = false;
  ApplyColor(color);
}

void Control::SetParentColor(bool parentColor) {
  if (parentColor_ == parentColor) return;
  parentColor_ = parentColor;
  // Goes through ApplyColor because SetColor would clear the flag just set. Turning the flag off
  // leaves the current colour in place.
  if (parentColor && parent_ != nullptr) ApplyColor(parent_->color_);
}

void Control::ApplyColor(surface::Color color) {
  // Stopping here is enough for the subtree too: children that follow this control already have
  // its colour.
  if (color_ == color) return;
  color_ = color;
  Invalidate();
  for (Control* child : children_) {
    if (child->parentColor_) child->ApplyColor(color);
  }
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // The mark is made on the parent, since this control's own InvalidateRect ignores it once
  // hidden. Siblings are not laid out here; Realign skips hidden controls the next time it runs.
  if (parent_ != nullptr) parent_->InvalidateRect(bounds_);
  if (!visible) app_->ForgetControl(*this);
}

void Control::InvalidateRect(const Rect& r) {
  // A hidden window still collects what to paint when it is shown; a hidden control has
  // nothing on screen to repaint.
  if (parent_ != nullptr && !visible_) return;
  const Rect clipped = surface::Intersect(r.Normalized(), ClientRect());
  if (clipped.IsEmpty()) return;
  const Point at = OffsetInWindow();
  OwnerWindow().MarkInvalid(clipped.Offset(at.x, at.y));
}

void Control::Update() { OwnerWindow().PaintInvalid(); }

void Control::Repaint() {
  Invalidate();
  Update();
}

Control* Control::ControlAt(Point p) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Control* child = *it;
    const Rect b = child->bounds_;
    // Right and bottom edges are exclusive, so adjoining controls never both claim a pixel. A
    // disabled or hidden child lets the point fall through to whatever lies beneath it.
    if (child->visible_ && child->enabled_ && p.x >= b.left && p.x < b.right && p.y >= b.top &&
        p.y < b.bottom) {
      return child->ControlAt({p.x - b.left, p.y - b.top});
    }
  }
  return this;
}

void Control::MouseDown(MouseButton button, Point p) {
  if (OnMouseDown) OnMouseDown(*this, button, p);
}
void Control::MouseUp(MouseButton button, Point p) {
  if (OnMouseUp) OnMouseUp(*this, button, p);
}
void Control::MouseMove(Point p) {
  if (OnMouseMove) OnMouseMove(*this, p);
}
void Control::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}
void Control::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}

void Control::HandlePaint(Canvas& canvas) {
  const Rect clip = canvas.ClipRect();
  // One opaque child must cover the whole clip by itself to spare the background; two that cover
  // it only together do not count.
  const bool covered = std::any_of(children_.begin(), children_.end(), [&](const Control* c) {
    const Rect b = c->bounds_;
    return c->visible_ && c->Opaque() && b.left <= clip.left && b.top <= clip.top &&
           b.right >= clip.right && b.bottom >= clip.bottom;
  });
  if (!covered) Paint(canvas);
  for (Control* child : children_) {
    if (!child->visible_) continue;
    Canvas inner = canvas.Child(child->bounds_);
    if (!inner.ClipRect().IsEmpty()) child->HandlePaint(inner);
  }
}

void Control::Paint(Canvas& canvas) { canvas.FillRect(ClientRect(), color_); }

const surface::Bitmap* Control::DirectPaint(const Rect&, Point&) { return nullptr; }

void Control::Resized() {
  if (OnResize) OnResize(*this);
}

// Each pass shrinks `rest` for the later ones. In a 200 by 100 client area, an alTop child of
// height 20 gets {0, 0, 200, 20}, an alLeft child of width 50 gets {0, 20, 50, 100}, and alClient
// gets {50, 20, 200, 100}.
void Control::Realign() {
  Rect rest = ClientRect();
  for (Align pass :
       {Align::alTop, Align::alBottom, Align::alLeft, Align::alRight, Align::alClient}) {
    for (Control* child : children_) {
      if (child->align_ != pass || !child->visible_) continue;
      Rect b = child->bounds_;
      switch (pass) {
        case Align::alTop:
          b = {rest.left, rest.top, rest.right, rest.top + b.Height()};
          rest.top = b.bottom;
          break;
        case Align::alBottom:
          b = {rest.left, rest.bottom - b.Height(), rest.right, rest.bottom};
          rest.bottom = b.top;
          break;
        case Align::alLeft:
          b = {rest.left, rest.top, rest.left + b.Width(), rest.bottom};
          rest.left = b.right;
          break;
        case Align::alRight:
          b = {rest.right - b.Width(), rest.top, rest.right, rest.bottom};
          rest.right = b.left;
          break;
        case Align::alClient:
          // `rest` is not reduced, so several alClient children all receive the same area,
          // stacked.
          b = rest;
          break;
        case Align::alNone:
          break;
      }
      child->SetBounds(b);
    }
  }
}

// ---- Window

Window::Window(Application& app, const Rect& bounds, std::string title)
    : Control(app),
      handle_(app.NextHandle()),
      title_(std::move(title)),
      native_(app.Display().CreateNativeWindow(bounds, title_)) {
  Control::SetBounds(bounds);
  // The flag starts out true. The base version clears it without calling the native window, so the
  // window counts as hidden until it is shown.
  Control::SetVisible(false);
}

Window::~Window() = default;

void Window::SetVisible(bool visible) {
  if (visible == Visible()) return;
  Control::SetVisible(visible);
  native_->SetVisible(visible);
  if (visible) Invalidate();
}

void Window::Close() {
  // An unassigned OnCloseQuery counts as consent. Closing hides the window but does not destroy
  // it, so it can be shown again.
  if (OnCloseQuery && !OnCloseQuery(*this)) return;
  if (OnClose) OnClose(*this);
  Hide();
  if (App().MainWindow() == this) App().Terminate();
}

void Window::HandleMessage(const Message& message) {
  if (OnMessage) OnMessage(*this, message);
}
void Window::KeyDown(std::uint32_t key) {
  if (OnKeyDown) OnKeyDown(*this, key);
}
void Window::KeyUp(std::uint32_t key) {
  if (OnKeyUp) OnKeyUp(*this, key);
}
void Window::Destroying() {
  if (OnDestroy) OnDestroy(*this);
}

void Window::MarkInvalid(const Rect& r) {
  // An empty rectangle must be replaced, not merged, or its zero corner would stretch the result
  // to (0, 0). Otherwise the bounding box is kept: {0, 0, 10, 10} and {90, 90, 100, 100} become
  // {0, 0, 100, 100}.
  if (invalid_.IsEmpty()) {
    invalid_ = r;
  } else {
    invalid_ = {std::min(invalid_.left, r.left), std::min(invalid_.top, r.top),
                std::max(invalid_.right, r.right), std::max(invalid_.bottom, r.bottom)};
  }
}

bool Window::PaintInvalid() {
  if (!Visible() || invalid_.IsEmpty()) return false;
  const Rect area = surface::Intersect(invalid_, ClientRect());
  // Cleared before any painting, so an area marked by a paint handler survives for the next pass.
  invalid_ = {};
  if (area.IsEmpty()) return false;
  if (PresentDirect(area)) return true;
  // The area is composed afresh and handed over in strips of about a megabyte: the window
  // keeps no image of its whole client area, which at 4K would hold 25 MB for nothing while
  // its controls present from their own pictures, and composing never needs one either.
  constexpr std::int64_t kStripBytes = std::int64_t{1} << 20;
  const std::int64_t rowBytes = std::int64_t{area.Width()} * surface::Bitmap::kBytesPerPixel;
  // A row of 8192 bytes gives strips of 128 rows. The clamp allows at least one row when a single
  // row exceeds the budget, and no more rows than the area has.
  const int rows =
      static_cast<int>(std::clamp<std::int64_t>(kStripBytes / rowBytes, 1, area.Height()));
  surface::Bitmap composed(area.Width(), rows);
  for (int top = area.top; top < area.bottom; top += rows) {
    const Rect strip{area.left, top, area.right, std::min(area.bottom, top + rows)};
    // The negative origin puts the strip's top-left corner at bitmap (0, 0), so controls still
    // draw in window coordinates. The clip shuts out the unused rows when the last strip is
    // shorter.
    Canvas canvas(composed, {-strip.left, -strip.top}, {0, 0, strip.Width(), strip.Height()});
    HandlePaint(canvas);
    native_->Present(composed, {strip.left, strip.top}, strip);
  }
  return true;
}

bool Window::PresentDirect(const Rect& area) {
  // Walk down to the control that alone decides the area: at each level the topmost visible
  // child that reaches into the area must hold all of it, or several controls share the area
  // and it is composed as usual.
  Control* decider = this;
  Point at;  // the decider's client origin in window coordinates
  for (;;) {
    Control* inner = nullptr;
    const std::vector<Control*>& children = decider->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const Control* child = *it;
      if (!child->Visible()) continue;
      const Rect b = child->BoundsRect().Offset(at.x, at.y);
      // A child that misses the area has no say in it, so the search goes on to the one below.
      if (surface::Intersect(b, area).IsEmpty()) continue;
      if (b.left > area.left || b.top > area.top || b.right < area.right ||
          b.bottom < area.bottom) {
        return false;
      }
      inner = *it;
      break;
    }
    if (inner == nullptr) break;
    at = {at.x + inner->Left(), at.y + inner->Top()};
    decider = inner;
  }
  Point origin;
  // The area goes down in the decider's coordinates and the returned origin comes back up into the
  // window's. With the decider at (100, 50), window point (110, 60) is asked for as (10, 10).
  const surface::Bitmap* image = decider->DirectPaint(area.Offset(-at.x, -at.y), origin);
  if (image == nullptr) return false;
  native_->Present(*image, {origin.x + at.x, origin.y + at.y}, area);
  return true;
}

void Window::NativeResized(const Rect& bounds) {
  native_->SetBounds(bounds);
  // The whole client area is marked, even when the window only moved.
  Invalidate();
}

}  // namespace lanternslide::ui
