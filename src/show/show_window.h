#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "package/byte_source.h"
#include "package/picture.h"
#include "package/settings.h"
#include "platform/media.h"
#include "platform/screen_saver.h"
#include "platform/text.h"
#include "surface/bitmap.h"
#include "transitions/random.h"
#include "transitions/transition_player.h"
#include "ui/application.h"
#include "ui/thread.h"

namespace lanternslide::show {

// The show window's own messages, and the close request that the input watch posts to it.
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_STARTSHOW = ui::kUserMessage + 1;  // $0401
inline constexpr std::uint32_t WM_ENDSHOW = ui::kUserMessage + 2;    // $0402

// The window's designed look, before the loader makes it full-screen and black.
inline constexpr int kDesignedClientWidth = 423;
inline constexpr int kDesignedClientHeight = 350;
inline constexpr surface::Color kButtonFaceColor = surface::RgbColor(240, 240, 240);

// The download prompt of a show with movies when no movie player can be made.
inline constexpr std::string_view kDefaultDownloadPrompt =
    "Please install the Macromedia Flash Player ActiveX control.";

// What the show window needs beyond the application object. Not owned; it outlives the window.
struct ShowEnvironment {
  platform::ScreenSaverServices& screenSaver;
  platform::MediaPlayers& media;
  platform::TextRenderer& text;
  // The folder private to this run where the media files are written.
  std::filesystem::path tempFolder;
  // The program's own file: the show is read from it, and CONTROL.INI and the language file
  // lie beside it.
  std::filesystem::path programPath;
  // The program's one generator, shared with the transition player and the effects.
  transitions::RandomGenerator& random;
  // What the download prompt's Yes opens.
  std::string movieDownloadAddress;
};

// The record's picture as a frame of `width` by `height`: stretched to fill it (`stretch`), or
// centred at its own size on black; a record without a graphic gives a black frame. Any thread.
// Throws what decoding throws (package::DecodeCancelled when `cancel` ends it).
surface::Bitmap ComposePicture(const package::TImage& record, int width, int height, bool stretch,
                               const package::CancelCheck& cancel = {});

// The resolved colour of a stored colour value: system colours (high byte $80) take the
// platform's default colours, "none" and "default" give black.
surface::Color ResolveColor(package::TColor color);

// The full-screen window that runs the show: it loads the show from the program file on its
// first activation, writes the media files out, steps through the slides on a timer, plays the
// music or the movies, and ends the program on the user's input.
class TfrmScrn final : public ui::Window {
 public:
  // FormCreate: the window at its designed size and colour, hidden, with its components.
  TfrmScrn(ui::Application& app, ShowEnvironment environment);
  ~TfrmScrn() override;

  // --- Lifecycle.
  // The loader: runs on the first activation only (until it has run to its end).
  void FormActivate();
  // The application's idle event while the loader's handler is installed.
  void AppIdle(bool& done);
  void WMStartShow();
  void WMEndShow();
  // Whether a close request may go ahead (the password check).
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();

  // --- Slides.
  void TimerSlideTimer();
  // Reads picture record `index`, composes its frame and runs the transition to it; a frame
  // composed ahead for that index (PrepareNextPicture) is handed over instead. Throws when the
  // record cannot be read or drawn.
  void ShowPicture(std::int32_t index);
  // The picture record at `offset` in the program file composed into a frame of the screen's
  // size (ComposePicture), with the text line over it. The record is read and decoded by a
  // worker thread while the loop handles messages. Throws what the reading or decoding threw.
  surface::Bitmap ReadAndCompose(std::int64_t offset);
  // Starts composing the picture that the next slide step will show, on a worker thread, while
  // the show waits for that step. The index is foretold without drawing from the shared
  // generator (a random choice is drawn on a copy of it); the step draws for real and uses the
  // frame only when it got the same index. A picture that cannot be read fails at its step, as
  // if it had been read there. At most one picture is prepared at a time.
  void PrepareNextPicture();
  // The index the next slide step will choose, as far as it can be known now: none when the
  // show has no pictures or the movies come next.
  std::optional<std::int32_t> PredictNextPicture() const;

  // --- Input and exit.
  void FormKeyDown(std::uint32_t key);
  void FormMouseMove(int x, int y);
  void PShowMouseDown(ui::MouseButton button, int x, int y);
  // The exit request: ends the program when the password check allows it.
  void RequestExit();
  bool PasswordCheck();
  void InstallInputHook();
  void InputHookProc(const platform::NativeEvent& event);
  void RemoveInputHook();
  void HideMouseCursor();
  void ShowMouseCursor();

  // --- Music and movies.
  void PlayNextSound();
  void mpSaverNotify();
  void CreateFlashPlayer();
  void PlayNextMovie();
  void TimerFlashTimer();
  void FlashPlayerFSCommand(const std::string& command, const std::string& arguments);

  // --- State, for the program's entry and for tests to look at.
  const package::TSSFileLocations& Settings() const { return *settings_; }
  transitions::TTransitionPlayer& PShow() { return *pShow_; }
  ui::Timer& TimerSlide() { return timerSlide_; }
  ui::Timer& TimerFlash() { return timerFlash_; }
  platform::MoviePlayer* FlashPlayer() const { return flashPlayer_.get(); }
  std::int32_t PicIndex() const { return picIndex_; }
  std::int32_t SndIndex() const { return sndIndex_; }
  std::int32_t FlashIndex() const { return flashIndex_; }
  std::int32_t EffectIndex() const { return effectIndex_; }
  std::int32_t LastMouseX() const { return lastMouseX_; }
  std::int32_t LastMouseY() const { return lastMouseY_; }
  std::int32_t MouseSkipCount() const { return mouseSkipCount_; }
  bool ShowStarted() const { return showStarted_; }
  bool FirstActivate() const { return firstActivate_; }
  bool InputHookInstalled() const { return hook_ != nullptr; }
  // The index of the picture being prepared for the next step, if any.
  std::optional<std::int32_t> PreparedIndex() const;
  // The prepared frame once its worker has finished with it (null before, or on failure).
  const surface::Bitmap* PreparedFrame() const;

  void HandleMessage(const ui::Message& message) override;
  void KeyDown(std::uint32_t key) override;
  void MouseMove(surface::Point p) override;
  void Destroying() override;

 private:
  // Writes the media files of one list out to the temporary folder.
  void WriteMediaFiles(package::ByteSource& file, std::int32_t count,
                       std::int32_t (package::TSSFileLocations::*offset)(std::int32_t) const,
                       std::string (package::TSSFileLocations::*name)(std::int32_t) const,
                       std::int32_t (package::TSSFileLocations::*size)(std::int32_t) const);
  std::filesystem::path MediaPath(const std::string& listedName) const;
  std::filesystem::path BesideProgram(std::string_view name) const;
  void DeleteMediaFiles(std::int32_t count,
                        std::string (package::TSSFileLocations::*name)(std::int32_t) const);
  void DrawTextLine(surface::Bitmap& frame);
  // Handles messages until the worker has finished (a key may end the show meanwhile).
  void WaitForWorker(const ui::Thread& worker);

  // A picture composed ahead of its step. The worker is the last member, so that it has ended
  // before the frame it writes goes.
  struct PreparedPicture {
    std::int32_t index = 0;
    surface::Rect screen;
    surface::Bitmap frame;
    std::unique_ptr<ui::Thread> worker;
  };

  ShowEnvironment env_;
  std::unique_ptr<package::TSSFileLocations> settings_;
  std::unique_ptr<transitions::TTransitionPlayer> pShow_;
  std::unique_ptr<platform::AudioPlayer> mpSaver_;
  std::unique_ptr<platform::MoviePlayer> flashPlayer_;
  std::unique_ptr<platform::InputWatch> hook_;
  std::unique_ptr<PreparedPicture> prepared_;
  ui::Timer timerSlide_;
  ui::Timer timerFlash_;

  std::int32_t picIndex_ = 0;
  std::int32_t sndIndex_ = 0;
  std::int32_t flashIndex_ = 0;
  std::int32_t effectIndex_ = 0;
  std::int32_t lastMouseX_ = -1;
  std::int32_t lastMouseY_ = -1;
  std::int32_t mouseSkipCount_ = 0;
  bool showStarted_ = false;
  bool firstActivate_ = true;
  bool idleInstalled_ = false;
  std::uint32_t hookWindow_ = 0;
  surface::Point hookCursorPos_;
  bool pictureFailureReported_ = false;
  std::int64_t extractedBytes_ = 0;
};

}  // namespace lanternslide::show
