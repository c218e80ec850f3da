#pragma once

#include <memory>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/screen_saver.h"

namespace lanternslide::platform::x11 {

// What a dialog of the configure mode needs of the Linux backend: dialogs drawn by FLTK,
// message boxes for the error report, and the desktop's "open" for addresses. It holds no FLTK
// or X11 type in this header, so the layers above can make one.
class X11DialogPlatform {
 public:
  // Connects to the display that DISPLAY names; throws std::runtime_error when there is none.
  X11DialogPlatform();
  ~X11DialogPlatform();
  X11DialogPlatform(const X11DialogPlatform&) = delete;
  X11DialogPlatform& operator=(const X11DialogPlatform&) = delete;

  DialogFactory& Dialogs();
  MessageBoxService& MessageBox();
  ScreenSaverServices& ScreenSaver();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lanternslide::platform::x11
