#include "setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "package/content_block.h"
#include "package/ini_file.h"
#include "package/settings.h"
#include "platform/headless/scripted_dialog.h"
#include "platform/headless/scripted_message_box.h"
#include "platform/headless/scripted_screen_saver.h"
#include "support/test_support.h"

namespace lanternslide::setup {
namespace {

using platform::PointerShape;
using platform::WidgetKind;
using platform::headless::ScriptedDialog;
using Action = ScriptedDialog::Action;

std::string Read(const std::filesystem::path& file) {
  // Binary mode keeps "\r\n" as it is, which the CONTROL.INI comparisons depend on. A missing file
  // reads as "", the same as an empty one, so absence has to be checked with exists().
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// A program file whose show has these settings (code-page text) and no pictures.
std::string ProgramWith(const std::string& title, const std::string& author,
                        const std::string& email, const std::string& web) {
  package::TSSFileLocations settings;
  settings.Title = title;
  settings.Author = author;
  settings.Email = email;
  settings.Web = web;
  // The block goes to a stream of its own that starts at 0, so the writer is told how many bytes
  // will stand before it: 7 for "player\n".
  std::string program = "player\n";
  package::ContentBlockWriter writer(static_cast<std::int64_t>(program.size()));
  std::ostringstream block;
  writer.Write(settings, block);
  return program + block.str();
}

// One setup dialog on the headless backend, its program file in a fresh folder.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(program_, ProgramWith("My Show", "Ann", "ann@example.com", "www.example.com"));
  }
  // Replaces the form of an earlier call, so a reference from that call is no longer valid. Call
  // it before View(), which returns the dialog made last.
  TfrmSetup& Make() {
    form_ = std::make_unique<TfrmSetup>(
        SetupEnvironment{dialogs_, screenSaver_, messageBox_, program_});
    return *form_;
  }
  ScriptedDialog& View() { return *dialogs_.Last(); }
  std::string ControlText() const { return Read(dir_ / "CONTROL.INI"); }

  lanternslide::testing::TempDir dir_;
  // Initialised from dir_, so it must be declared after it.
  std::filesystem::path program_ = dir_ / "show.scr";
  platform::headless::ScriptedDialogFactory dialogs_;
  platform::headless::ScriptedScreenSaver screenSaver_;
  platform::headless::ScriptedMessageBox messageBox_;
  // Declared last so that it is destroyed first, while the dialog factory and the other objects
  // handed to it still exist.
  std::unique_ptr<TfrmSetup> form_;
};

TEST(LinkAddress, OpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* text;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"http://example.com/show", "http://example.com/show"},
      {"HTTPS://example.com", "HTTPS://example.com"},
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"ann@example.com", "mailto:ann@example.com"},
      {"www.example.com", "https://www.example.com"},
      {"WWW.Example.com/a?b=c", "https://WWW.Example.com/a?b=c"},
      {"", std::nullopt},
      {"http://", std::nullopt},
      {"www.", std::nullopt},
      {"example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"/home/ann/show.scr", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"--help", std::nullopt},
      {"-x@example.com", std::nullopt},
      {"ann@example.com/x", std::nullopt},
      {"a@b@c", std::nullopt},
      {"@example.com", std::nullopt},
      {"ann@", std::nullopt},
      {"ann @example.com", std::nullopt},
      {"http://example.com\nfile:///etc", std::nullopt},
      {"smb://server/share", std::nullopt},
      // Mail addresses fill in the message, and never attach a file of the user's.
      {"mailto:ann@example.com?subject=Hi&body=Thanks",
       "mailto:ann@example.com?subject=Hi&body=Thanks"},
      {"ann@example.com?Subject=Hi", "mailto:ann@example.com?Subject=Hi"},
      {"mailto:ann@example.com?attach=/etc/passwd", std::nullopt},
      {"MAILTO:ann@example.com?subject=x&ATTACHMENT=/etc/passwd", std::nullopt},
      {"mailto:ann@example.com?subject=x;attach=/etc/passwd", std::nullopt},
      {"mailto:ann@example.com?att%61ch=/etc/passwd", std::nullopt},
      {"ann@example.com?attach=.bashrc", std::nullopt},
      {"mailto:ann@example.com?", std::nullopt},
  };
  for (const Case& c : cases) {
    // Two empty optionals compare equal, so refusals need no separate branch. The quotes make an
    // empty text visible in a failure message.
    EXPECT_EQ(LinkAddress(c.text), c.address) << '"' << c.text << '"';
  }
}

TEST_F(SetupTest, ShowsTheShowsDataInTheDesignedDialog) {
  TfrmSetup& form = Make();
  EXPECT_EQ(View().Caption(), "Setup []") << "until the settings are read";
  // Returns when the script has been played, here an empty one, even though nothing closed the
  // dialog.
  form.ShowModal();
  ScriptedDialog& d = View();
  EXPECT_TRUE(d.WasRun());
  EXPECT_EQ(d.Width(), 305);
  EXPECT_EQ(d.Height(), 259);
  EXPECT_EQ(d.Background(), surface::RgbColor(255, 247, 231));
  EXPECT_EQ(d.Caption(), "Setup [My Show]");
  EXPECT_EQ(d.Text(form.lblTitle), "Title:My Show");
  EXPECT_EQ(d.Text(form.lblAuthor), "Author:Ann");
  EXPECT_EQ(d.Text(form.lblEmail), "ann@example.com");
  EXPECT_EQ(d.Text(form.lblWeb), "www.example.com");
  EXPECT_EQ(d.Text(form.cbMute), "Mute music");
  EXPECT_EQ(d.Text(form.OKButton), "&Ok");
  EXPECT_EQ(d.Text(form.mRemind), "") << "no language file: the note is empty";
  EXPECT_FALSE(d.Checked(form.cbMute));
  EXPECT_TRUE(messageBox_.History().empty());

  // The designed places, and the look of the title and the links.
  struct Place {
    platform::WidgetId id;
    WidgetKind kind;
    surface::Rect bounds;
  };
  // Bounds are left, top, right and bottom: the button runs from 216 to 291 and from 16 to 41, so
  // it is 75 wide and 25 high.
  const Place places[] = {
      {form.cbMute, WidgetKind::kCheckBox, {24, 72, 121, 89}},
      {form.mRemind, WidgetKind::kNote, {10, 8, 297, 60}},
      {form.OKButton, WidgetKind::kButton, {216, 16, 291, 41}},
  };
  for (const Place& p : places) {
    EXPECT_EQ(d.At(p.id).layout.kind, p.kind);
    EXPECT_EQ(d.At(p.id).layout.bounds, p.bounds);
  }
  EXPECT_EQ(d.At(form.lblTitle).layout.bounds.left, 29);
  EXPECT_EQ(d.At(form.lblTitle).layout.bounds.top, 23);
  EXPECT_TRUE(d.At(form.lblTitle).layout.bold);
  EXPECT_EQ(d.At(form.lblTitle).layout.fontHeight, 13);
  for (const platform::WidgetId link : {form.lblEmail, form.lblWeb}) {
    EXPECT_EQ(d.At(link).layout.kind, WidgetKind::kLink);
    EXPECT_TRUE(d.At(link).layout.underline);
    EXPECT_EQ(d.At(link).layout.textColor, surface::RgbColor(0, 0, 255));
  }
}

TEST_F(SetupTest, ShowTextIsConvertedFromTheCodePageForTheWidgets) {
  // The bytes are Windows-1252, where 0x80 is the euro sign; read as Latin-1 it would be a control
  // character. A \x escape takes in every hexadecimal digit that follows, so the letter after one
  // must not be 0-9 or a-f: "\xFCrgen" works because "r" ends it.
  Write(program_, ProgramWith("Caf\xE9 \x80", "J\xFCrgen", "", "http://example.com/\xE9"));
  TfrmSetup& form = Make();
  form.ShowModal();
  EXPECT_EQ(View().Caption(), "Setup [Caf\u00E9 \u20AC]");
  EXPECT_EQ(View().Text(form.lblAuthor), "Author:J\u00FCrgen");
  EXPECT_EQ(View().Text(form.lblEmail), "");
  EXPECT_EQ(View().Text(form.lblWeb), "http://example.com/\u00E9");
}

TEST_F(SetupTest, TheLanguageFileReplacesTheTextsKeyByKey) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string title, author, ok, mute, note;
  };
  // A language file changes the fallbacks just by being there: without one the button reads "&Ok"
  // and the note is empty, while a file lacking those keys gives "OK" and the thank-you sentence.
  // Section and key names match in any letter case, and spaces at the end of a value are dropped:
  // "Title=Titel: " gives "Titel:My Show".
  const Case cases[] = {
      {"no language file", std::nullopt, "Title:My Show", "Author:Ann", "&Ok", "Mute music", ""},
      {"every key",
       "[Language]\r\nTitle=Titel: \r\nAuthor=Autor:\r\nbtnOK=&Gut\r\nMuteMusic=Musik aus\r\n"
       "Thanks2=Sch\xF6n, dass Sie es nutzen!\r\n",
       "Titel:My Show", "Autor:Ann", "&Gut", "Musik aus", "Sch\u00F6n, dass Sie es nutzen!"},
      {"no keys", "[Language]\n", "Title:My Show", "Author:Ann", "OK", "Mute music",
       "Thank you for using our product!"},
      {"other section only", "[Other]\nTitle=X\n", "Title:My Show", "Author:Ann", "OK",
       "Mute music", "Thank you for using our product!"},
      {"some keys", "[language]\ntitle=Name \xBB \n", "Name \u00BBMy Show", "Author:Ann", "OK",
       "Mute music", "Thank you for using our product!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so a file from the row before would otherwise still be there for
    // a row that wants none.
    std::filesystem::remove(dir_ / "Qorscr.ini");
    if (c.file) Write(dir_ / "Qorscr.ini", *c.file);
    TfrmSetup& form = Make();
    form.ShowModal();
    EXPECT_EQ(View().Text(form.lblTitle), c.title);
    EXPECT_EQ(View().Text(form.lblAuthor), c.author);
    EXPECT_EQ(View().Text(form.OKButton), c.ok);
    EXPECT_EQ(View().Text(form.cbMute), c.mute);
    EXPECT_EQ(View().Text(form.mRemind), c.note);
  }
}

TEST_F(SetupTest, TheMuteSwitchIsReadAndWrittenOnlyWhenItChanged) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // CONTROL.INI, or none
    int clicks;                         // on the box, before OK
    bool startsChecked;
    std::optional<std::string> after;  // CONTROL.INI after OK, or none
  };
  // OK writes the file if the box was clicked or started out checked. Two clicks end unchecked and
  // still write 0, and "0x1" left alone becomes 1, while "$0" left alone keeps its spelling. "$10"
  // is hexadecimal 16, not zero and so on; one click turns it into 0. Other lines, the key's own
  // spelling and the "\r\n" endings survive the write.
  const Case cases[] = {
      {"no file, untouched: nothing written", std::nullopt, 0, false, std::nullopt},
      {"no file, checked", std::nullopt, 1, false, "[Setup]\nmute=1\n"},
      {"no file, checked and unchecked: 0 written", std::nullopt, 2, false, "[Setup]\nmute=0\n"},
      {"on (hexadecimal): written even when untouched", "[Setup]\nmute=0x1\n", 0, true,
       "[Setup]\nmute=1\n"},
      {"on ($), unchecked", "[Setup]\r\nMute=$10\r\n", 1, true, "[Setup]\r\nMute=0\r\n"},
      {"off ($0), untouched: left as it was", "[Setup]\nmute=$0\n", 0, false, "[Setup]\nmute=$0\n"},
      {"not a number is off", "[Setup]\nmute=yes\n", 0, false, "[Setup]\nmute=yes\n"},
      {"no Setup section is off; the key is added", "; mine\n[Other]\nmute=1\n", 1, false,
       "; mine\n[Other]\nmute=1\n\n[Setup]\nmute=1\n"},
      {"no mute key is off", "[Setup]\nother=1\n", 1, false, "[Setup]\nother=1\nmute=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "CONTROL.INI");
    if (c.before) Write(dir_ / "CONTROL.INI", *c.before);
    TfrmSetup& form = Make();
    for (int i = 0; i < c.clicks; ++i) View().Script(Action::kClick, form.cbMute);
    // Actions are queued now and played in order by Run(), so OK has to come after the clicks on
    // the box.
    View().Script(Action::kClick, form.OKButton);
    bool checkedWhenShown = false;
    // Called directly instead of ShowModal() so that the box can be read after the settings are
    // loaded but before the queued clicks change it.
    form.FormShow();
    checkedWhenShown = View().Checked(form.cbMute);
    // Passes each click to the form's handlers by widget id, since ShowModal() is not there to do
    // it.
    View().Run({[&form](platform::WidgetId id) {
                  if (id == form.cbMute) form.cbMuteClick();
                  if (id == form.OKButton) form.OKButtonClick();
                },
                nullptr, nullptr});
    EXPECT_EQ(checkedWhenShown, c.startsChecked);
    EXPECT_TRUE(View().Closed());
    if (c.after) {
      EXPECT_EQ(ControlText(), *c.after);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "CONTROL.INI"));
    }
  }
  // The show reads what the dialog wrote, through the same reader.
  EXPECT_EQ(package::ReadIniInt(dir_ / "CONTROL.INI", "Setup", "mute", 0), 1);
}

TEST_F(SetupTest, AFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
  // A folder with the file's name cannot be opened for writing, whatever rights the test runs
  // with.
  std::filesystem::create_directory(dir_ / "CONTROL.INI");
  TfrmSetup& form = Make();
  View().Script(Action::kClick, form.cbMute);
  View().Script(Action::kClick, form.OKButton);
  form.ShowModal();
  // An assertion that ends the test, because the lines below read the first entry.
  ASSERT_EQ(messageBox_.History().size(), 1u);
  EXPECT_EQ(messageBox_.History()[0].text, "Unable to write to " + (dir_ / "CONTROL.INI").string());
  EXPECT_EQ(messageBox_.History()[0].caption, "Lanternslide");
  // ShowModal() came back because the script ran out, not because OK closed the dialog.
  EXPECT_FALSE(View().Closed());
}

TEST_F(SetupTest, AProgramWithoutAReadableShowSaysSoInTheDialogAndOpensWithoutItsData) {
  // Supplies a thank-you text so that the checks below prove the problem note takes its place,
  // while the "Name:" label is still used.
  Write(dir_ / "Qorscr.ini", "[Language]\nTitle=Name:\nThanks2=Thanks\n");
  // Mute is on here, yet the box must stay unchecked below: without a readable show this setting
  // is not taken over.
  Write(dir_ / "CONTROL.INI", "[Setup]\nmute=1\n");
  // Four bytes replace four, at positions 7 to 10, so the length and the place of everything after
  // them stay the same. The block is still found and only its settings record is broken, which
  // gives a different note from having no show.
  std::string damaged = ProgramWith("My Show", "Ann", "", "");
  // The settings record begins right after the player's first line.
  damaged.replace(std::string("player\n").size(), 4, "XXXX");
  struct Case {
    const char* name;
    std::string program;
    const char* note;
  };
  // The first two programs lie on either side of 40 bytes, with 57 and 5, and must give the same
  // note. Each note is only the beginning of the expected text; the damaged one stops at the
  // bracket, where details follow.
  const Case cases[] = {
      {"no content block", "a program file without any show in it, only its own bytes",
       "This program holds no show."},
      {"fewer than 40 bytes", "short", "This program holds no show."},
      {"a damaged settings record", damaged, "The show in this program is damaged ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(program_, c.program);
    TfrmSetup& form = Make();
    form.ShowModal();
    EXPECT_TRUE(messageBox_.History().empty()) << "said in the dialog, not in a box";
    EXPECT_TRUE(View().WasRun());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(View().Text(form.mRemind).rfind(c.note, 0), 0u) << View().Text(form.mRemind);
    EXPECT_NE(View().Text(form.mRemind).find("lanternslide-tool build"), std::string::npos);
    EXPECT_EQ(View().Caption(), "Setup []");
    EXPECT_EQ(View().Text(form.lblTitle), "Name:");
    EXPECT_FALSE(View().Checked(form.cbMute));
    EXPECT_FALSE(form.MuteChanged());
  }
}

TEST_F(SetupTest, LinksOpenWebAndMailAddressesUnderAHandPointer) {
  // The web text is an address LinkAddress refuses, so clicking it must add nothing to the opened
  // addresses.
  Write(program_, ProgramWith("S", "A", "ann@example.com", "file:///etc/passwd"));
  TfrmSetup& form = Make();
  // Loads the texts without running the dialog, so the handlers can be called by hand.
  form.FormShow();
  ScriptedDialog& d = View();
  form.lblEmailMouseEnter();
  EXPECT_EQ(d.Pointer(), PointerShape::kHand);
  form.lblEmailMouseLeave();
  EXPECT_EQ(d.Pointer(), PointerShape::kDefault);
  form.lblEmailClick();
  form.lblWebClick();
  EXPECT_EQ(screenSaver_.OpenedAddresses(), std::vector<std::string>{"mailto:ann@example.com"});

  // Through the dialog: the pointer over either link and back, and a click on the web link.
  Write(program_, ProgramWith("S", "A", "", "www.example.com"));
  // Destroys the first form, so `form` must not be used from here on.
  TfrmSetup& second = Make();
  // No leaving is queued after this, so the hand pointer is still set when the run ends.
  View().Script(Action::kPointerEnter, second.lblWeb);
  View().Script(Action::kClick, second.lblWeb);
  View().Script(Action::kClick, second.lblEmail);  // empty: opens nothing
  second.ShowModal();
  EXPECT_EQ(View().Pointer(), PointerShape::kHand);
  // The screen saver object belongs to the fixture and outlives the first form, so the mail
  // address opened there is still listed first.
  EXPECT_EQ(screenSaver_.OpenedAddresses(),
            (std::vector<std::string>{"mailto:ann@example.com", "https://www.example.com"}));
}

}  // namespace
}  // namespace lanternslide::setup
