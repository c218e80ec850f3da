#include "platform/win32/win32_dialog.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win32/win32_strings.h"

// <windows.h> names a function-like macro CreateDialog; the factory's member of that name is
// meant here.
#undef CreateDialog

namespace lanternslide::platform::win32 {

namespace {

constexpr wchar_t kDialogClass[] = L"LanternslideDialog";
constexpr wchar_t kPanelClass[] = L"LanternslidePanel";

// The dialog window: a title bar and a sizing border, but no system menu, and so no title-bar
// buttons (minimise, maximise, close). Alt+F4 and the window manager still close it.
constexpr DWORD kDialogStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
// The keyboard handling (Tab, accelerators) searches the controls inside the panels as well.
constexpr DWORD kDialogExStyle = WS_EX_CONTROLPARENT;

// The smallest client area the user can size the dialog down to (or the dialog's own size when
// it is made smaller than that).
constexpr int kMinimumWidth = 120;
constexpr int kMinimumHeight = 100;

// A control's id is its widget id moved past the ids that the system's dialog keyboard
// handling sends on its own (IDOK for Return, IDCANCEL for Escape), so those name no widget.
constexpr int kFirstControlId = 1000;

// How each kind of widget is made: its window class and styles. Labels, links and the note
// show an '&' as it is; the check box and the button take it as the accelerator's mark.
struct KindTraits {
  WidgetKind kind;
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
};

constexpr KindTraits kKinds[] = {
    {WidgetKind::kPanel, kPanelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT},
    {WidgetKind::kLabel, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0},
    // SS_NOTIFY makes the control take the pointer (a plain static lets it through to the
    // window below) and report clicks.
    {WidgetKind::kLink, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0},
    {WidgetKind::kCheckBox, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    // Wraps its words as a multi-line edit control does, flat, and never takes the keyboard
    // (so Escape there cannot close the dialog either).
    {WidgetKind::kNote, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0},
    {WidgetKind::kButton, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0},
};

const KindTraits& TraitsOf(WidgetKind kind) {
  for (const KindTraits& traits : kKinds) {
    if (traits.kind == kind) return traits;
  }
  throw std::invalid_argument("unknown kind of widget");
}

COLORREF ColorRefOf(surface::Color c) {
  return RGB(surface::RedOf(c), surface::GreenOf(c), surface::BlueOf(c));
}

struct GdiObjectDeleter {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};
using OwnedBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

OwnedBrush MakeBrush(surface::Color color) {
  OwnedBrush brush(CreateSolidBrush(ColorRefOf(color)));
  if (!brush) throw std::runtime_error("cannot make a brush for the dialog");
  return brush;
}

// The layout's face with characters `fontHeight` pixels high (the cell's internal leading
// comes on top, as a negative height asks); the system's font mapper takes the closest
// sans-serif face when that one is not installed.
OwnedFont MakeFont(const WidgetLayout& layout) {
  LOGFONTW font{};
  font.lfHeight = -layout.fontHeight;
  font.lfWeight = layout.bold ? FW_BOLD : FW_NORMAL;
  font.lfUnderline = layout.underline ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  const std::wstring face = Widen(layout.face);
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  OwnedFont made(CreateFontIndirectW(&font));
  if (!made) throw std::runtime_error("cannot make a font for the dialog");
  return made;
}

// Registers one of the dialog's window classes; a class registered before (by an earlier
// dialog of the process) is kept.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("cannot register the dialog's window class");
  }
}

// One widget and what the dialog keeps for it; [0] of the dialog's list stands for the
// dialog's own client area, a panel filled with the dialog's background.
struct Widget {
  WidgetId id = 0;
  WidgetLayout layout;
  std::string text;  // as last set, UTF-8
  HWND window = nullptr;
  OwnedFont font;
  OwnedBrush ownBackground;  // a panel's or note's own background
  // What is painted behind the widget's text: its own background, or that of the panel it
  // stands on (a transparent label shows the panel through).
  HBRUSH fill = nullptr;
  COLORREF fillColor = 0;
  WNDPROC systemProcedure = nullptr;  // a link: the static control's own window procedure
  bool pointerInside = false;         // a link: reported entered and not yet left
};

// A dialog of the system's controls, with its own modal loop (see Win32DialogFactory).
// Exceptions never cross the system's frames: a window procedure catches what a handler
// throws, ends the loop, and Run throws it again to its caller.
class Win32Dialog final : public Dialog {
 public:
  Win32Dialog(int width, int height, surface::Color background);
  ~Win32Dialog() override;
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  WidgetId Add(const WidgetLayout& layout) override;
  void SetCaption(std::string_view text) override;
  std::string Caption() const override { return caption_; }
  void SetText(WidgetId id, std::string_view text) override;
  std::string Text(WidgetId id) const override { return WidgetAt(id).text; }
  void SetChecked(WidgetId id, bool checked) override;
  bool Checked(WidgetId id) const override;
  void SetPointer(PointerShape shape) override;
  void Run(Handlers handlers) override;
  void Close() override;

  // The window procedure of the dialog window and its panels.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);

 private:
  // Wraps a link's own procedure to report the pointer entering and leaving.
  static LRESULT CALLBACK LinkProcedure(HWND window, UINT message, WPARAM w, LPARAM l);

  LRESULT OnMessage(HWND window, UINT message, WPARAM w, LPARAM l);
  void OnCommand(UINT code, HWND control);
  LRESULT ColorControl(const Widget& control, HDC dc) const;
  // Shows the hand over the client area when it is asked for; false leaves the shape to the
  // system.
  bool ShowPointer(UINT hit) const;
  void OnActivate(bool active);
  void OnLinkPointer(Widget& link, bool inside);
  // Remembers the first failure of a handler (or of the dialog's own code in a window
  // procedure) and ends the loop.
  void Fail(std::exception_ptr failure);

  // The widget that `window` is, or null for a window that is none of the dialog's.
  Widget* WidgetOf(HWND window) const;
  // The widget `id` names; throws std::out_of_range for an id that names none (0 included).
  Widget& WidgetAt(WidgetId id) const;
  Widget& CheckBoxAt(WidgetId id) const;

  // Puts the aligned panels of `container` in their places: the top ones stacked from its
  // top edge in the order they were added, the bottom ones from its bottom edge, the filling
  // ones over the room between; all as wide as the container.
  void ArrangeChildren(const Widget& container);
  // A label is as wide and as high as its text, and never smaller than it was designed.
  void FitLabel(Widget& label);
  void SetClientSize(int width, int height);
  void CentreOnPrimaryMonitor();

  HWND window_ = nullptr;
  std::vector<std::unique_ptr<Widget>> widgets_;  // indexed by id
  std::string caption_;
  int minimumWidth_;
  int minimumHeight_;
  PointerShape pointer_ = PointerShape::kDefault;
  HWND focus_ = nullptr;  // the control that had the keyboard when the dialog was deactivated
  Handlers handlers_;
  bool closed_ = false;
  std::exception_ptr failure_;
};

Win32Dialog::Win32Dialog(int width, int height, surface::Color background)
    : minimumWidth_(std::clamp(width, 1, kMinimumWidth)),
      minimumHeight_(std::clamp(height, 1, kMinimumHeight)) {
  auto client = std::make_unique<Widget>();
  client->layout.kind = WidgetKind::kPanel;
  client->layout.bounds = {0, 0, width, height};
  client->ownBackground = MakeBrush(background);
  client->fill = client->ownBackground.get();
  client->fillColor = ColorRefOf(background);
  widgets_.push_back(std::move(client));

  RECT frame{0, 0, std::max(1, width), std::max(1, height)};
  AdjustWindowRectEx(&frame, kDialogStyle, FALSE, kDialogExStyle);
  // The window procedure takes the handle as window_ while the window is being made.
  CreateWindowExW(kDialogExStyle, kDialogClass, L"", kDialogStyle, 0, 0, frame.right - frame.left,
                  frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw std::runtime_error("cannot make the dialog window");
  SetClientSize(std::max(1, width), std::max(1, height));
}

Win32Dialog::~Win32Dialog() {
  // Destroys the controls with it; their fonts and brushes go with the widget list after.
  if (window_ != nullptr) DestroyWindow(window_);
}

WidgetId Win32Dialog::Add(const WidgetLayout& layout) {
  const Widget& parent = layout.parent == 0 ? *widgets_[0] : WidgetAt(layout.parent);
  if (parent.layout.kind != WidgetKind::kPanel) {
    throw std::invalid_argument("a widget stands on a panel or on the dialog");
  }
  const KindTraits& traits = TraitsOf(layout.kind);
  const WidgetId id = static_cast<WidgetId>(widgets_.size());
  auto widget = std::make_unique<Widget>();
  widget->id = id;
  widget->layout = layout;
  widget->font = MakeFont(layout);
  const bool hasArea = layout.kind == WidgetKind::kPanel || layout.kind == WidgetKind::kNote;
  if (hasArea && layout.hasBackground) {
    widget->ownBackground = MakeBrush(layout.background);
    widget->fill = widget->ownBackground.get();
    widget->fillColor = ColorRefOf(layout.background);
  } else {
    const Widget& behind = hasArea ? *widgets_[0] : parent;
    widget->fill = behind.fill;
    widget->fillColor = behind.fillColor;
  }

  const surface::Rect& b = layout.bounds;
  widget->window =
      CreateWindowExW(traits.exStyle, traits.windowClass, L"", WS_CHILD | WS_VISIBLE | traits.style,
                      b.left, b.top, std::max(1, b.Width()), std::max(1, b.Height()), parent.window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + id)),
                      GetModuleHandleW(nullptr), this);
  if (widget->window == nullptr) throw std::runtime_error("cannot make a control of the dialog");
  SendMessageW(widget->window, WM_SETFONT, reinterpret_cast<WPARAM>(widget->font.get()), FALSE);
  Widget& added = *widgets_.emplace_back(std::move(widget));

  if (layout.kind == WidgetKind::kLink) {
    SetWindowLongPtrW(added.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    added.systemProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(added.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LinkProcedure)));
  }
  if (layout.kind == WidgetKind::kPanel && layout.align != PanelAlign::kNone) {
    ArrangeChildren(parent);
  }
  SetText(id, layout.text);
  return id;
}

void Win32Dialog::SetCaption(std::string_view text) {
  caption_ = text;
  SetWindowTextW(window_, Widen(text).c_str());
}

void Win32Dialog::SetText(WidgetId id, std::string_view text) {
  Widget& widget = WidgetAt(id);
  widget.text = text;
  if (widget.layout.kind == WidgetKind::kPanel) return;
  SetWindowTextW(widget.window, Widen(text).c_str());
  if (widget.layout.kind == WidgetKind::kLabel || widget.layout.kind == WidgetKind::kLink) {
    FitLabel(widget);
  }
}

void Win32Dialog::SetChecked(WidgetId id, bool checked) {
  // BM_SETCHECK sends no notification: no handler runs.
  SendMessageW(CheckBoxAt(id).window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Dialog::Checked(WidgetId id) const {
  return SendMessageW(CheckBoxAt(id).window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Dialog::SetPointer(PointerShape shape) {
  pointer_ = shape;
  // A resting pointer takes the new shape at once: the window under it is asked for its shape
  // as the system asks it when the pointer moves.
  POINT at{};
  if (!GetCursorPos(&at)) return;
  HWND under = WindowFromPoint(at);
  if (under == nullptr || (under != window_ && !IsChild(window_, under))) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

void Win32Dialog::Run(Handlers handlers) {
  handlers_ = std::move(handlers);
  closed_ = false;
  CentreOnPrimaryMonitor();
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // The keyboard starts at the first control that Tab reaches.
  if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) SetFocus(first);

  MSG message{};
  while (!closed_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // A quit request is meant for the program's own loop: it is put back for that one.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // Alt+F4 closes the dialog as it closes any window, also without a system menu (where
    // the system's default handling differs between Windows and Wine).
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 &&
        (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
      Close();
      continue;
    }
    // The dialog keyboard handling: Tab, Space on the focused control, the accelerators.
    // Escape becomes IDCANCEL, which names no widget, so it does nothing.
    if (IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  ShowWindow(window_, SW_HIDE);
  handlers_ = {};
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Win32Dialog::Close() {
  closed_ = true;
  // Wakes the loop should it be waiting for a message.
  PostMessageW(window_, WM_NULL, 0, 0);
}

LRESULT CALLBACK Win32Dialog::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* dialog =
        static_cast<Win32Dialog*>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
    // The dialog window is made first, before any panel.
    if (dialog->window_ == nullptr) {
      dialog->window_ = window;
      dialog->widgets_[0]->window = window;
    }
  }
  auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (dialog == nullptr) return DefWindowProcW(window, message, w, l);
  try {
    return dialog->OnMessage(window, message, w, l);
  } catch (...) {
    dialog->Fail(std::current_exception());
    return 0;
  }
}

LRESULT CALLBACK Win32Dialog::LinkProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  Widget* link = dialog->WidgetOf(window);
  if (link == nullptr) return DefWindowProcW(window, message, w, l);
  const WNDPROC systemProcedure = link->systemProcedure;
  try {
    if (message == WM_MOUSEMOVE) dialog->OnLinkPointer(*link, true);
    if (message == WM_MOUSELEAVE) dialog->OnLinkPointer(*link, false);
  } catch (...) {
    dialog->Fail(std::current_exception());
  }
  return CallWindowProcW(systemProcedure, window, message, w, l);
}

LRESULT Win32Dialog::OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      // Notifications come to a control's panel; the keyboard handling sends the focused
      // button's to the dialog window.
      OnCommand(HIWORD(w), reinterpret_cast<HWND>(l));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (const Widget* control = WidgetOf(reinterpret_cast<HWND>(l))) {
        return ColorControl(*control, reinterpret_cast<HDC>(w));
      }
      break;
    case WM_ERASEBKGND:
      if (const Widget* area = WidgetOf(window)) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(w), &client, area->fill);
        return 1;
      }
      break;
    case WM_SETCURSOR:
      if (ShowPointer(LOWORD(l))) return TRUE;
      // The control under the pointer shows its own shape.
      if (reinterpret_cast<HWND>(w) != window) return FALSE;
      break;
    case WM_SIZE:
      if (const Widget* area = WidgetOf(window)) ArrangeChildren(*area);
      return 0;
    case WM_GETMINMAXINFO:
      if (window == window_) {
        RECT frame{0, 0, minimumWidth_, minimumHeight_};
        AdjustWindowRectEx(&frame, kDialogStyle, FALSE, kDialogExStyle);
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {frame.right - frame.left,
                                                            frame.bottom - frame.top};
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (window == window_) {
        OnActivate(LOWORD(w) != WA_INACTIVE);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // The window manager's close button (or its menu) asks to close the dialog.
      if (window == window_ && (w & 0xFFF0) == SC_CLOSE) {
        Close();
        return 0;
      }
      break;
    case WM_CLOSE:
      // The user closed the dialog (Alt+F4, the window manager): Run ends, and the window
      // stays, hidden, until the dialog is destroyed. A panel is never closed on its own.
      if (window == window_) Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

void Win32Dialog::OnCommand(UINT code, HWND control) {
  // IDOK and IDCANCEL from the keyboard handling come without a control of the dialog.
  const Widget* widget = WidgetOf(control);
  if (widget == nullptr) return;
  bool clicked = false;
  switch (widget->layout.kind) {
    case WidgetKind::kButton:
    case WidgetKind::kCheckBox:
      clicked = code == BN_CLICKED;
      break;
    case WidgetKind::kLink:
      // The second click of a quick pair comes as a double click; it is a click all the same.
      clicked = code == STN_CLICKED || code == STN_DBLCLK;
      break;
    default:
      break;
  }
  if (clicked && handlers_.onClick) handlers_.onClick(widget->id);
}

LRESULT Win32Dialog::ColorControl(const Widget& control, HDC dc) const {
  SetTextColor(dc, ColorRefOf(control.layout.textColor));
  SetBkColor(dc, control.fillColor);
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(control.fill);
}

bool Win32Dialog::ShowPointer(UINT hit) const {
  if (hit != HTCLIENT || pointer_ != PointerShape::kHand) return false;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return true;
}

void Win32Dialog::OnActivate(bool active) {
  // The control that had the keyboard gets it back when the user comes back to the dialog.
  if (!active) {
    focus_ = GetFocus();
    return;
  }
  if (focus_ != nullptr && IsChild(window_, focus_)) {
    SetFocus(focus_);
  } else if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) {
    SetFocus(first);
  }
}

void Win32Dialog::OnLinkPointer(Widget& link, bool inside) {
  if (inside == link.pointerInside) return;
  link.pointerInside = inside;
  if (inside) {
    // The system reports the pointer leaving once (WM_MOUSELEAVE) when asked each time.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = link.window;
    TrackMouseEvent(&track);
    if (handlers_.onPointerEnter) handlers_.onPointerEnter(link.id);
  } else if (handlers_.onPointerLeave) {
    handlers_.onPointerLeave(link.id);
  }
}

void Win32Dialog::Fail(std::exception_ptr failure) {
  if (!failure_) failure_ = std::move(failure);
  Close();
}

Widget* Win32Dialog::WidgetOf(HWND window) const {
  if (window == nullptr) return nullptr;
  if (window == window_) return widgets_[0].get();
  const int id = GetDlgCtrlID(window) - kFirstControlId;
  if (id <= 0 || static_cast<std::size_t>(id) >= widgets_.size()) return nullptr;
  Widget* widget = widgets_[static_cast<std::size_t>(id)].get();
  return widget->window == window ? widget : nullptr;
}

Widget& Win32Dialog::WidgetAt(WidgetId id) const {
  if (id <= 0 || static_cast<std::size_t>(id) >= widgets_.size()) {
    throw std::out_of_range("no widget with this id");
  }
  return *widgets_[static_cast<std::size_t>(id)];
}

Widget& Win32Dialog::CheckBoxAt(WidgetId id) const {
  Widget& widget = WidgetAt(id);
  if (widget.layout.kind != WidgetKind::kCheckBox) {
    throw std::invalid_argument("the widget is not a check box");
  }
  return widget;
}

void Win32Dialog::ArrangeChildren(const Widget& container) {
  RECT client{};
  GetClientRect(container.window, &client);
  int top = 0;
  int bottom = client.bottom;
  const auto place = [&client](const Widget& panel, int y, int height) {
    SetWindowPos(panel.window, nullptr, 0, y, client.right, std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const auto alignedChildren = [this, &container](PanelAlign align) {
    std::vector<const Widget*> found;
    for (const auto& widget : widgets_) {
      if (widget->id != 0 && widget->layout.parent == container.id &&
          widget->layout.kind == WidgetKind::kPanel && widget->layout.align == align) {
        found.push_back(widget.get());
      }
    }
    return found;
  };
  for (const Widget* panel : alignedChildren(PanelAlign::kTop)) {
    const int height = panel->layout.bounds.Height();
    place(*panel, top, height);
    top += height;
  }
  for (const Widget* panel : alignedChildren(PanelAlign::kBottom)) {
    const int height = panel->layout.bounds.Height();
    bottom -= height;
    place(*panel, bottom, height);
  }
  for (const Widget* panel : alignedChildren(PanelAlign::kFill)) place(*panel, top, bottom - top);
}

void Win32Dialog::FitLabel(Widget& label) {
  const std::wstring text = Widen(label.text);
  RECT extent{0, 0, 0, 0};
  HDC dc = GetDC(label.window);
  const HGDIOBJ previous = SelectObject(dc, label.font.get());
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent,
            DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  SelectObject(dc, previous);
  ReleaseDC(label.window, dc);
  const surface::Rect& designed = label.layout.bounds;
  const int width = std::max({1, designed.Width(), static_cast<int>(extent.right)});
  const int height = std::max({1, designed.Height(), static_cast<int>(extent.bottom)});
  SetWindowPos(label.window, nullptr, 0, 0, width, height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(label.window, nullptr, TRUE);
}

void Win32Dialog::SetClientSize(int width, int height) {
  // The frame's size as the system draws it, which the estimate made before the window
  // existed may miss (themes, the window manager).
  RECT outer{};
  RECT client{};
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  SetWindowPos(window_, nullptr, 0, 0, width + (outer.right - outer.left) - client.right,
               height + (outer.bottom - outer.top) - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Dialog::CentreOnPrimaryMonitor() {
  RECT frame{};
  GetWindowRect(window_, &frame);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

std::unique_ptr<Dialog> Win32DialogFactory::CreateDialog(int width, int height,
                                                         surface::Color background) {
  RegisterWindowClass(kDialogClass, &Win32Dialog::WindowProcedure);
  RegisterWindowClass(kPanelClass, &Win32Dialog::WindowProcedure);
  return std::make_unique<Win32Dialog>(width, height, background);
}

}  // namespace lanternslide::platform::win32
