/*
 * Builds the X11 dialogs from FLTK widgets and bundles them with the display, message box and
 * screen-saver services behind one platform object. A dialog is filled through Add, which hands
 * out an id that indexes the parallel tables of widgets, layouts and texts; later calls use that
 * id to reach the widget. Run stores the caller's handlers, shows the window and pumps FLTK events
 * until the dialog is closed. FLTK callbacks travel back the other way, turned into ids before
 * they reach those handlers.
 */
#include "platform/x11/fltk_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/x11/linux_screen_saver.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_message_box.h"

namespace lanternslide::platform::x11 {

namespace {

Fl_Color ColorOf(surface::Color c) {
  return fl_rgb_color(surface::RedOf(c), surface::GreenOf(c), surface::BlueOf(c));
}

// The closest face FLTK has: its sans-serif face (through fontconfig), bold when asked.
Fl_Font FontOf(const WidgetLayout& layout) {
  return layout.bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
}

// FLTK draws "@..." in a label as a symbol: an '@' that is text is written twice.
std::string LabelText(std::string_view text) {
  // Only labels need this: "a@b" becomes "a@@b", which FLTK draws as "a@b".
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}

// FLTK insets a left-aligned label by 3 pixels inside its box.
constexpr int kLabelInset = 3;

// A label, optionally underlined, that reports clicks and the pointer entering and leaving.
class LabelBox final : public Fl_Box {
 public:
  LabelBox(int x, int y, int w, int h, bool link, bool underline)
      : Fl_Box(x, y, w, h), link_(link), underline_(underline) {}

  std::function<void()> onClick, onEnter, onLeave;
  std::string text;  // as shown, without FLTK's escapes

  void draw() override {
    Fl_Box::draw();
    if (!underline_ || text.empty()) return;
    fl_font(labelfont(), labelsize());
    const int w = static_cast<int>(fl_width(text.c_str()));
    fl_color(labelcolor());
    // FLTK centres the text vertically, so its baseline is worked out the same way and the line
    // goes one pixel below it. With a height of 20, a font height of 16 and a descent of 4, that
    // is y() + 18 - 4 + 1, or y() + 15.
    const int baseline = y() + (this->h() + fl_height()) / 2 - fl_descent() + 1;
    fl_line(x() + kLabelInset, baseline, x() + kLabelInset + w - 1, baseline);
  }

  int handle(int event) override {
    if (!link_) return Fl_Box::handle(event);
    switch (event) {
      case FL_ENTER:
        if (onEnter) onEnter();
        // FLTK sends FL_LEAVE only to a widget that accepted FL_ENTER by returning 1.
        return 1;
      case FL_LEAVE:
        if (onLeave) onLeave();
        return 1;
      case FL_PUSH:
        // Accepting the push is what makes FLTK deliver the matching release here. The click
        // itself counts on release, and only with the pointer still inside, so dragging off the
        // link cancels it.
        return 1;
      case FL_RELEASE:
        if (Fl::event_inside(this) && onClick) onClick();
        return 1;
      default:
        return Fl_Box::handle(event);
    }
  }

 private:
  bool link_;
  bool underline_;
};

class FltkDialog final : public Dialog {
 public:
  FltkDialog(int width, int height, surface::Color background)
      : window_(width, height), background_(ColorOf(background)) {
    // The window's constructor makes it FLTK's current group; ending it keeps widgets created
    // later from being added to it unasked.
    window_.end();
    window_.color(background_);
    window_.size_range(120, 100);
    // Escape does not close the dialog; the window manager's close does.
    window_.callback(
        [](Fl_Widget* w, void* self) {
          if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
          static_cast<FltkDialog*>(self)->closed_ = true;
          w->hide();
        },
        this);
    // The window takes slot 0, so widget ids start at 1 and a layout's parent of 0 can mean the
    // window itself.
    widgets_.push_back(&window_);
    caption_ = "";
    window_.label(caption_.c_str());
  }

  WidgetId Add(const WidgetLayout& layout) override {
    // A parent other than 0 must be the id of a panel added earlier: the cast to a group is not
    // checked.
    Fl_Group* parent = layout.parent == 0 ? static_cast<Fl_Group*>(&window_)
                                          : static_cast<Fl_Group*>(Widget(layout.parent));
    // FLTK places children relative to the window, not to their group, so a panel's position is
    // added: in a panel at (0, 40), a widget at (10, 5) goes to (10, 45). The window's own x() and
    // y() are screen coordinates and must stay out of the sum.
    const int baseX = parent == &window_ ? 0 : parent->x();
    const int baseY = parent == &window_ ? 0 : parent->y();
    int x = baseX + layout.bounds.left, y = baseY + layout.bounds.top;
    int w = std::max(1, layout.bounds.Width()), h = std::max(1, layout.bounds.Height());
    // An aligned panel spans the window's whole width; its top and height still come from the
    // layout.
    if (layout.kind == WidgetKind::kPanel && layout.align != PanelAlign::kNone) {
      x = 0;
      w = window_.w();
    }
    Fl_Group::current(nullptr);
    Fl_Widget* widget = nullptr;
    const WidgetId id = static_cast<WidgetId>(widgets_.size());
    switch (layout.kind) {
      case WidgetKind::kPanel: {
        auto* group = new Fl_Group(x, y, w, h);
        group->end();
        group->box(FL_FLAT_BOX);
        group->color(layout.hasBackground ? ColorOf(layout.background) : background_);
        // The panel's widgets keep their places when it changes size.
        group->resizable(nullptr);
        if (layout.align == PanelAlign::kFill) window_.resizable(group);
        widget = group;
        break;
      }
      case WidgetKind::kLabel:
      case WidgetKind::kLink: {
        const bool link = layout.kind == WidgetKind::kLink;
        auto* box =
            new LabelBox(x - kLabelInset, y, w + 2 * kLabelInset, h, link, layout.underline);
        box->box(FL_NO_BOX);
        box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        if (link) {
          // The handlers are looked up when the event arrives, not captured here, because Run sets
          // them after the widgets exist.
          box->onClick = [this, id] {
            if (handlers_.onClick) handlers_.onClick(id);
          };
          box->onEnter = [this, id] {
            if (handlers_.onPointerEnter) handlers_.onPointerEnter(id);
          };
          box->onLeave = [this, id] {
            if (handlers_.onPointerLeave) handlers_.onPointerLeave(id);
          };
        }
        widget = box;
        break;
      }
      case WidgetKind::kCheckBox: {
        auto* box = new Fl_Check_Button(x, y, w, h);
        box->callback(OnWidgetCallback, this);
        box->down_box(FL_DOWN_BOX);
        widget = box;
        break;
      }
      case WidgetKind::kNote: {
        auto* note = new Fl_Multiline_Output(x, y, w, h);
        note->box(FL_FLAT_BOX);
        note->color(layout.hasBackground ? ColorOf(layout.background) : background_);
        note->textfont(FontOf(layout));
        note->textsize(layout.fontHeight);
        note->textcolor(ColorOf(layout.textColor));
        note->visible_focus(0);
        widget = note;
        break;
      }
      case WidgetKind::kButton: {
        auto* button = new Fl_Button(x, y, w, h);
        button->callback(OnWidgetCallback, this);
        widget = button;
        break;
      }
    }
    if (widget == nullptr) throw std::invalid_argument("unknown kind of widget");
    widget->labelfont(FontOf(layout));
    widget->labelsize(layout.fontHeight);
    widget->labelcolor(ColorOf(layout.textColor));
    // The group now owns the widget and deletes it with itself; widgets_ keeps only a plain
    // pointer.
    parent->add(widget);
    widgets_.push_back(widget);
    layouts_.resize(widgets_.size());
    // Must be stored before SetText runs, which reads the kind and the designed width from it.
    layouts_[static_cast<std::size_t>(id)] = layout;
    texts_.resize(widgets_.size());
    SetText(id, layout.text);
    return id;
  }

  void SetCaption(std::string_view text) override {
    caption_ = text;
    window_.copy_label(caption_.c_str());
  }
  std::string Caption() const override { return caption_; }

  void SetText(WidgetId id, std::string_view text) override {
    Fl_Widget* widget = Widget(id);
    texts_[static_cast<std::size_t>(id)] = text;
    const WidgetLayout& layout = layouts_[static_cast<std::size_t>(id)];
    if (layout.kind == WidgetKind::kNote) {
      static_cast<Fl_Multiline_Output*>(widget)->value(std::string(text).c_str());
      return;
    }
    // A panel shows no text, but Text still returns what was set.
    if (layout.kind == WidgetKind::kPanel) return;
    widget->copy_label(LabelText(text).c_str());
    if (layout.kind == WidgetKind::kLabel || layout.kind == WidgetKind::kLink) {
      static_cast<LabelBox*>(widget)->text = text;
    }
    if (layout.kind == WidgetKind::kLabel || layout.kind == WidgetKind::kLink) {
      // A label is as wide as its text, and never narrower than it was designed.
      fl_font(widget->labelfont(), widget->labelsize());
      // A starting width of 0 measures the text without wrapping.
      int w = 0, h = 0;
      widget->measure_label(w, h);
      // A design width of 50 with text 80 wide gives 86; with text 30 wide it gives 56.
      widget->size(std::max(std::max(1, layout.bounds.Width()), w) + 2 * kLabelInset, widget->h());
      // The label has no box of its own to clear the old text, so the window repaints the
      // background behind it.
      window_.redraw();
    }
  }

  // Returns the text as it was set, without doubled '@'. Widget is called just for its range
  // check, so a bad id throws before texts_ is indexed.
  std::string Text(WidgetId id) const override {
    (void)Widget(id);
    return texts_[static_cast<std::size_t>(id)];
  }

  void SetChecked(WidgetId id, bool checked) override {
    // The id must belong to a check box; the cast is not checked.
    static_cast<Fl_Check_Button*>(Widget(id))->value(checked ? 1 : 0);
  }
  bool Checked(WidgetId id) const override {
    return static_cast<Fl_Check_Button*>(Widget(id))->value() != 0;
  }

  void SetPointer(PointerShape shape) override {
    window_.cursor(shape == PointerShape::kHand ? FL_CURSOR_HAND : FL_CURSOR_DEFAULT);
  }

  void Run(Handlers handlers) override {
    handlers_ = std::move(handlers);
    // Reset so that a dialog closed once can be run again.
    closed_ = false;
    window_.position((Fl::w() - window_.w()) / 2, (Fl::h() - window_.h()) / 2);
    window_.show();
    // Has to follow show(): the X window whose property it sets does not exist before.
    RemoveTitleBarButtons();
    while (!closed_ && window_.shown()) Fl::wait();
    // Close only sets the flag, so the window may still be up here. The flush sends the unmapping
    // to the X server at once, since no further event loop may run to do it.
    window_.hide();
    Fl::flush();
  }

  // Takes effect when Fl::wait returns to Run, so a click handler that calls this still finishes
  // first.
  void Close() override { closed_ = true; }

 private:
  static void OnWidgetCallback(Fl_Widget* widget, void* data) {
    auto* self = static_cast<FltkDialog*>(data);
    // The widget's index is its id; the search starts at 1 to pass over the window.
    for (std::size_t i = 1; i < self->widgets_.size(); ++i) {
      if (self->widgets_[i] == widget && self->handlers_.onClick) {
        self->handlers_.onClick(static_cast<WidgetId>(i));
        return;
      }
    }
  }

  Fl_Widget* Widget(WidgetId id) const {
    // Id 0 is refused although slot 0 is filled: the window is not a widget callers may address.
    if (id <= 0 || static_cast<std::size_t>(id) >= widgets_.size()) {
      throw std::out_of_range("no widget with this id");
    }
    return widgets_[static_cast<std::size_t>(id)];
  }

  // A border to size it by and a title, but no menu, minimise, maximise or close box: the
  // window manager is asked through the Motif hints (functions: resize and move; decorations:
  // border, resize handles and title).
  void RemoveTitleBarButtons() {
    ::Display* dpy = fl_display;
    const Window xid = fl_xid(&window_);
    if (dpy == nullptr || xid == 0) return;
    const Atom hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    // The first field marks the functions and decorations fields as set. Xlib takes format 32 data
    // as an array of long, even where long has 64 bits, so the element type must stay long.
    const long motif[5] = {1 | 2, 2 | 4, 2 | 4 | 8, 0, 0};
    XChangeProperty(dpy, xid, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    XFlush(dpy);
  }

  Fl_Double_Window window_;
  Fl_Color background_;
  std::vector<Fl_Widget*> widgets_;  // [0] is the window; the rest belong to their groups
  std::vector<WidgetLayout> layouts_;
  std::vector<std::string> texts_;
  std::string caption_;
  Handlers handlers_;
  bool closed_ = false;
};

// _exit skips exit handlers and static destructors, which could otherwise touch the lost
// connection.
extern "C" int OnDialogDisplayLost(::Display*) { _exit(0); }

class FltkDialogFactory final : public DialogFactory {
 public:
  // Opening the display installs FLTK's own X error handlers, so it must come before the
  // replacements below or they would be overwritten.
  std::unique_ptr<Dialog> CreateDialog(int width, int height, surface::Color background) override {
    fl_open_display();
    // FLTK's own handler ends the program with status 1 when the display goes away; the
    // program ends quietly on every path, with 0. Nothing of the dialog needs cleaning up.
    XSetIOErrorHandler(OnDialogDisplayLost);
    KeepProtocolErrorsQuiet(fl_display);
    return std::make_unique<FltkDialog>(width, height, background);
  }
};

}  // namespace

// The display is declared first because the message box is built from it; members are destroyed in
// reverse order, so it also outlives the message box.
struct X11DialogPlatform::Parts {
  X11Display display;
  X11MessageBox messageBox{display};
  LinuxScreenSaver screenSaver;
  FltkDialogFactory dialogs;
};

X11DialogPlatform::X11DialogPlatform() : parts_(std::make_unique<Parts>()) {}
// Defined here, where Parts is complete, as unique_ptr needs to delete it.
X11DialogPlatform::~X11DialogPlatform() = default;

// The references returned here and below stay valid only as long as the platform object lives.
DialogFactory& X11DialogPlatform::Dialogs() { return parts_->dialogs; }
MessageBoxService& X11DialogPlatform::MessageBox() { return parts_->messageBox; }
ScreenSaverServices& X11DialogPlatform::ScreenSaver() { return parts_->screenSaver; }

}  // namespace lanternslide::platform::x11
