#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "surface/geometry.h"

namespace lanternslide::platform {

// Names a widget of a dialog; 0 names the dialog itself.
using WidgetId = int;

enum class WidgetKind : std::uint8_t {
  kPanel,     // a plain area holding other widgets
  kLabel,     // one line of text, transparent, as wide as its text needs
  kLink,      // a label the user can click, which reports the pointer entering and leaving
  kCheckBox,  // a box with its text; the user's clicks toggle it
  kNote,      // read-only text over several lines, flat, without a frame
  kButton,    // a push button; an '&' in its text marks the accelerator letter ("&&": '&')
};

// How a panel keeps its place when the dialog is resized.
enum class PanelAlign : std::uint8_t {
  kNone,    // where it was put
  kTop,     // along the top edge, full width, its height kept
  kBottom,  // along the bottom edge, full width, its height kept
  kFill,    // the room between the top and bottom panels
};

struct WidgetLayout {
  WidgetKind kind = WidgetKind::kLabel;
  WidgetId parent = 0;  // 0: the dialog's client area
  // In the parent's coordinates. A label's width and height are a least: it grows with its
  // text. An aligned panel's place follows from its alignment (only its height counts).
  surface::Rect bounds;
  PanelAlign align = PanelAlign::kNone;
  std::string text;  // UTF-8
  // Text look: the face is the toolkit's closest sans-serif face to `face`.
  std::string face = "MS Sans Serif";
  int fontHeight = 11;  // pixels
  bool bold = false;
  bool underline = false;
  surface::Color textColor = surface::RgbColor(0, 0, 0);
  // Panels and notes: their background, or the dialog's when not set.
  bool hasBackground = false;
  surface::Color background = 0;
};

enum class PointerShape : std::uint8_t { kDefault, kHand };

// A small dialog made of plain widgets, drawn by the system's toolkit. The code above the
// platform describes and drives it; it never sees the toolkit. Main thread only.
class Dialog {
 public:
  struct Handlers {
    // A button pressed (also by its accelerator), a check box toggled by the user, a link
    // clicked.
    std::function<void(WidgetId)> onClick;
    std::function<void(WidgetId)> onPointerEnter;
    std::function<void(WidgetId)> onPointerLeave;
  };

  virtual ~Dialog() = default;

  // Adds a widget; returns its id (never 0).
  virtual WidgetId Add(const WidgetLayout& layout) = 0;
  // The dialog's title bar text (UTF-8).
  virtual void SetCaption(std::string_view text) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetText(WidgetId id, std::string_view text) = 0;
  virtual std::string Text(WidgetId id) const = 0;
  // A check box's state; setting it calls no handler.
  virtual void SetChecked(WidgetId id, bool checked) = 0;
  virtual bool Checked(WidgetId id) const = 0;
  // The pointer's shape over the whole dialog.
  virtual void SetPointer(PointerShape shape) = 0;
  // Shows the dialog centred on the screen and handles the user's input, calling `handlers`,
  // until Close is called or the user closes the window some other way (the window manager).
  // Escape does not close it.
  virtual void Run(Handlers handlers) = 0;
  // Ends Run once the current handler returns.
  virtual void Close() = 0;
};

// Makes dialogs.
class DialogFactory {
 public:
  virtual ~DialogFactory() = default;
  // A hidden dialog whose client area is `width` x `height`, filled with `background`,
  // sizeable, with no title-bar buttons.
  virtual std::unique_ptr<Dialog> CreateDialog(int width, int height,
                                               surface::Color background) = 0;
};

}  // namespace lanternslide::platform
