#include "platform/win32/win32_platform.h"

#include "platform/steady_clock.h"
#include "platform/win32/gdi_text.h"
#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_events.h"
#include "platform/win32/win32_media.h"
#include "platform/win32/win32_message_box.h"
#include "platform/win32/windows_screen_saver.h"

// <windows.h> names its message box function MessageBox through a macro; the member of that
// name is meant here.
#undef MessageBox

namespace lanternslide::platform::win32 {

struct Win32Platform::Parts {
  SteadyClock clock;
  Win32EventSource events{clock};
  Win32Display display{events};
  Win32MessageBox messageBox{[this](bool suspend) {
    if (suspend) {
      display.Suspend();
    } else {
      display.Resume();
    }
  }};
  GdiTextRenderer text;
  // Both hold on to `post`, which is set when the loop is attached.
  WindowsScreenSaver screenSaver{post};
  Win32Media media{display, post};
  std::function<void(std::function<void()>)> post;
};

Win32Platform::Win32Platform() : parts_(std::make_unique<Parts>()) {}

Win32Platform::~Win32Platform() = default;

Services Win32Platform::GetServices() {
  return Services{parts_->clock, parts_->events, parts_->display, parts_->messageBox};
}

TextRenderer& Win32Platform::Text() { return parts_->text; }

ScreenSaverServices& Win32Platform::ScreenSaver() { return parts_->screenSaver; }

MediaPlayers& Win32Platform::Media() { return parts_->media; }

void Win32Platform::SetLostDisplayCleanup(std::function<void()> cleanup) {
  parts_->display.SetSessionEndCleanup(std::move(cleanup));
}

void Win32Platform::AttachLoop(std::function<void(std::function<void()>)> post) {
  parts_->post = std::move(post);
}

struct Win32DialogPlatform::Parts {
  Win32DialogFactory dialogs;
  Win32MessageBox messageBox;
  // The dialog runs no application loop: nothing can be posted, and no input is watched.
  std::function<void(std::function<void()>)> noLoop;
  WindowsScreenSaver screenSaver{noLoop};
};

Win32DialogPlatform::Win32DialogPlatform() : parts_(std::make_unique<Parts>()) {}

Win32DialogPlatform::~Win32DialogPlatform() = default;

DialogFactory& Win32DialogPlatform::Dialogs() { return parts_->dialogs; }

MessageBoxService& Win32DialogPlatform::MessageBox() { return parts_->messageBox; }

ScreenSaverServices& Win32DialogPlatform::ScreenSaver() { return parts_->screenSaver; }

}  // namespace lanternslide::platform::win32
