#pragma once

#include <memory>

#include "platform/dialog.h"

namespace lanternslide::platform::win32 {

// Makes dialogs out of the system's plain controls: panels are child windows that paint their
// background, labels and links are static controls, the check box and the push button are
// button controls, and the note is a word-wrapping static control. Each dialog runs its own
// modal message loop with the system's dialog keyboard handling (Tab, '&' accelerators with
// and without Alt, Space on the focused control); Escape does nothing. Holds no Win32 type in
// this header. Main thread only, like the dialogs it makes.
class Win32DialogFactory final : public DialogFactory {
 public:
  // Registers the window classes of the dialog and its panels with the system the first time.
  // Throws std::runtime_error when the system cannot make the window.
  std::unique_ptr<Dialog> CreateDialog(int width, int height, surface::Color background) override;
};

}  // namespace lanternslide::platform::win32
