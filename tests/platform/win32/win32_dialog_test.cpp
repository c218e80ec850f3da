/*
 * Drives the Win32 dialog from outside, by finding its real windows and sending them messages,
 * then compares what those windows and the dialog's handlers show with what the layouts asked for.
 * A dialog is made hidden and its window is found through its caption; widgets are added and their
 * controls are looked up by their window text. Run blocks, so tests that run a dialog post their
 * messages to the thread's queue beforehand, and the run takes them in posting order until a
 * close, a quit request or an exception from a handler ends it. Tests of layout, fonts and
 * painting query the hidden window without running it.
 */
#include "platform/win32/win32_dialog.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_strings.h"

// <windows.h> names a function-like macro CreateDialog; the factory's member is meant here.
#undef CreateDialog

namespace lanternslide::platform::win32 {
namespace {

using surface::Rect;

// Goes to every dialog made here, and is the fill the painting test expects wherever neither a
// widget nor its panel has a background of its own.
constexpr surface::Color kBackground = surface::RgbColor(255, 247, 231);

// Parent 0 is the dialog itself. Bounds count from the parent's corner, not the dialog's: a button
// at top 16 in a panel at top 204 stands at 220 in the dialog. Fields not set here keep the
// defaults of WidgetLayout.
WidgetLayout LayoutOf(WidgetKind kind, WidgetId parent, Rect bounds, std::string text) {
  WidgetLayout layout;
  layout.kind = kind;
  layout.parent = parent;
  layout.bounds = bounds;
  layout.text = std::move(text);
  return layout;
}

// The text is empty, so a panel cannot be looked up by it; tests reach a panel's window as the
// parent of a control inside it.
WidgetLayout Panel(PanelAlign align, Rect bounds) {
  WidgetLayout layout = LayoutOf(WidgetKind::kPanel, 0, bounds, "");
  layout.align = align;
  return layout;
}

std::wstring WindowText(HWND window) {
  // One place more than the length, because GetWindowTextW also writes a terminating null. The
  // resize below cuts the string to the count actually copied, which leaves the null out, so
  // comparisons with plain strings hold.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The top-level window of this thread whose caption is `caption`.
HWND FindDialog(const std::wstring& caption) {
  struct Search {
    std::wstring caption;
    HWND found = nullptr;
  } search{caption};
  // The enumeration also visits hidden windows, which matters because a dialog is hidden until it
  // runs. Returning FALSE ends it at the first match; with no match the result stays null.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (WindowText(window) != s->caption) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The control inside `dialog` (at any depth) whose window text is `text`.
HWND FindControl(HWND dialog, const std::string& text) {
  struct Search {
    std::wstring text;
    HWND found = nullptr;
  } search{Widen(text)};
  // EnumChildWindows descends into children of children, so controls inside panels are found as
  // well. The text must match whole, with its '&' characters, and the first match wins: two
  // widgets with the same text in one dialog cannot be told apart.
  EnumChildWindows(
      dialog,
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (WindowText(window) != s->text) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// `window`'s place in the client area of `dialog`.
Rect PlaceIn(HWND dialog, HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // A null source window means screen coordinates, which is what GetWindowRect gives. The RECT is
  // passed as its two corner points, hence the count of 2.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right, r.bottom};
}

// A client rectangle starts at 0, 0, so the right and bottom edges are the width and height that
// tests compare.
Rect ClientOf(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

// Makes a dialog and finds its window through a caption of its own.
struct TestDialog {
  explicit TestDialog(int width = 305, int height = 259, const char* caption = "Test dialog") {
    // The real pointer stays away from the dialog, so only the test's messages move it.
    SetCursorPos(0, 0);
    // The caption has to be set before the search, which knows the window by nothing else. Loops
    // that make several dialogs with the same caption keep each one in the scope of its pass, so
    // that the search does not meet an earlier one.
    dialog = factory.CreateDialog(width, height, kBackground);
    dialog->SetCaption(caption);
    window = FindDialog(Widen(caption));
  }

  // Goes through the widget's current text, so it finds the control only if the window shows
  // exactly what Text returns. After SetText it looks for the new text.
  HWND Control(WidgetId id) const { return FindControl(window, dialog->Text(id)); }

  // Declared before the dialog so that it is destroyed after it.
  Win32DialogFactory factory;
  std::unique_ptr<Dialog> dialog;
  HWND window = nullptr;
};

TEST(Win32DialogTest, IsMadeHiddenWithTheAskedClientAreaAndNoTitleBarButtons) {
  const struct { int width, height; } kSizes[] = {{305, 259}, {640, 120}, {120, 100}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    TestDialog t(size.width, size.height);
    ASSERT_NE(t.window, nullptr);
    // The asked size is that of the client area; the caption and the sizing border come on top of
    // it.
    EXPECT_EQ(ClientOf(t.window), (Rect{0, 0, size.width, size.height}));
    EXPECT_FALSE(IsWindowVisible(t.window));
    const LONG style = GetWindowLongW(t.window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_THICKFRAME) << "sizeable";
    EXPECT_FALSE(style & WS_SYSMENU) << "no title-bar buttons";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  }
}

TEST(Win32DialogTest, RunShowsTheDialogCentredOnTheScreenAndHidesItAfterwards) {
  TestDialog t;
  const WidgetId ok = t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {216, 220, 291, 245}, "&Ok"));
  bool visible = false;
  Rect frame;
  // Posted before Run, the click waits in the queue until the dialog's own message loop fetches
  // it. Without it nothing would end the run.
  PostMessageW(t.Control(ok), BM_CLICK, 0, 0);
  Dialog::Handlers handlers;
  // Visibility and place are read inside the handler, the one moment when the test has control
  // while the dialog is shown. The checks follow after the run.
  handlers.onClick = [&](WidgetId) {
    visible = IsWindowVisible(t.window);
    RECT r{};
    GetWindowRect(t.window, &r);
    frame = {r.left, r.top, r.right, r.bottom};
    t.dialog->Close();
  };
  t.dialog->Run(handlers);
  EXPECT_TRUE(visible);
  // Both halves are integer divisions, so an odd width or an odd screen size can move the result
  // by one pixel.
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_FALSE(IsWindowVisible(t.window));
  EXPECT_EQ(ClientOf(t.window), (Rect{0, 0, 305, 259})) << "shown at its size";
}

TEST(Win32DialogTest, TextsRoundTripInUtf8) {
  // Holds UTF-8 sequences of two, three and four bytes; the last kind becomes a surrogate pair in
  // the window's UTF-16 text. The literal is split before the "e" because a hex escape would
  // otherwise take that letter as another digit. The '&' checks that the text comes back unaltered
  // although controls may treat it as an accelerator mark.
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e, \xCE\xA9mega \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC "
      "\xF0\x9F\x98\x80 & more";
  const WidgetKind kKinds[] = {WidgetKind::kLabel, WidgetKind::kLink,   WidgetKind::kCheckBox,
                               WidgetKind::kNote,  WidgetKind::kButton, WidgetKind::kPanel};
  TestDialog t;
  for (const WidgetKind kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const WidgetId id = t.dialog->Add(LayoutOf(kind, 0, {10, 10, 200, 30}, "before"));
    EXPECT_EQ(t.dialog->Text(id), "before");
    t.dialog->SetText(id, text);
    EXPECT_EQ(t.dialog->Text(id), text);
    // A panel's text only has to come back through Text; its window is not expected to show it.
    if (kind != WidgetKind::kPanel) {
      const HWND control = t.Control(id);
      ASSERT_NE(control, nullptr) << "the control shows the text";
      EXPECT_EQ(Narrow(WindowText(control)), text);
    }
  }
  t.dialog->SetCaption(text);
  EXPECT_EQ(t.dialog->Caption(), text);
  EXPECT_EQ(Narrow(WindowText(t.window)), text);
}

TEST(Win32DialogTest, LabelsGrowWithTheirTextButNeverBelowTheirDesign) {
  // A designed width of 0 gives bounds whose right edge equals the left, so the text alone sets
  // the width. With 40 the measured text is expected to win, with 200 the design: the control then
  // spans 29 to 229 however short "Web" is.
  const struct {
    const char* name;
    int designedWidth;
    const char* text;
  } kCases[] = {
      {"no designed width", 0, "Email:"},
      {"text longer than designed", 40, "someone.with.a.long.name@example.com"},
      {"text shorter than designed", 200, "Web"},
  };
  for (const WidgetKind kind : {WidgetKind::kLabel, WidgetKind::kLink}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (kind == WidgetKind::kLink ? ", link" : ", label"));
      TestDialog t;
      const WidgetId label =
          t.dialog->Add(LayoutOf(kind, 0, {29, 44, 29 + c.designedWidth, 44 + 13}, "x"));
      // The label is added with a one-letter text first, so its size must be worked out again here
      // and not just when the widget is added.
      t.dialog->SetText(label, c.text);
      const HWND control = t.Control(label);
      ASSERT_NE(control, nullptr);

      HDC dc = GetDC(control);
      // A DC from GetDC does not carry the control's font. Measured without selecting it, the text
      // would get the extent of another font and the expected width would be wrong.
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
      const std::wstring wide = Widen(c.text);
      SIZE extent{};
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
      ReleaseDC(control, dc);

      const Rect place = PlaceIn(t.window, control);
      EXPECT_EQ(place.left, 29);
      EXPECT_EQ(place.top, 44);
      EXPECT_EQ(place.Width(), std::max<int>(c.designedWidth, extent.cx));
      // The width must match exactly, but the height may exceed both the designed 13 and the
      // text's own height.
      EXPECT_GE(place.Height(), std::max<int>(13, extent.cy));
    }
  }
}

TEST(Win32DialogTest, FontsFollowTheLayout) {
  TestDialog t;
  WidgetLayout title = LayoutOf(WidgetKind::kLabel, 0, {29, 23, 29, 39}, "Title:");
  title.bold = true;
  title.fontHeight = 13;
  WidgetLayout link = LayoutOf(WidgetKind::kLink, 0, {29, 106, 29, 119}, "Email:");
  link.underline = true;
  link.face = "Tahoma";
  for (const WidgetLayout& layout : {title, link}) {
    SCOPED_TRACE(layout.text);
    const HWND control = t.Control(t.dialog->Add(layout));
    ASSERT_NE(control, nullptr);
    LOGFONTW font{};
    // WM_GETFONT returns null for a control that was never given a font. GetObjectW then returns 0
    // and the test stops here instead of comparing an empty LOGFONTW.
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)),
                         sizeof font, &font),
              0);
    // A negative lfHeight asks for a character height in pixels, without the internal leading that
    // a positive cell height includes; a fontHeight of 13 must arrive as -13.
    EXPECT_EQ(font.lfHeight, -layout.fontHeight);
    EXPECT_EQ(font.lfWeight, layout.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(font.lfUnderline != 0, layout.underline);
    EXPECT_EQ(Narrow(font.lfFaceName), layout.face);
  }
}

TEST(Win32DialogTest, PanelsAndNotesPaintTheirBackgroundAndTextStandsOnWhatIsBehindIt) {
  TestDialog t;
  constexpr surface::Color kPanelColor = surface::RgbColor(10, 120, 200);
  constexpr surface::Color kNoteColor = surface::RgbColor(250, 250, 200);
  constexpr surface::Color kBlue = surface::RgbColor(0, 0, 255);
  WidgetLayout colored = Panel(PanelAlign::kTop, {0, 0, 305, 100});
  colored.hasBackground = true;
  colored.background = kPanelColor;
  const WidgetId coloredPanel = t.dialog->Add(colored);
  // Has no background of its own, so both the panel and the label on it must show the dialog's
  // colour.
  const WidgetId plainPanel = t.dialog->Add(Panel(PanelAlign::kFill, {0, 100, 305, 259}));
  WidgetLayout onColored = LayoutOf(WidgetKind::kLink, coloredPanel, {5, 5, 5, 18}, "on colour");
  onColored.textColor = kBlue;
  WidgetLayout note = LayoutOf(WidgetKind::kNote, plainPanel, {10, 8, 297, 60}, "note");
  note.hasBackground = true;
  note.background = kNoteColor;

  const struct {
    const char* name;
    WidgetLayout layout;
    surface::Color fill;
  } kCases[] = {
      {"link on a coloured panel", onColored, kPanelColor},
      {"label on a plain panel", LayoutOf(WidgetKind::kLabel, plainPanel, {5, 70, 5, 83}, "plain"),
       kBackground},
      {"check box on the dialog", LayoutOf(WidgetKind::kCheckBox, 0, {5, 5, 100, 22}, "box"),
       kBackground},
      {"note with its own background", note, kNoteColor},
  };
  const auto colorRef = [](surface::Color c) {
    return RGB(surface::RedOf(c), surface::GreenOf(c), surface::BlueOf(c));
  };
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // A new memory DC holds a one-pixel monochrome bitmap, on which colours would be lost. A small
  // bitmap in the screen's format lets the pixel checks below read real colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const HWND control = t.Control(t.dialog->Add(c.layout));
    ASSERT_NE(control, nullptr);
    // Set beforehand so that the colour read back tells whether the parent's handler chose the
    // text colour itself.
    SetTextColor(dc, RGB(1, 2, 3));
    // Asks the parent the way a static control does before it paints: the returned brush is the
    // fill behind the text, and the text colour is left in the DC. The test only reads the brush
    // and does not delete it, since it belongs to the window that answered.
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(control), WM_CTLCOLORSTATIC,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(control)));
    LOGBRUSH look{};
    ASSERT_NE(GetObjectW(brush, sizeof look, &look), 0);
    EXPECT_EQ(look.lbColor, colorRef(c.fill));
    EXPECT_EQ(GetTextColor(dc), colorRef(c.layout.textColor));
  }
  const struct {
    const char* inside;
    surface::Color color;
  } kPanels[] = {{"on colour", kPanelColor}, {"plain", kBackground}};
  for (const auto& panel : kPanels) {
    SCOPED_TRACE(panel.inside);
    const HWND inside = FindControl(t.window, panel.inside);
    ASSERT_NE(inside, nullptr);
    // Painted black first, so the panel's colour can only come from the erase message. A non-zero
    // answer to that message says the background was erased and the system need not do it.
    SetPixel(dc, 1, 1, RGB(0, 0, 0));
    EXPECT_NE(SendMessageW(GetParent(inside), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    EXPECT_EQ(GetPixel(dc, 1, 1), colorRef(panel.color));
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
  // first.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST(Win32DialogTest, AlignedPanelsKeepTheirPlacesWhenTheDialogIsResized) {
  TestDialog t;
  const WidgetId top = t.dialog->Add(Panel(PanelAlign::kTop, {0, 0, 305, 145}));
  t.dialog->Add(LayoutOf(WidgetKind::kLabel, top, {29, 23, 29, 36}, "in top"));
  const WidgetId middle = t.dialog->Add(Panel(PanelAlign::kFill, {0, 145, 305, 204}));
  t.dialog->Add(LayoutOf(WidgetKind::kLabel, middle, {10, 8, 10, 21}, "in fill"));
  const WidgetId bottom = t.dialog->Add(Panel(PanelAlign::kBottom, {0, 204, 305, 259}));
  const WidgetId ok =
      t.dialog->Add(LayoutOf(WidgetKind::kButton, bottom, {216, 16, 291, 41}, "&Ok"));
  const WidgetId loose = t.dialog->Add(Panel(PanelAlign::kNone, {5, 150, 45, 170}));
  t.dialog->Add(LayoutOf(WidgetKind::kLabel, loose, {0, 0, 0, 13}, "loose"));

  // Finds a panel through the text of a label inside it, as panels carry no text here.
  const auto panelOf = [&](const char* text) { return GetParent(FindControl(t.window, text)); };
  // The top panel keeps its height of 145 and the bottom one its 55; the fill panel gets what is
  // left. At 400 high the bottom starts at 345 and the fill spans 145 to 345. At 190 the bottom
  // starts at 135, above the end of the top panel: the fill shrinks to no height at 145 instead of
  // turning negative, and the two others overlap by 10.
  const struct {
    int width, height;
    Rect top, fill, bottom;
  } kSizes[] = {
      {305, 259, {0, 0, 305, 145}, {0, 145, 305, 204}, {0, 204, 305, 259}},
      {400, 400, {0, 0, 400, 145}, {0, 145, 400, 345}, {0, 345, 400, 400}},
      {305, 230, {0, 0, 305, 145}, {0, 145, 305, 175}, {0, 175, 305, 230}},
      {200, 190, {0, 0, 200, 145}, {0, 145, 200, 145}, {0, 135, 200, 190}},
  };
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // SetWindowPos takes the outer size, so the wanted client size is first widened by the frame
    // for the window's present styles. The resulting left and top can be negative, which is why
    // differences are passed on.
    RECT frame{0, 0, size.width, size.height};
    AdjustWindowRectEx(&frame, GetWindowLongW(t.window, GWL_STYLE), FALSE,
                       GetWindowLongW(t.window, GWL_EXSTYLE));
    SetWindowPos(t.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The expected places hold only for exactly this client size, so the test stops if the system
    // gave another.
    ASSERT_EQ(ClientOf(t.window), (Rect{0, 0, size.width, size.height}));
    EXPECT_EQ(PlaceIn(t.window, panelOf("in top")), size.top);
    EXPECT_EQ(PlaceIn(t.window, panelOf("in fill")), size.fill);
    // Taking off the panel's expected top gives the button's place within its panel: at 400 high,
    // 361 less 345 is 16 again. Left and right stay at 216 and 291 at every width, so the button
    // follows the panel's top and not its right edge.
    EXPECT_EQ(PlaceIn(t.window, t.Control(ok)).Offset(0, -size.bottom.top),
              (Rect{216, 16, 291, 41}))
        << "the button moves with its panel";
    const HWND bottomPanel = GetParent(t.Control(ok));
    EXPECT_EQ(PlaceIn(t.window, bottomPanel), size.bottom);
    EXPECT_EQ(PlaceIn(t.window, panelOf("loose")), (Rect{5, 150, 45, 170}));
  }
}

// Runs `dialog` with handlers that record what they are called for and end the run on a
// click of `closer`.
std::vector<std::string> RunRecording(Dialog& dialog, WidgetId closer) {
  std::vector<std::string> events;
  Dialog::Handlers handlers;
  handlers.onClick = [&](WidgetId id) {
    events.push_back("click " + std::to_string(id));
    // Recorded before the close, so the closing click is itself the last entry of a normal run.
    if (id == closer) dialog.Close();
  };
  handlers.onPointerEnter = [&](WidgetId id) { events.push_back("enter " + std::to_string(id)); };
  handlers.onPointerLeave = [&](WidgetId id) { events.push_back("leave " + std::to_string(id)); };
  dialog.Run(handlers);
  return events;
}

// Must spell a click exactly as RunRecording does, since tests compare the two as strings.
std::string Click(WidgetId id) { return "click " + std::to_string(id); }

TEST(Win32DialogTest, ButtonClickReachesOnClickAndCloseEndsRunAfterTheHandler) {
  TestDialog t;
  t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {10, 10, 85, 35}, "&Other"));
  const WidgetId ok = t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {216, 220, 291, 245}, "&Ok"));
  const HWND button = t.Control(ok);
  PostMessageW(button, BM_CLICK, 0, 0);
  PostMessageW(button, BM_CLICK, 0, 0);  // comes after Close: never handled by this run
  EXPECT_EQ(RunRecording(*t.dialog, ok), (std::vector<std::string>{Click(ok)}));
}

TEST(Win32DialogTest, CheckBoxReportsTheUsersTogglesButNotSetChecked) {
  TestDialog t;
  const WidgetId mute =
      t.dialog->Add(LayoutOf(WidgetKind::kCheckBox, 0, {24, 72, 121, 89}, "Mute music"));
  const WidgetId ok = t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {216, 220, 291, 245}, "&Ok"));
  EXPECT_FALSE(t.dialog->Checked(mute));
  t.dialog->SetChecked(mute, true);
  EXPECT_TRUE(t.dialog->Checked(mute));
  t.dialog->SetChecked(mute, false);

  std::vector<std::string> events;
  std::vector<bool> seen;
  // The box starts unchecked, so this click turns it on before onClick reads it, and it is still
  // on at the click of the button: hence true twice.
  PostMessageW(t.Control(mute), BM_CLICK, 0, 0);
  PostMessageW(t.Control(ok), BM_CLICK, 0, 0);
  Dialog::Handlers handlers;
  handlers.onClick = [&](WidgetId id) {
    events.push_back(Click(id));
    seen.push_back(t.dialog->Checked(mute));
    if (id == ok) {
      // Both calls change the state while a handler is in place. If SetChecked reported like a
      // user's click, further entries would appear in the events; the final state is checked after
      // the run.
      t.dialog->SetChecked(mute, false);
      t.dialog->SetChecked(mute, true);
      t.dialog->Close();
    }
  };
  t.dialog->Run(handlers);
  EXPECT_EQ(events, (std::vector<std::string>{Click(mute), Click(ok)}));
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_TRUE(t.dialog->Checked(mute));
}

TEST(Win32DialogTest, KeyboardPressesAcceleratorsAndEscapeDoesNotClose) {
  enum Target { kToControl, kToDialog };
  // Bit 29 of the flags is the context code that says Alt was held. Keys go to "Finish" and not to
  // the widget whose letter they carry, so the dialog has to find the accelerator itself, even for
  // "&Ok" inside a panel.
  const struct {
    const char* name;
    UINT message;
    WPARAM key;
    LPARAM flags;
    Target target;
    std::vector<const char*> clicked;  // by text; the run ends on "Finish"
  } kCases[] = {
      {"Alt+O presses the button", WM_SYSCHAR, 'o', 1 << 29, kToControl, {"&Ok", "Finish"}},
      {"O alone presses the button", WM_CHAR, 'o', 0, kToControl, {"&Ok", "Finish"}},
      {"Alt+M toggles the check box",
       WM_SYSCHAR,
       'm',
       1 << 29,
       kToControl,
       {"&Mute music", "Finish"}},
      {"'&&' is no accelerator", WM_SYSCHAR, 's', 1 << 29, kToControl, {"Finish"}},
      {"the letter after '&&' is",
       WM_SYSCHAR,
       'q',
       1 << 29,
       kToControl,
       {"Save && &Quit", "Finish"}},
      {"a letter of no accelerator does nothing", WM_SYSCHAR, 'x', 1 << 29, kToControl, {"Finish"}},
      {"Escape does not close", WM_KEYDOWN, VK_ESCAPE, 0, kToControl, {"Finish"}},
      {"the window manager's close ends the run", WM_CLOSE, 0, 0, kToDialog, {}},
      {"the window manager's close command ends the run",
       WM_SYSCOMMAND,
       SC_CLOSE,
       0,
       kToDialog,
       {}},
      {"Alt+F4 ends the run", WM_SYSKEYDOWN, VK_F4, 1 << 29, kToControl, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestDialog t;
    const WidgetId panel = t.dialog->Add(Panel(PanelAlign::kBottom, {0, 200, 305, 259}));
    std::vector<WidgetId> ids;
    ids.push_back(t.dialog->Add(LayoutOf(WidgetKind::kButton, panel, {216, 16, 291, 41}, "&Ok")));
    ids.push_back(
        t.dialog->Add(LayoutOf(WidgetKind::kCheckBox, 0, {24, 72, 121, 89}, "&Mute music")));
    ids.push_back(
        t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {10, 10, 110, 35}, "Save && &Quit")));
    const WidgetId finish =
        t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {120, 10, 195, 35}, "Finish"));
    ids.push_back(finish);

    const HWND target = c.target == kToDialog ? t.window : t.Control(finish);
    PostMessageW(target, c.message, c.key, c.flags);
    // Queued after the message under test, so it ends the runs that the message leaves open. Where
    // the message ends the run itself, this click must not be reported, and the expected list is
    // empty.
    PostMessageW(t.Control(finish), BM_CLICK, 0, 0);
    std::vector<std::string> expected;
    // Turns the texts into the ids that the recording uses, in the order of the table and not in
    // that of the widgets.
    for (const char* text : c.clicked) {
      for (const WidgetId id : ids) {
        if (t.dialog->Text(id) == text) expected.push_back(Click(id));
      }
    }
    EXPECT_EQ(RunRecording(*t.dialog, finish), expected);
  }
}

TEST(Win32DialogTest, LinksReportThePointerAndClicksAndLabelsDoNot) {
  TestDialog t;
  const WidgetId label =
      t.dialog->Add(LayoutOf(WidgetKind::kLabel, 0, {29, 44, 29, 57}, "Author:"));
  const WidgetId link = t.dialog->Add(LayoutOf(WidgetKind::kLink, 0, {29, 106, 29, 119}, "Email:"));
  const HWND linkWindow = t.Control(link);
  const HWND labelWindow = t.Control(label);
  // The label gets the same move, press and release as the link; none of it may show up in the
  // recording.
  PostMessageW(labelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  PostMessageW(labelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(labelWindow, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  PostMessageW(linkWindow, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  PostMessageW(linkWindow, WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));  // still inside: no report
  // Posted by the test because the real pointer is not over the link. The next move must then
  // count as a new entry, which gives the second "enter".
  PostMessageW(linkWindow, WM_MOUSELEAVE, 0, 0);
  PostMessageW(linkWindow, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  PostMessageW(linkWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(linkWindow, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  const std::string l = std::to_string(link);
  EXPECT_EQ(RunRecording(*t.dialog, link),
            (std::vector<std::string>{"enter " + l, "leave " + l, "enter " + l, "click " + l}));
}

TEST(Win32DialogTest, PointerShapeHoldsOverTheWholeClientArea) {
  TestDialog t;
  const WidgetId panel = t.dialog->Add(Panel(PanelAlign::kTop, {0, 0, 305, 145}));
  const WidgetId label =
      t.dialog->Add(LayoutOf(WidgetKind::kLabel, panel, {29, 44, 29, 57}, "Author:"));
  const WidgetId link =
      t.dialog->Add(LayoutOf(WidgetKind::kLink, panel, {29, 106, 29, 119}, "Email:"));
  const WidgetId ok = t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {216, 220, 291, 245}, "&Ok"));
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const struct {
    // The hand comes first so that the second pass also shows that it is taken back.
    PointerShape shape;
    HCURSOR expected;
  } kShapes[] = {{PointerShape::kHand, hand}, {PointerShape::kDefault, arrow}};
  const HWND panelWindow = GetParent(t.Control(label));
  for (const auto& shape : kShapes) {
    t.dialog->SetPointer(shape.shape);
    for (const HWND window :
         {t.window, panelWindow, t.Control(label), t.Control(link), t.Control(ok)}) {
      SCOPED_TRACE(Narrow(WindowText(window)) +
                   (shape.shape == PointerShape::kHand ? " hand" : " default"));
      // A third cursor is set before each message, so a window that leaves the pointer alone fails
      // in both passes.
      SetCursor(wait);
      // The system sends this message before a mouse move takes effect: the low word says the
      // pointer is over the client area, the high word which mouse message caused it.
      SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      EXPECT_EQ(GetCursor(), shape.expected);
    }
  }
}

TEST(Win32DialogTest, FailureInAHandlerEndsRunAndReachesTheCaller) {
  const struct {
    const char* name;
    UINT message;
  } kCases[] = {{"click", BM_CLICK}, {"pointer entering", WM_MOUSEMOVE}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestDialog t;
    const WidgetId ok =
        t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {216, 220, 291, 245}, "&Ok"));
    const WidgetId link =
        t.dialog->Add(LayoutOf(WidgetKind::kLink, 0, {29, 106, 29, 119}, "Email:"));
    const HWND target = t.Control(c.message == BM_CLICK ? ok : link);
    // The same message is posted twice, so a run that went on after the first failure would call
    // the handler again and the count would be 2.
    PostMessageW(target, c.message, 0, 0);
    PostMessageW(target, c.message, 0, 0);
    int calls = 0;
    const auto fail = [&](WidgetId) {
      ++calls;
      throw std::runtime_error("handler failed");
    };
    Dialog::Handlers handlers;
    handlers.onClick = fail;
    handlers.onPointerEnter = fail;
    try {
      t.dialog->Run(handlers);
      // Reached only if Run returns normally, that is, if it swallowed the handler's exception.
      ADD_FAILURE() << "Run returned";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(calls, 1);
    // The dialog must also be hidden when the run ends by an exception.
    EXPECT_FALSE(IsWindowVisible(t.window));
  }
}

TEST(Win32DialogTest, QuitRequestEndsRunAndStaysForTheProgramsLoop) {
  TestDialog t;
  t.dialog->Add(LayoutOf(WidgetKind::kButton, 0, {216, 220, 291, 245}, "&Ok"));
  // The exit code 7 is there to be recognised afterwards: Run has to end on the quit request and
  // still leave it, with its code, for the outer loop.
  PostQuitMessage(7);
  t.dialog->Run({});
  MSG message{};
  // Taking the message off the queue also keeps it from ending the next run on this thread.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

TEST(Win32DialogTest, IdsThatNameNoFittingWidgetAreRejected) {
  TestDialog t;
  const WidgetId label = t.dialog->Add(LayoutOf(WidgetKind::kLabel, 0, {1, 1, 1, 14}, "label"));
  // Ids are above 0 because 0 stands for the dialog as a parent.
  EXPECT_GT(label, 0);
  // An id that names no widget, here one not yet given out, 0 or a negative one, is out of range.
  // An id that names a widget of the wrong kind, such as a label asked for its check mark or used
  // as a parent, is an invalid argument.
  EXPECT_THROW(t.dialog->SetText(label + 1, "x"), std::out_of_range);
  EXPECT_THROW(t.dialog->Text(0), std::out_of_range);
  EXPECT_THROW(t.dialog->Checked(label), std::invalid_argument);
  EXPECT_THROW(t.dialog->SetChecked(-1, true), std::out_of_range);
  EXPECT_THROW(t.dialog->Add(LayoutOf(WidgetKind::kLabel, label, {1, 1, 1, 14}, "child")),
               std::invalid_argument);
}

}  // namespace
}  // namespace lanternslide::platform::win32
