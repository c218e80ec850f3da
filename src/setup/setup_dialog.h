#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/screen_saver.h"

namespace lanternslide::setup {

// The dialog's designed look: its client area, colour and captions.
inline constexpr int kClientWidth = 305;
inline constexpr int kClientHeight = 259;
inline constexpr surface::Color kBackground = surface::RgbColor(255, 247, 231);  // 15202303
inline constexpr std::string_view kCaptionFormat = "Setup [%s]";
inline constexpr std::string_view kLanguageFile = "Qorscr.ini";
inline constexpr std::string_view kControlFile = "CONTROL.INI";

// What a link label's text opens: web and mail addresses only. "http://", "https://" and
// "mailto:" addresses (letter case ignored) are taken as they are; a bare address that starts
// with "www." gets "https://" in front, and a bare mail address (one '@' with text on both
// sides, no blanks, no '/') gets "mailto:". A mail address may carry the header fields "to",
// "cc", "bcc", "subject" and "body" only ("attach" would hand a file to the mail program).
// Anything else (other schemes, paths, file names,
// options, text with blanks or control characters, empty text) opens nothing: the text comes
// from the show file, and the desktop must not be asked to open what a show merely names.
std::optional<std::string> LinkAddress(std::string_view text);

// What the setup dialog needs. Not owned; it outlives the dialog.
struct SetupEnvironment {
  platform::DialogFactory& dialogs;
  // Opens the link labels' addresses.
  platform::ScreenSaverServices& screenSaver;
  // The standard error report.
  platform::MessageBoxService& messageBox;
  // The program's own file: the show's settings are read from it, and CONTROL.INI and the
  // language file lie beside it.
  std::filesystem::path programPath;
};

// The configure mode's dialog: the show's title, author, e-mail and web address, and the
// user's mute switch for the show's music, kept in CONTROL.INI beside the program. Its texts
// can be replaced by the language file beside the program. Text from the show and the language
// file is in the Windows-1252 code page and goes to the widgets as UTF-8.
class TfrmSetup {
 public:
  // FormCreate: the widgets at their designed places, then the language file.
  explicit TfrmSetup(SetupEnvironment environment);

  // Fills the dialog (FormShow), shows it and handles it until it closes.
  void ShowModal();

  // --- Handlers.
  void LoadLanguage();
  void FormShow();
  void cbMuteClick();
  void lblEmailClick();
  void lblWebClick();
  void lblEmailMouseEnter();
  void lblEmailMouseLeave();
  void OKButtonClick();

  // --- For the program's entry and tests to look at.
  platform::Dialog& View() { return *dialog_; }
  bool MuteChanged() const { return muteChanged_; }
  const std::string& NoteText() const { return noteText_; }
  std::filesystem::path ControlFile() const;
  platform::WidgetId lblTitle = 0;
  platform::WidgetId lblAuthor = 0;
  platform::WidgetId cbMute = 0;
  platform::WidgetId lblEmail = 0;
  platform::WidgetId lblWeb = 0;
  platform::WidgetId mRemind = 0;
  platform::WidgetId OKButton = 0;

 private:
  std::filesystem::path BesideProgram(std::string_view name) const;
  void OpenLink(platform::WidgetId label);
  void ShowException(std::string_view message);

  SetupEnvironment env_;
  std::unique_ptr<platform::Dialog> dialog_;
  bool muteChanged_ = false;
  std::string noteText_;  // UTF-8
};

}  // namespace lanternslide::setup
