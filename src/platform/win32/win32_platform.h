#pragma once

#include <functional>
#include <memory>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/screen_saver.h"
#include "platform/show_platform.h"

namespace lanternslide::platform::win32 {

// The whole Windows backend of a show in one object: the display and its windows, the message
// queue as the event source, message boxes, the real clock, text through GDI, the screen-saver
// services with the whole-desktop input watch, and music and movies through Media Foundation
// and the system's sound and MIDI outputs. It holds no Win32 type in this header, so the layers
// above can make one.
class Win32Platform final : public ShowPlatform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Services GetServices() override;
  TextRenderer& Text() override;
  ScreenSaverServices& ScreenSaver() override;
  MediaPlayers& Media() override;
  // The window system cannot go away under a Windows program, but the user's session can
  // (signing out, shutting down): the cleanup runs when the show's window hears of it
  // (WM_ENDSESSION), before it answers, since the process may be ended right after.
  void SetLostDisplayCleanup(std::function<void()> cleanup) override;
  void AttachLoop(std::function<void(std::function<void()>)> post) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// What the setup dialog needs of the Windows backend: dialogs of plain Win32 controls,
// message boxes, and the shell's "open" for addresses.
class Win32DialogPlatform {
 public:
  Win32DialogPlatform();
  ~Win32DialogPlatform();
  Win32DialogPlatform(const Win32DialogPlatform&) = delete;
  Win32DialogPlatform& operator=(const Win32DialogPlatform&) = delete;

  DialogFactory& Dialogs();
  MessageBoxService& MessageBox();
  ScreenSaverServices& ScreenSaver();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace lanternslide::platform::win32
