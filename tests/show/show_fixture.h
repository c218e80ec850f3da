#pragma once

// A show window run on the headless backend: a program file built in a temporary folder, the
// scripted screen-saver services, media players and text, and a driver that moves the loop
// along the virtual clock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/settings.h"
#include "platform/headless/box_text.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/scripted_media.h"
#include "platform/headless/scripted_screen_saver.h"
#include "platform/temp_folder.h"
#include "show/show_window.h"
#include "support/test_support.h"
#include "transitions/random.h"
#include "ui/application.h"

namespace lanternslide::show::testing {

// A 24-bit bottom-up Windows bitmap file; each pixel given by `pixel`.
std::vector<std::uint8_t> MakeBmp(int width, int height,
                                  const std::function<surface::Color(int x, int y)>& pixel);
std::vector<std::uint8_t> SolidBmp(int width, int height, surface::Color color);

// What goes into a program file: a few bytes of "player", then a content block with these
// pictures (as bitmap files), music and movies and these settings (the writer fills the lists).
struct ShowRecipe {
  package::TSSFileLocations settings;
  std::vector<std::vector<std::uint8_t>> pictures;
  struct Media {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Media> sounds;
  std::vector<Media> movies;
  // When set, the settings as the writer laid them out are changed by this and written again
  // after the block, with a trailer pointing at the changed record: lists that no builder
  // writes (shorter names lists, offsets into nowhere) come from here.
  std::function<void(package::TSSFileLocations&)> tamper;
};

// The settings of a plain photo show: every exit on, cursor hidden, slides 2 s apart.
package::TSSFileLocations PhotoSettings();

// The program file's bytes.
std::vector<std::uint8_t> BuildShow(const ShowRecipe& recipe);

// One completed transition of PShow, as the run saw it.
struct Transition {
  int style = 0;
  surface::Color centre = 0;  // the centre pixel of the frame the transition brought in
  surface::Color bottom = 0;  // the frame's pixel at the middle of its bottom row
};

// One show window on one headless platform. The program file lies in a fresh folder; the
// media files go to a private folder below it.
class ShowRun {
 public:
  explicit ShowRun(const std::vector<std::uint8_t>& program,
                   surface::Rect screen = {0, 0, 160, 120});
  ~ShowRun();
  ShowRun(const ShowRun&) = delete;
  ShowRun& operator=(const ShowRun&) = delete;

  // A file beside the program (CONTROL.INI, Qorscr.ini).
  void WriteBeside(const std::string& name, const std::string& text) const;

  // As the screen-saver run mode does it: the window made and shown, the activation posted.
  void Start();
  // Moves the loop on until the virtual clock has gone `ms` further and what is due then has
  // been handled, or until the program ends (Halt, or the end request: the run then shuts
  // down in order, as the loop's Run does).
  void RunFor(std::uint32_t ms);
  // Input for the show window, `delayMs` from now.
  void Script(std::uint32_t delayMs, const platform::NativeEvent& event);
  void KeyDown(std::uint32_t delayMs, std::uint32_t key = 65);
  void MouseMove(std::uint32_t delayMs, int x, int y);
  void MouseDown(std::uint32_t delayMs, int x, int y);

  // Whether the program has ended; the window is destroyed by then.
  bool Ended() const { return ended_; }
  bool Halted() const { return halted_; }
  // The window; throws once the program has ended (the window is gone then).
  TfrmScrn& Form() const;
  ui::Application& App() const { return *app_; }
  // What the show window's native window shows and how it is placed (outlives the window).
  const platform::headless::MemoryWindowRecord& Screen() const;
  std::filesystem::path TempFolder() const { return temp_->Path(); }
  std::filesystem::path ProgramPath() const { return program_; }
  // Names of the files in the media folder.
  std::vector<std::string> TempFiles() const;
  // The messages of the error reports and prompts shown so far.
  std::vector<std::string> Messages() const;

  platform::headless::HeadlessPlatform platform;
  platform::headless::ScriptedScreenSaver screenSaver;
  platform::headless::ScriptedMedia media;
  platform::headless::BoxTextRenderer text;
  transitions::RandomGenerator random;
  std::vector<Transition> transitions;

 private:
  lanternslide::testing::TempDir dir_;
  std::filesystem::path program_;
  std::unique_ptr<platform::PrivateTempFolder> temp_;
  std::unique_ptr<ui::Application> app_;
  TfrmScrn* form_ = nullptr;
  platform::NativeWindowId nativeId_ = 0;
  bool ended_ = false;
  bool halted_ = false;
};

}  // namespace lanternslide::show::testing
