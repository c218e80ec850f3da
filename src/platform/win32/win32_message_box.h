#pragma once

#include <functional>

#include "platform/message_box.h"

namespace lanternslide::platform::win32 {

// Modal message boxes drawn by the system (MessageBoxW). A box blocks every top-level window of
// the calling thread while it is open and stands above all windows, a full-screen top-most show
// included, taking the foreground so the user can answer it at once. Closing a box without
// answering counts as its Cancel or No. Holds no Win32 type in this header.
class Win32MessageBox final : public MessageBoxService {
 public:
  // `suspend`, when given, is called with true just before a box opens and with false once it
  // has been answered: the display lets its full-screen window step down from the top (and
  // show the pointer) for that while.
  explicit Win32MessageBox(std::function<void(bool)> suspend = {});

  // Main thread.
  MessageBoxResult Show(std::string_view text, std::string_view caption,
                        MessageBoxButtons buttons) override;

 private:
  std::function<void(bool)> suspend_;
};

}  // namespace lanternslide::platform::win32
