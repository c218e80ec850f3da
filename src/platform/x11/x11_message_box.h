#pragma once

// The X11 message box. Included only by the backend's own sources.

#include "platform/message_box.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_events.h"

namespace lanternslide::platform::x11 {

// Modal message boxes drawn by FLTK on a connection of its own. While one is open the
// program's windows let go of the keyboard and the pointer and step down from the top, so the
// box is seen and can be answered above a full-screen show. With the program's event source
// given, a termination signal closes an open box as closing it would, and the program's loop
// then ends the program in order.
class X11MessageBox final : public MessageBoxService {
 public:
  explicit X11MessageBox(X11Display& display, const X11EventSource* events = nullptr)
      : display_(display), events_(events) {}

  MessageBoxResult Show(std::string_view text, std::string_view caption,
                        MessageBoxButtons buttons) override;

 private:
  X11Display& display_;
  const X11EventSource* events_;
};

}  // namespace lanternslide::platform::x11
