#include "platform/win32/win32_platform.h"

#include "platform/steady_clock.h"
#include "platform/win32/gdi_text.h"
#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_events.h"
#include "platform/win32/win32_message_box.h"
#include "platform/win32/windows_screen_saver.h"

// <windows.h> names its message box function MessageBox through a macro; the member of that
// name is meant here.
#undef MessageBox

namespace lanternslide::platform::win32 {

namespace {

// No audio or movie player on Windows yet: a show's music stays silent and its movies are
// treated as the show treats a system without a movie player.
class NoMediaPlayers final : public MediaPlayers {
 public:
  std::unique_ptr<AudioPlayer> CreateAudioPlayer() override { return nullptr; }
  std::unique_ptr<MoviePlayer> CreateMoviePlayer(NativeWindowId) override { return nullptr; }
};

}  // namespace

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
  WindowsScreenSaver screenSaver;
  NoMediaPlayers media;
  std::function<void()> cleanup;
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
  parts_->cleanup = std::move(cleanup);
}

void Win32Platform::AttachLoop(std::function<void(std::function<void()>)> post) {
  parts_->post = std::move(post);
}

struct Win32DialogPlatform::Parts {
  Win32DialogFactory dialogs;
  Win32MessageBox messageBox;
  WindowsScreenSaver screenSaver;
};

Win32DialogPlatform::Win32DialogPlatform() : parts_(std::make_unique<Parts>()) {}

Win32DialogPlatform::~Win32DialogPlatform() = default;

DialogFactory& Win32DialogPlatform::Dialogs() { return parts_->dialogs; }

MessageBoxService& Win32DialogPlatform::MessageBox() { return parts_->messageBox; }

ScreenSaverServices& Win32DialogPlatform::ScreenSaver() { return parts_->screenSaver; }

}  // namespace lanternslide::platform::win32
