#include "platform/win32/win32_message_box.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {

namespace {

// The system's button set for each choice, and how its answers read. An answer other than the
// first button's (the box closed, Escape, the second button) is the second choice, so a box
// closed without an answer never reads as OK or Yes.
struct ButtonSet {
  MessageBoxButtons buttons;
  UINT style;
  int firstAnswer;  // IDOK or IDYES
  MessageBoxResult first;
  MessageBoxResult otherwise;
};

constexpr ButtonSet kButtonSets[] = {
    {MessageBoxButtons::kOk, MB_OK, IDOK, MessageBoxResult::kOk, MessageBoxResult::kOk},
    {MessageBoxButtons::kOkCancel, MB_OKCANCEL, IDOK, MessageBoxResult::kOk,
     MessageBoxResult::kCancel},
    {MessageBoxButtons::kYesNo, MB_YESNO, IDYES, MessageBoxResult::kYes, MessageBoxResult::kNo},
};

const ButtonSet& ButtonSetOf(MessageBoxButtons buttons) {
  for (const ButtonSet& set : kButtonSets) {
    if (set.buttons == buttons) return set;
  }
  return kButtonSets[0];
}

// Raises a message box of the thread to the top-most level once it has set itself up. The box
// asks for that with MB_TOPMOST, which Wine does not honour; the show window may be top-most.
LRESULT CALLBACK RaiseBox(int code, WPARAM w, LPARAM l) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(l);
  if (code == HC_ACTION && call->message == WM_INITDIALOG) {
    SetWindowPos(call->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return CallNextHookEx(nullptr, code, w, l);
}

// Keeps RaiseBox watching the thread's windows while it lives.
class RaiseBoxHook {
 public:
  RaiseBoxHook()
      : hook_(SetWindowsHookExW(WH_CALLWNDPROCRET, &RaiseBox, nullptr, GetCurrentThreadId())) {}
  ~RaiseBoxHook() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }
  RaiseBoxHook(const RaiseBoxHook&) = delete;
  RaiseBoxHook& operator=(const RaiseBoxHook&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace

Win32MessageBox::Win32MessageBox(std::function<void(bool)> suspend)
    : suspend_(std::move(suspend)) {}

MessageBoxResult Win32MessageBox::Show(std::string_view text, std::string_view caption,
                                       MessageBoxButtons buttons) {
  const ButtonSet& set = ButtonSetOf(buttons);
  const std::wstring message = Widen(text);
  const std::wstring title = Widen(caption);

  if (suspend_) suspend_(true);
  struct Resume {
    const std::function<void(bool)>& suspend;
    ~Resume() {
      if (suspend) suspend(false);
    }
  } resume{suspend_};

  // Without an owner, task-modal disables all of this thread's top-level windows (the show's,
  // the setup dialog) while the box is open; top-most and the foreground put it above a
  // full-screen show window.
  const RaiseBoxHook raise;
  const int answer = MessageBoxW(nullptr, message.c_str(), title.c_str(),
                                 set.style | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  return answer == set.firstAnswer ? set.first : set.otherwise;
}

}  // namespace lanternslide::platform::win32
