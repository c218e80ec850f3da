#include "platform/win32/win32_message_box.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {
namespace {

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// What the test sees of a box when the system activates it, and how it answers the box.
struct BoxWatch {
  UINT answer = 0;  // a command id for WM_COMMAND, or 0 to close the box with WM_CLOSE
  const bool* suspended = nullptr;
  HWND other = nullptr;  // a top-level window of the thread, which the box should disable

  int boxes = 0;
  std::wstring caption;
  std::vector<std::wstring> texts;  // of the box's controls
  bool topMost = false;
  bool suspendedWhileOpen = false;
  bool otherEnabledWhileOpen = true;
};

BoxWatch* watch = nullptr;  // the hook procedure's only way to its watch

// Watches the message boxes of this thread while it lives. Once a box has set itself up (its
// WM_INITDIALOG has returned) the watch posts it a note; when the box's own loop takes that
// note, the box is fully open: the watch records it and turns the note into the answer.
class BoxHook {
 public:
  explicit BoxHook(BoxWatch& boxWatch)
      : setUp_(SetWindowsHookExW(WH_CALLWNDPROCRET, &OnReturn, nullptr, GetCurrentThreadId())),
        taken_(SetWindowsHookExW(WH_GETMESSAGE, &OnMessage, nullptr, GetCurrentThreadId())) {
    watch = &boxWatch;
  }
  ~BoxHook() {
    UnhookWindowsHookEx(taken_);
    UnhookWindowsHookEx(setUp_);
    watch = nullptr;
  }
  BoxHook(const BoxHook&) = delete;
  BoxHook& operator=(const BoxHook&) = delete;

 private:
  static constexpr UINT kNote = WM_APP + 17;

  static LRESULT CALLBACK OnReturn(int code, WPARAM w, LPARAM l) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(l);
    if (code == HC_ACTION && watch != nullptr && call->message == WM_INITDIALOG) {
      PostMessageW(call->hwnd, kNote, 0, 0);
    }
    return CallNextHookEx(nullptr, code, w, l);
  }

  static LRESULT CALLBACK OnMessage(int code, WPARAM w, LPARAM l) {
    auto* message = reinterpret_cast<MSG*>(l);
    if (code == HC_ACTION && w == PM_REMOVE && watch != nullptr && message->message == kNote) {
      Record(message->hwnd);
      *message = MSG{message->hwnd, watch->answer != 0 ? UINT{WM_COMMAND} : UINT{WM_CLOSE},
                     watch->answer, 0,
                     message->time, message->pt};
    }
    return CallNextHookEx(nullptr, code, w, l);
  }

  static void Record(HWND box) {
    ++watch->boxes;
    watch->caption = WindowText(box);
    EnumChildWindows(
        box,
        [](HWND child, LPARAM) -> BOOL {
          watch->texts.push_back(WindowText(child));
          return TRUE;
        },
        0);
    watch->topMost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    watch->suspendedWhileOpen = watch->suspended != nullptr && *watch->suspended;
    watch->otherEnabledWhileOpen = watch->other != nullptr && IsWindowEnabled(watch->other);
  }

  HHOOK setUp_;
  HHOOK taken_;
};

TEST(Win32MessageBoxTest, AnswersMapToTheResultAndClosingAnswersCancelOrNo) {
  const struct {
    const char* name;
    MessageBoxButtons buttons;
    UINT answer;  // 0: the box is closed
    MessageBoxResult expected;
  } kCases[] = {
      {"OK", MessageBoxButtons::kOk, IDOK, MessageBoxResult::kOk},
      {"OK-Cancel, OK", MessageBoxButtons::kOkCancel, IDOK, MessageBoxResult::kOk},
      {"OK-Cancel, Cancel", MessageBoxButtons::kOkCancel, IDCANCEL, MessageBoxResult::kCancel},
      {"OK-Cancel, closed", MessageBoxButtons::kOkCancel, 0, MessageBoxResult::kCancel},
      {"Yes-No, Yes", MessageBoxButtons::kYesNo, IDYES, MessageBoxResult::kYes},
      {"Yes-No, No", MessageBoxButtons::kYesNo, IDNO, MessageBoxResult::kNo},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BoxWatch boxWatch;
    boxWatch.answer = c.answer;
    BoxHook hook(boxWatch);
    Win32MessageBox messageBox;
    EXPECT_EQ(messageBox.Show("Question?", "Caption", c.buttons), c.expected);
    EXPECT_EQ(boxWatch.boxes, 1);
  }
}

TEST(Win32MessageBoxTest, ShowsItsTextsAboveEverythingWhileTheDisplayStepsDown) {
  // A top-level window of the thread stands for the show window or the setup dialog.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  bool suspended = false;
  std::vector<bool> calls;
  BoxWatch boxWatch;
  boxWatch.answer = IDOK;
  boxWatch.suspended = &suspended;
  boxWatch.other = other;
  BoxHook hook(boxWatch);
  Win32MessageBox messageBox([&](bool suspend) {
    suspended = suspend;
    calls.push_back(suspend);
  });
  const std::string text =
      "Unable to write to C:\\Gr\xC3\xBC\xC3\x9F"
      "e\\CONTROL.INI \xE2\x80\x94 \xE6\x97\xA5";
  const std::string caption = "Setup [\xCE\xA9mega \xF0\x9F\x98\x80]";
  EXPECT_EQ(messageBox.Show(text, caption, MessageBoxButtons::kOk), MessageBoxResult::kOk);

  EXPECT_EQ(Narrow(boxWatch.caption), caption);
  bool textShown = false;
  for (const std::wstring& shown : boxWatch.texts) textShown = textShown || Narrow(shown) == text;
  EXPECT_TRUE(textShown);
  EXPECT_TRUE(boxWatch.topMost);
  EXPECT_TRUE(boxWatch.suspendedWhileOpen);
  EXPECT_FALSE(boxWatch.otherEnabledWhileOpen) << "the box is modal for the whole thread";
  EXPECT_TRUE(IsWindowEnabled(other)) << "and gives the windows back";
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  DestroyWindow(other);
}

}  // namespace
}  // namespace lanternslide::platform::win32
