#include "platform/x11/x11_message_box.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include <string>

namespace lanternslide::platform::x11 {

MessageBoxResult X11MessageBox::Show(std::string_view text, std::string_view caption,
                                     MessageBoxButtons buttons) {
  display_.Suspend();
  struct Resume {
    X11Display& display;
    ~Resume() { display.Resume(); }
  } resume{display_};

  const std::string message(text);
  const std::string title(caption);
  fl_message_title(title.c_str());
  fl_message_hotspot(0);  // centred on the screen, not under the (hidden) pointer
  switch (buttons) {
    case MessageBoxButtons::kOk:
      fl_message("%s", message.c_str());
      return MessageBoxResult::kOk;
    case MessageBoxButtons::kOkCancel:
      // fl_choice numbers its buttons from the right; Escape answers the first.
      return fl_choice("%s", "Cancel", "OK", nullptr, message.c_str()) == 1 ? MessageBoxResult::kOk
                                                                             : MessageBoxResult::kCancel;
    case MessageBoxButtons::kYesNo:
      return fl_choice("%s", "No", "Yes", nullptr, message.c_str()) == 1 ? MessageBoxResult::kYes
                                                                          : MessageBoxResult::kNo;
  }
  return MessageBoxResult::kCancel;
}

}  // namespace lanternslide::platform::x11
