/*
 * Shows a modal dialog with a show's title, author and links, and stores the user's mute choice.
 * The constructor builds the widgets and then takes their captions from the language file.
 * ShowModal fills them from the program file and runs the dialog with handlers that compare the
 * widget ids kept at construction. A click on a link reads the label's current text and opens it
 * only if LinkAddress accepts it. Clicks on the mute box only raise a flag, and the OK button
 * writes the setting when that flag is up.
 */
#include "setup/setup_dialog.h"

#include <exception>
#include <system_error>

#include "base/ascii.h"
#include "package/byte_source.h"
#include "package/code_page.h"
#include "package/content_block.h"
#include "package/ini_file.h"
#include "package/settings.h"
#include "ui/application.h"

namespace lanternslide::setup {

using platform::PanelAlign;
using platform::WidgetKind;
using platform::WidgetLayout;
using surface::Rect;

namespace {

// Whether a mail address's header fields ("?name=value&...") only fill in the message. Other
// fields, "attach" first of all, make some mail programs attach a file of the user's, which a
// show must not be able to ask for. ';' counts as a separator too, as some programs read it so;
// a name written with '%' escapes is no name of the list.
bool MailFieldsOnlyFillIn(std::string_view address) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return true;
  std::string_view rest = address.substr(query + 1);
  for (;;) {
    const std::size_t end = rest.find_first_of("&;");
    const std::string_view field = rest.substr(0, end);
    const std::string_view name = field.substr(0, field.find('='));
    bool known = false;
    for (const std::string_view allowed : {"to", "cc", "bcc", "subject", "body"}) {
      known = known || base::SameTextAscii(name, allowed);
    }
    // One unknown name refuses the whole address: "?subject=Hi&attach=x" passes "subject" and
    // fails at "attach".
    if (!known) return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

std::string ToUtf8(std::string_view codePageText) {
  return package::CodePage::Windows1252().ToUtf8(codePageText);
}

WidgetLayout LayoutOf(WidgetKind kind, platform::WidgetId parent, Rect bounds, std::string text) {
  WidgetLayout layout;
  layout.kind = kind;
  layout.parent = parent;
  layout.bounds = bounds;
  layout.text = std::move(text);
  return layout;
}

}  // namespace

std::optional<std::string> LinkAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as control characters
    // below. The cast keeps UTF-8 letters acceptable.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return std::nullopt;  // blanks and control characters
  }
  for (const std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (base::StartsWithNoCaseAscii(text, scheme)) {
      if (text.size() == scheme.size()) return std::nullopt;
      if (scheme == "mailto:" && !MailFieldsOnlyFillIn(text)) return std::nullopt;
      return std::string(text);
    }
  }
  if (base::StartsWithNoCaseAscii(text, "www.") && text.size() > 4)
    return "https://" + std::string(text);
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
      text.find('@', at + 1) == std::string_view::npos &&
      text.find_first_of("/:\\") == std::string_view::npos && text[0] != '-' &&
      MailFieldsOnlyFillIn(text)) {
    return "mailto:" + std::string(text);
  }
  return std::nullopt;
}

TfrmSetup::TfrmSetup(SetupEnvironment environment) : env_(std::move(environment)) {
  dialog_ = env_.dialogs.CreateDialog(kClientWidth, kClientHeight, kBackground);
  platform::Dialog& d = *dialog_;
  d.SetCaption("Setup []");

  WidgetLayout top = LayoutOf(WidgetKind::kPanel, 0, {0, 0, kClientWidth, 145}, "");
  top.align = PanelAlign::kTop;
  const platform::WidgetId topPanel = d.Add(top);

  WidgetLayout title = LayoutOf(WidgetKind::kLabel, topPanel, {29, 23, 29, 23 + 16}, "Title:");
  title.bold = true;
  title.fontHeight = 13;
  lblTitle = d.Add(title);
  lblAuthor = d.Add(LayoutOf(WidgetKind::kLabel, topPanel, {29, 44, 29, 44 + 13}, "Author:"));
  cbMute =
      d.Add(LayoutOf(WidgetKind::kCheckBox, topPanel, {24, 72, 24 + 97, 72 + 17}, "Mute music"));
  WidgetLayout email = LayoutOf(WidgetKind::kLink, topPanel, {29, 106, 29, 106 + 13}, "Email:");
  email.textColor = surface::RgbColor(0, 0, 255);
  email.underline = true;
  lblEmail = d.Add(email);
  // Copied from the e-mail label, so both links share parent, colour and underline; only place and
  // text differ.
  WidgetLayout web = email;
  web.bounds = {29, 127, 29, 127 + 13};
  web.text = "Web address:";
  lblWeb = d.Add(web);

  WidgetLayout middle = LayoutOf(WidgetKind::kPanel, 0, {0, 145, kClientWidth, 145 + 59}, "");
  middle.align = PanelAlign::kFill;
  const platform::WidgetId panel2 = d.Add(middle);
  mRemind = d.Add(LayoutOf(WidgetKind::kNote, panel2, {10, 8, 10 + 287, 8 + 52}, ""));

  WidgetLayout bottom = LayoutOf(WidgetKind::kPanel, 0, {0, 204, kClientWidth, kClientHeight}, "");
  bottom.align = PanelAlign::kBottom;
  const platform::WidgetId panel1 = d.Add(bottom);
  OKButton = d.Add(LayoutOf(WidgetKind::kButton, panel1, {216, 16, 216 + 75, 16 + 25}, "&Ok"));

  // FormCreate.
  muteChanged_ = false;
  // Must follow the Add calls above, because it sets texts through the widget ids they return.
  LoadLanguage();
}

std::filesystem::path TfrmSetup::BesideProgram(std::string_view name) const {
  return env_.programPath.parent_path() / name;
}

std::filesystem::path TfrmSetup::ControlFile() const { return BesideProgram(kControlFile); }

void TfrmSetup::LoadLanguage() {
  const std::filesystem::path file = BesideProgram(kLanguageFile);
  // With an error code, a failed check counts as a missing file instead of throwing out of the
  // constructor. The designed captions then stay and noteText_ remains empty.
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return;
  const auto text = [&file](std::string_view key, std::string_view designed) {
    return ToUtf8(package::ReadIniString(file, "Language", key).value_or(std::string(designed)));
  };
  dialog_->SetText(lblTitle, text("Title", "Title:"));
  dialog_->SetText(lblAuthor, text("Author", "Author:"));
  dialog_->SetText(OKButton, text("btnOK", "OK"));
  dialog_->SetText(cbMute, text("MuteMusic", "Mute music"));
  noteText_ = text("Thanks2", "Thank you for using our product!");
}

void TfrmSetup::FormShow() {
  try {
    // A program without a show (or with a damaged one) says so where the note stands, and
    // the dialog opens without the show's data.
    if (const auto missing = package::MissingShowMessage(env_.programPath)) {
      dialog_->SetText(mRemind, *missing);
      // The link labels keep their designed texts here, and LinkAddress refuses both: "Email:" has
      // no '@' and "Web address:" has a blank.
      return;
    }
    package::FileSource file(env_.programPath);
    const std::optional<std::int32_t> settingsOffset = package::ReadSettingsOffset(file);
    if (!settingsOffset) return;
    package::TSSFileLocations settings;
    package::ReadSettingsRecord(file, *settingsOffset, settings);

    const bool mute = package::ReadIniInt(ControlFile(), "Setup", "mute", 0) != 0;
    if (mute != dialog_->Checked(cbMute)) {
      dialog_->SetChecked(cbMute, mute);
      // This raises muteChanged_, so with mute=1 in the file, OK writes "1" back even if the user
      // touched nothing.
      cbMuteClick();  // a changed state counts as a click
    }
    std::string caption(kCaptionFormat);
    // Only the format's own "%s" is replaced; one inside the title stays as text. The title "Sea"
    // gives "Setup [Sea]".
    caption.replace(caption.find("%s"), 2, ToUtf8(settings.Title));
    dialog_->SetCaption(caption);
    // Appends to the caption LoadLanguage left, so a second FormShow on the same dialog would add
    // the title twice.
    dialog_->SetText(lblTitle, dialog_->Text(lblTitle) + ToUtf8(settings.Title));
    dialog_->SetText(lblAuthor, dialog_->Text(lblAuthor) + ToUtf8(settings.Author));
    // Replaces the whole text, since a click reads the label as the address. With "Email:" left in
    // front, the ':' would make LinkAddress refuse a bare mail address.
    dialog_->SetText(lblEmail, ToUtf8(settings.Email));
    dialog_->SetText(lblWeb, ToUtf8(settings.Web));
    dialog_->SetText(mRemind, noteText_);
  } catch (const std::exception& e) {
    // The dialog still opens, without the show's data.
    ShowException(e.what());
  }
}

void TfrmSetup::ShowModal() {
  // Runs before the handlers are attached, so FormShow must call cbMuteClick itself.
  FormShow();
  platform::Dialog::Handlers handlers;
  handlers.onClick = [this](platform::WidgetId id) {
    if (id == cbMute) cbMuteClick();
    if (id == lblEmail) lblEmailClick();
    if (id == lblWeb) lblWebClick();
    if (id == OKButton) OKButtonClick();
  };
  handlers.onPointerEnter = [this](platform::WidgetId id) {
    if (id == lblEmail || id == lblWeb) lblEmailMouseEnter();
  };
  handlers.onPointerLeave = [this](platform::WidgetId id) {
    if (id == lblEmail || id == lblWeb) lblEmailMouseLeave();
  };
  dialog_->Run(std::move(handlers));
}

// Records that a click happened, not that the value differs: two clicks restore the box, yet OK
// still writes.
void TfrmSetup::cbMuteClick() { muteChanged_ = true; }

void TfrmSetup::OpenLink(platform::WidgetId label) {
  if (const auto address = LinkAddress(dialog_->Text(label))) {
    env_.screenSaver.OpenAddress(*address);
  }
}

void TfrmSetup::lblEmailClick() { OpenLink(lblEmail); }
void TfrmSetup::lblWebClick() { OpenLink(lblWeb); }
void TfrmSetup::lblEmailMouseEnter() { dialog_->SetPointer(platform::PointerShape::kHand); }
void TfrmSetup::lblEmailMouseLeave() { dialog_->SetPointer(platform::PointerShape::kDefault); }

void TfrmSetup::OKButtonClick() {
  // Without a click the control file is left untouched, so a folder that cannot be written to does
  // not keep the dialog from closing.
  if (muteChanged_) {
    const std::filesystem::path file = ControlFile();
    try {
      package::WriteIniString(file, "Setup", "mute", dialog_->Checked(cbMute) ? "1" : "0");
    } catch (const std::exception&) {
      std::string message = "Unable to write to %s";
      message.replace(message.find("%s"), 2, file.string());
      ShowException(message);
      // muteChanged_ is still set, so the next OK tries the write again.
      return;  // the dialog stays open
    }
  }
  dialog_->Close();
}

// Shared by a failed fill in FormShow and a failed write in OKButtonClick, so both give the same
// kind of report.
void TfrmSetup::ShowException(std::string_view message) {
  ui::ShowErrorReport(env_.messageBox, message);
}

}  // namespace lanternslide::setup
