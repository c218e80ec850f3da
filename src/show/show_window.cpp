#include "show/show_window.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "package/code_page.h"
#include "package/content_block.h"
#include "package/errors.h"
#include "package/ini_file.h"
#include "surface/raster.h"
#include "ui/thread.h"

namespace lanternslide::show {

using surface::Bitmap;
using surface::Rect;

namespace {

constexpr std::string_view kPhoto = "photo";
constexpr std::string_view kFlash = "flash";
constexpr std::string_view kPowerpoint = "powerpoint";
// What one extracted file costs at least against the show's size (see WriteMediaFiles).
constexpr std::int64_t kMediaFileCost = 64;

// The default colours of the 31 system colours, as a desktop of the show format's home shows
// them.
constexpr std::array<surface::Color, 31> kSystemColors = {
    surface::RgbColor(200, 200, 200), surface::RgbColor(0, 0, 0),
    surface::RgbColor(153, 180, 209), surface::RgbColor(191, 205, 219),
    surface::RgbColor(240, 240, 240), surface::RgbColor(255, 255, 255),
    surface::RgbColor(100, 100, 100), surface::RgbColor(0, 0, 0),
    surface::RgbColor(0, 0, 0),       surface::RgbColor(0, 0, 0),
    surface::RgbColor(180, 180, 180), surface::RgbColor(244, 247, 252),
    surface::RgbColor(171, 171, 171), surface::RgbColor(0, 120, 215),
    surface::RgbColor(255, 255, 255), surface::RgbColor(240, 240, 240),
    surface::RgbColor(160, 160, 160), surface::RgbColor(109, 109, 109),
    surface::RgbColor(0, 0, 0),       surface::RgbColor(0, 0, 0),
    surface::RgbColor(255, 255, 255), surface::RgbColor(105, 105, 105),
    surface::RgbColor(227, 227, 227), surface::RgbColor(0, 0, 0),
    surface::RgbColor(255, 255, 225), surface::RgbColor(0, 0, 0),
    surface::RgbColor(0, 102, 204),   surface::RgbColor(185, 209, 234),
    surface::RgbColor(215, 228, 242), surface::RgbColor(0, 120, 215),
    surface::RgbColor(240, 240, 240)};

Rect DesignedBounds(const ui::Application& app) {
  const Rect screen = app.Display().ScreenBounds();
  const int left = screen.left + (screen.Width() - kDesignedClientWidth) / 2;
  const int top = screen.top + (screen.Height() - kDesignedClientHeight) / 2;
  return {left, top, left + kDesignedClientWidth, top + kDesignedClientHeight};
}

}  // namespace

surface::Color ResolveColor(package::TColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  if ((bits & 0xFF000000u) == 0x80000000u) {
    const std::uint32_t index = bits & 0xFFu;
    return index < kSystemColors.size() ? kSystemColors[index] : surface::RgbColor(0, 0, 0);
  }
  if ((bits & 0xFF000000u) != 0) return surface::RgbColor(0, 0, 0);  // none, default
  return color;
}

// ---- Creation and destruction

TfrmScrn::TfrmScrn(ui::Application& app, ShowEnvironment environment)
    : ui::Window(app, DesignedBounds(app), "Lanternslide"),
      env_(std::move(environment)),
      timerSlide_(app),
      timerFlash_(app) {
  // FormCreate. The settings start empty; the timers are off until the show needs them.
  firstActivate_ = true;
  timerSlide_.SetEnabled(false);
  picIndex_ = sndIndex_ = flashIndex_ = effectIndex_ = 0;
  settings_ = std::make_unique<package::TSSFileLocations>();
  SetColor(kButtonFaceColor);

  pShow_ = std::make_unique<transitions::TTransitionPlayer>(*this, env_.random);
  pShow_->SetAlign(ui::Align::alClient);
  pShow_->SetCenter(true);
  pShow_->SetStretch(true);
  pShow_->SetThreaded(false);
  pShow_->OnMouseDown = [this](ui::Control&, ui::MouseButton button, surface::Point p) {
    PShowMouseDown(button, p.x, p.y);
  };
  pShow_->OnMouseMove = [this](ui::Control&, surface::Point p) { FormMouseMove(p.x, p.y); };

  mpSaver_ = env_.media.CreateAudioPlayer();
  if (mpSaver_) mpSaver_->OnNotify = [this] { mpSaverNotify(); };

  OnCloseQuery = [this](ui::Window&) { return FormCloseQuery(); };
  OnClose = [this](ui::Window&) { FormClose(); };

  timerFlash_.SetEnabled(false);
  timerFlash_.SetInterval(1000);
  timerFlash_.SetOnTimer([this](ui::Timer&) { TimerFlashTimer(); });
}

TfrmScrn::~TfrmScrn() {
  prepared_.reset();
  if (idleInstalled_) App().OnIdle = nullptr;
}

void TfrmScrn::Destroying() {
  // The screen, the keyboard and the pointer go back to the user first: releasing the players
  // afterwards may wait for a sound server or a movie decoder. A picture being composed ahead
  // is abandoned within a row of its decoding.
  Hide();
  prepared_.reset();
  FormDestroy();
  ui::Window::Destroying();
  mpSaver_.reset();
}

void TfrmScrn::FormDestroy() {
  // The outcome of each deletion is ignored: a file that cannot go stays behind quietly.
  if (settings_->SndCount() > 0)
    DeleteMediaFiles(settings_->SndCount(), &package::TSSFileLocations::GetSndFileName);
  if (settings_->FlashCount() > 0) {
    DeleteMediaFiles(settings_->FlashCount(), &package::TSSFileLocations::GetFlashFileName);
  }
  if (settings_->Ver == kPowerpoint) {
    std::error_code ignored;
    std::filesystem::remove(MediaPath("QorPPTPlay.lst"), ignored);
  }
  hook_.reset();
  flashPlayer_.reset();
}

void TfrmScrn::DeleteMediaFiles(std::int32_t count,
                                std::string (package::TSSFileLocations::*name)(std::int32_t)
                                    const) {
  for (std::int32_t i = 0; i < count; ++i) {
    try {
      std::error_code ignored;
      std::filesystem::remove(MediaPath((*settings_.*name)(i)), ignored);
    } catch (const std::exception&) {
      // A names list shorter than its offsets list: nothing was written under the missing names.
    }
  }
}

std::filesystem::path TfrmScrn::MediaPath(const std::string& listedName) const {
  return package::ExtractionFilePath(env_.tempFolder, listedName);
}

std::filesystem::path TfrmScrn::BesideProgram(std::string_view name) const {
  return env_.programPath.parent_path() / std::string(name);
}

// ---- The loader

void TfrmScrn::FormActivate() {
  if (!firstActivate_) return;

  {
    package::FileSource file(env_.programPath);
    const auto blockSize = package::ReadBlockSize(file);
    if (!blockSize) return;  // too short for a trailer: stays as designed, starts nothing
    const auto settingsOffset = package::ReadSettingsOffset(file);
    if (!settingsOffset) return;

    try {
      package::ReadSettingsRecord(file, *settingsOffset, *settings_);
      timerSlide_.SetInterval(static_cast<std::uint32_t>(std::max(settings_->Interval, 0)));
      timerSlide_.SetOnTimer([this](ui::Timer&) { TimerSlideTimer(); });
    } catch (const std::exception&) {
      // No show to run: the program ends when control is back in the loop, after the loader
      // has run on with whatever was read.
      App().Terminate();
    }

    // Media files: a failure leaves the loader here (the error report shows it) and the window
    // as designed; what was written is deleted when the window goes.
    extractedBytes_ = 0;
    WriteMediaFiles(file, settings_->SndCount(), &package::TSSFileLocations::GetSndOffset,
                    &package::TSSFileLocations::GetSndFileName,
                    &package::TSSFileLocations::GetSndSize);
    WriteMediaFiles(file, settings_->FlashCount(), &package::TSSFileLocations::GetFlashOffset,
                    &package::TSSFileLocations::GetFlashFileName,
                    &package::TSSFileLocations::GetFlashSize);

    // The user's mute switch beside the program overrides the show's.
    settings_->lMute = package::ReadIniInt(BesideProgram("CONTROL.INI"), "Setup", "mute",
                                           settings_->lMute ? 1 : 0) != 0;

    if (settings_->Ver == kFlash) {
      CreateFlashPlayer();
      InstallInputHook();
      if (settings_->PicCount() == 0) PlayNextMovie();
    }
    if (settings_->Ver == kPhoto) {
      if (settings_->SoundRandom == 3) {
        sndIndex_ = static_cast<std::int32_t>(
            env_.random.NextRandom(static_cast<std::uint32_t>(settings_->SndCount())));
      }
      PlayNextSound();
    }
    if (!settings_->lShowMouseCursor) HideMouseCursor();
  }  // the program file is closed here
  firstActivate_ = false;

  SetColor(surface::RgbColor(0, 0, 0));
  const Rect screen = App().Display().ScreenBounds();
  SetBounds({0, 0, screen.Width(), screen.Height()});
  SetFullScreen(true);
  lastMouseX_ = -1;
  lastMouseY_ = -1;
  App().OnIdle = [this](bool& done) { AppIdle(done); };
  idleInstalled_ = true;
  if (settings_->Ver != kPowerpoint) SetTopMost(true);
  env_.screenSaver.SetScreenSaverRunning(true);
  Show();
  // The black window covers the screen before the first picture is read and decoded beside
  // it: on a machine with few cores that work would otherwise hold up the window system and
  // the window for tens of milliseconds. The loader's own draws from the generator (the
  // music's first track) are done by now.
  ApplyChanges();
  if (!App().Terminated()) PrepareNextPicture();
  // Where the pointer is when the window appears counts as the first recorded position: not
  // every window system reports a movement when a window appears under the pointer, and the
  // first real movement must be measured from somewhere.
  const surface::Point pointer = App().Display().CursorPosition();
  lastMouseX_ = pointer.x;
  lastMouseY_ = pointer.y;
}

void TfrmScrn::WriteMediaFiles(package::ByteSource& file, std::int32_t count,
                               std::int32_t (package::TSSFileLocations::*offset)(std::int32_t)
                                   const,
                               std::string (package::TSSFileLocations::*name)(std::int32_t) const,
                               std::int32_t (package::TSSFileLocations::*size)(std::int32_t)
                                   const) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t at = (*settings_.*offset)(i);
    const std::filesystem::path path = MediaPath((*settings_.*name)(i));
    const std::int32_t bytes = (*settings_.*size)(i);
    // Entries may name the same bytes again and again; all files together never hold more
    // than the program file itself, so a small show cannot fill the disk. Each file counts
    // at least kMediaFileCost bytes, so a small show cannot make a great many files either.
    extractedBytes_ += std::max<std::int64_t>(bytes, kMediaFileCost);
    if (extractedBytes_ > file.Size()) {
      throw package::PackageError("The show's media files are larger than the show");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw package::PackageError("Cannot create file \"" + path.string() + "\"");
    package::CopyRawFile(file, at, bytes, out);
    out.close();
    if (!out) throw package::PackageError("Write error");
  }
}

void TfrmScrn::AppIdle(bool& done) {
  // Once the show has started, further WM_STARTSHOW messages would be ignored: posting them on
  // every idle pass would only keep the processor busy, so the loop is left to wait instead.
  (void)done;
  if (!showStarted_) App().PostMessage(Handle(), {WM_STARTSHOW, 0, 0});
}

void TfrmScrn::HandleMessage(const ui::Message& message) {
  switch (message.id) {
    case WM_STARTSHOW:
      WMStartShow();
      return;
    case WM_ENDSHOW:
      WMEndShow();
      return;
    case WM_CLOSE:
      Close();
      return;
    default:
      ui::Window::HandleMessage(message);
  }
}

void TfrmScrn::WMStartShow() {
  if (showStarted_) return;
  showStarted_ = true;
  TimerSlideTimer();
}

void TfrmScrn::WMEndShow() {
  timerSlide_.SetEnabled(false);
  RequestExit();
}

bool TfrmScrn::FormCloseQuery() { return PasswordCheck(); }

void TfrmScrn::FormClose() {
  env_.screenSaver.SetScreenSaverRunning(false);
  App().OnIdle = nullptr;
  idleInstalled_ = false;
  ShowMouseCursor();
}

// ---- The slide step

void TfrmScrn::TimerSlideTimer() {
  const std::int32_t count = settings_->PicCount();
  if (count == 0) return;
  timerSlide_.SetEnabled(false);
  if (flashPlayer_ && flashPlayer_->Visible()) flashPlayer_->SetVisible(false);

  // A picture that cannot be read or drawn is reported once, and the step goes on with the next
  // one; when every picture of the list has failed in a row, the slides stop there.
  for (std::int32_t tries = 0; tries < count; ++tries) {
    if (settings_->lRandomPic) {
      picIndex_ =
          static_cast<std::int32_t>(env_.random.NextRandom(static_cast<std::uint32_t>(count)));
    } else if (picIndex_ > count - 1) {
      if (settings_->Ver == kFlash) {
        pShow_->Hide();
        if (flashPlayer_) flashPlayer_->SetVisible(true);
        PlayNextMovie();
        return;
      }
      picIndex_ = 0;
    }
    try {
      ShowPicture(picIndex_);
    } catch (const std::exception& failure) {
      ++picIndex_;
      if (!pictureFailureReported_) {
        pictureFailureReported_ = true;
        App().ShowException(failure.what());
      }
      continue;
    }
    App().ProcessMessages();
    ++picIndex_;
    timerSlide_.SetEnabled(true);
    // Once its transition is over the picture is in the frame the screen shows: it is let go
    // here, so that the interval holds the shown frame and the next picture only.
    if (!pShow_->Busy()) pShow_->SetPicture(nullptr);
    // The next picture is made ready during the interval; a timer that never fires (interval
    // 0) has no next step to prepare for.
    if (timerSlide_.Interval() != 0) PrepareNextPicture();
    return;
  }
}

void TfrmScrn::ShowPicture(std::int32_t index) {
  const std::int64_t offset = settings_->GetPicOffset(index);
  if (pShow_->Busy()) pShow_->StopTransition();
  // The screen shows the player's frame, not its picture: the last picture is let go before
  // the next is composed, so two screen-sized pictures are never held at once.
  pShow_->SetPicture(nullptr);
  std::unique_ptr<PreparedPicture> prepared = std::move(prepared_);
  if (prepared && prepared->index == index && prepared->screen == App().Display().ScreenBounds()) {
    // The frame was composed ahead for this very step: it is handed over as it is (its worker
    // has usually finished long before), and a failure of its reading is reported now.
    WaitForWorker(*prepared->worker);
    prepared->worker->WaitFor();
    if (prepared->worker->FatalException())
      std::rethrow_exception(prepared->worker->FatalException());
    pShow_->SetPicture(std::move(prepared->frame));
  } else {
    // Another picture came up (a draw from the generator came in between) or the screen
    // changed: what was prepared is dropped before this picture is composed.
    prepared.reset();
    pShow_->SetPicture(ReadAndCompose(offset));
  }

  const std::int32_t effects = settings_->EffectCount();
  std::int32_t style = 0;
  if (effects > 0) {
    if (settings_->lRandomStyle) {
      style = settings_->GetEffect(
          static_cast<std::int32_t>(env_.random.NextRandom(static_cast<std::uint32_t>(effects))));
    } else {
      style = settings_->GetEffect(effectIndex_);
      effectIndex_ = effectIndex_ < effects - 1 ? effectIndex_ + 1 : 0;
    }
  }
  pShow_->style = static_cast<transitions::TShowStyle>(style & 0xFF);

  if (settings_->lClearOldImage) {
    pShow_->ClearScreen();
    pShow_->Repaint();
  }
  pShow_->StartTransition();
}

Bitmap TfrmScrn::ReadAndCompose(std::int64_t offset) {
  const Rect screen = App().Display().ScreenBounds();
  const std::filesystem::path program = env_.programPath;
  const bool stretch = settings_->lStretch;
  // Reading and decoding a picture (a 12-megapixel photo takes a good part of a second) is
  // done by a worker, while the loop goes on taking input: a key or a movement ends the show
  // at once, not when the picture is ready. The record and the file are the worker's alone and
  // are released when it ends, also on failure.
  // When the show ends meanwhile, the worker is asked to end and stops within a row.
  Bitmap frame;
  ui::Thread worker(
      App(),
      [&](ui::Thread& self) {
        package::FileSource file(program);
        const std::unique_ptr<package::TImage> record = package::ReadPictureRecord(file, offset);
        frame = ComposePicture(*record, screen.Width(), screen.Height(), stretch,
                               [&self] { return self.Terminated(); });
      },
      nullptr);
  WaitForWorker(worker);
  worker.WaitFor();
  if (worker.FatalException()) std::rethrow_exception(worker.FatalException());
  if (!settings_->Text.empty()) DrawTextLine(frame);
  return frame;
}

void TfrmScrn::WaitForWorker(const ui::Thread& worker) {
  while (!worker.Finished()) {
    App().ProcessMessages();
    if (!worker.Finished()) App().WaitMessage();
  }
}

std::optional<std::int32_t> TfrmScrn::PredictNextPicture() const {
  // The choice TimerSlideTimer makes first, without its side effects.
  const std::int32_t count = settings_->PicCount();
  if (count == 0) return std::nullopt;
  if (settings_->lRandomPic) {
    transitions::RandomGenerator ahead = env_.random;
    return static_cast<std::int32_t>(ahead.NextRandom(static_cast<std::uint32_t>(count)));
  }
  if (picIndex_ > count - 1) {
    if (settings_->Ver == kFlash) return std::nullopt;
    return 0;
  }
  return picIndex_;
}

void TfrmScrn::PrepareNextPicture() {
  prepared_.reset();
  const std::optional<std::int32_t> index = PredictNextPicture();
  if (!index) return;
  auto prepared = std::make_unique<PreparedPicture>();
  prepared->index = *index;
  prepared->screen = App().Display().ScreenBounds();
  const std::int64_t offset = settings_->GetPicOffset(*index);
  const std::filesystem::path program = env_.programPath;
  const bool stretch = settings_->lStretch;
  PreparedPicture* target = prepared.get();
  try {
    prepared->worker = std::make_unique<ui::Thread>(
        App(),
        [target, program, offset, stretch](ui::Thread& self) {
          package::FileSource file(program);
          const std::unique_ptr<package::TImage> record = package::ReadPictureRecord(file, offset);
          target->frame = ComposePicture(*record, target->screen.Width(), target->screen.Height(),
                                         stretch, [&self] { return self.Terminated(); });
        },
        [this, target] {
          // On the main thread, where the text renderer is used; the worker has finished
          // writing the frame (a failed or abandoned one has none).
          if (!target->frame.IsEmpty() && !settings_->Text.empty()) DrawTextLine(target->frame);
        });
  } catch (const std::system_error&) {
    return;  // no worker to be had: the step composes the picture itself
  }
  prepared_ = std::move(prepared);
}

std::optional<std::int32_t> TfrmScrn::PreparedIndex() const {
  if (!prepared_) return std::nullopt;
  return prepared_->index;
}

const Bitmap* TfrmScrn::PreparedFrame() const {
  if (!prepared_ || !prepared_->worker->Finished() || prepared_->frame.IsEmpty()) return nullptr;
  return &prepared_->frame;
}

Bitmap ComposePicture(const package::TImage& record, int sw, int sh, bool stretch,
                      const package::CancelCheck& cancel) {
  const package::TPicture& graphic = record.Picture;

  // A record without a graphic (a kind the reader does not know) shows a black frame with the
  // text line, and the slides go on.
  Bitmap frame;
  if (stretch && !graphic.IsEmpty()) {
    // Decoded for the size it is drawn at and resampled with area averaging: the picture is
    // the frame.
    frame = graphic.Render(sw, sh, cancel);
  }
  if (frame.IsEmpty()) {
    frame = Bitmap(sw, sh, surface::RgbColor(0, 0, 0));
    if (!graphic.IsEmpty() && !stretch) {
      const int gw = graphic.Width();
      const int gh = graphic.Height();
      const int left = (sw - gw) / 2;
      const int top = (sh - gh) / 2;
      // Only the part the screen shows is decoded: a picture far larger than the screen costs
      // no more than the screen.
      const Rect shown = surface::Intersect({0, 0, gw, gh}, {-left, -top, sw - left, sh - top});
      if (!shown.IsEmpty()) {
        surface::DrawBitmap(frame, graphic.PixelsIn(shown, cancel),
                            {left + shown.left, top + shown.top});
      }
    }
  }
  return frame;
}

void TfrmScrn::DrawTextLine(Bitmap& frame) {
  // The stored height goes through points at the screen's pixels per inch and back, each
  // division rounded, as the frame's font would take it; style and character set are not used.
  // The height is the show's own number: the smallest one is taken as its negation's bound, so
  // that turning it around cannot overflow (a line that tall covers the frame either way).
  const int ppi = App().Display().PixelsPerInch();
  const int stored =
      std::max(settings_->TextFont.Height, -std::numeric_limits<std::int32_t>::max());
  const int points = surface::MulDiv(-stored, 72, ppi);
  platform::FontSpec font;
  font.face = package::CodePage::Windows1252().ToUtf8(settings_->TextFont.Name);
  font.height = -surface::MulDiv(points, ppi, 72);
  font.color = ResolveColor(settings_->TextFont.Color);
  const std::string text = package::CodePage::Windows1252().ToUtf8(settings_->Text);
  const platform::TextExtent extent = env_.text.Measure(text, font);
  const int x = frame.Width() / 2 - extent.width / 2;
  const int y = frame.Height() - extent.height;
  env_.text.Draw(frame, {x, y}, text, font);
}

// ---- Input and exit

void TfrmScrn::KeyDown(std::uint32_t key) {
  FormKeyDown(key);
  ui::Window::KeyDown(key);
}

void TfrmScrn::MouseMove(surface::Point p) {
  FormMouseMove(p.x, p.y);
  ui::Window::MouseMove(p);
}

void TfrmScrn::FormKeyDown(std::uint32_t) {
  if (settings_->lExitKeyPress) RequestExit();
}

void TfrmScrn::PShowMouseDown(ui::MouseButton, int, int) {
  if (settings_->lExitMouseClick) RequestExit();
}

void TfrmScrn::FormMouseMove(int x, int y) {
  if (!settings_->lExitMouseMove) return;
  if (mouseSkipCount_ > 0) {
    --mouseSkipCount_;
    return;
  }
  if (lastMouseX_ == -1 && lastMouseY_ == -1) {
    // The first movement after the start only tells where the mouse is.
    lastMouseX_ = x;
    lastMouseY_ = y;
    return;
  }
  // Both axes must have moved at least 3 pixels from the stored position.
  if (std::abs(x - lastMouseX_) < 3) return;
  if (std::abs(y - lastMouseY_) < 3) return;
  lastMouseX_ = x;
  lastMouseY_ = y;
  RequestExit();
}

void TfrmScrn::RequestExit() {
  mouseSkipCount_ = 5;
  if (PasswordCheck()) {
    // The user has the screen back before anything else is let go: a picture still being
    // decoded and the players end afterwards.
    Hide();
    App().Halt(0);
  }
}

bool TfrmScrn::PasswordCheck() {
  ShowMouseCursor();
  bool allow = true;
  try {
    allow = env_.screenSaver.VerifyPassword();
  } catch (const std::exception&) {
    allow = true;  // every failure of the check allows
  }
  HideMouseCursor();
  return allow;
}

void TfrmScrn::InstallInputHook() {
  hookCursorPos_ = App().Display().CursorPosition();
  hookWindow_ = Handle();
  hook_ = env_.screenSaver.WatchInput(
      [this](const platform::NativeEvent& event) { InputHookProc(event); });
}

void TfrmScrn::InputHookProc(const platform::NativeEvent& event) {
  using Kind = platform::NativeEvent::Kind;
  bool qualifies = false;
  switch (event.kind) {
    case Kind::kKeyDown:
      qualifies = settings_->lExitKeyPress;
      break;
    case Kind::kMouseMove:
      if (settings_->lExitMouseMove) {
        const surface::Point now = App().Display().CursorPosition();
        qualifies = now.x != hookCursorPos_.x || now.y != hookCursorPos_.y;
      }
      break;
    case Kind::kMouseDown:
      qualifies = settings_->lExitMouseClick;
      break;
    default:
      break;
  }
  if (qualifies) RemoveInputHook();
}

void TfrmScrn::RemoveInputHook() {
  hook_.reset();
  App().PostMessage(hookWindow_, {WM_CLOSE, 0, 0});
}

void TfrmScrn::HideMouseCursor() { App().Display().ShowCursor(false); }
void TfrmScrn::ShowMouseCursor() { App().Display().ShowCursor(true); }

// ---- Music

void TfrmScrn::PlayNextSound() {
  const std::int32_t count = settings_->SndCount();
  if (count == 0 || settings_->lMute) return;
  if (sndIndex_ > count - 1) sndIndex_ = 0;
  if (settings_->SoundRandom == 2) {
    sndIndex_ =
        static_cast<std::int32_t>(env_.random.NextRandom(static_cast<std::uint32_t>(count)));
  }
  const std::filesystem::path track = MediaPath(settings_->GetSndFileName(sndIndex_));
  if (mpSaver_) {
    try {
      mpSaver_->Open(track);
      mpSaver_->Play(true);
    } catch (const std::exception&) {
      // A track that cannot be opened or played ends the music quietly: no notice follows.
    }
  }
  if (settings_->SoundRandom != 3) ++sndIndex_;
}

void TfrmScrn::mpSaverNotify() {
  if (mpSaver_) mpSaver_->Stop();
  PlayNextSound();
}

// ---- Movies

void TfrmScrn::CreateFlashPlayer() {
  try {
    flashPlayer_ = env_.media.CreateMoviePlayer(NativeId());
  } catch (const std::exception&) {
    flashPlayer_.reset();
  }
  if (!flashPlayer_) {
    const std::string prompt =
        package::ReadIniString(BesideProgram("Qorscr.ini"), "Language", "DownloadSWF")
            .value_or(std::string(kDefaultDownloadPrompt));
    const platform::MessageBoxResult answer =
        App().MessageBox().Show(package::CodePage::Windows1252().ToUtf8(prompt), App().title,
                                platform::MessageBoxButtons::kYesNo);
    if (answer == platform::MessageBoxResult::kYes) {
      env_.screenSaver.OpenAddress(env_.movieDownloadAddress);
    }
    App().Halt(0);
  }
  // What plays the movies starts now, while the pictures show.
  std::vector<std::filesystem::path> movies;
  for (std::int32_t i = 0; i < settings_->FlashCount(); ++i) {
    try {
      movies.push_back(MediaPath(settings_->GetFlashFileName(i)));
    } catch (const std::exception&) {
      // A names list shorter than its offsets list: no file under the missing names.
    }
  }
  if (!movies.empty()) flashPlayer_->Prepare(movies);
  const Rect screen = App().Display().ScreenBounds();
  flashPlayer_->SetBounds({0, 0, screen.Width(), screen.Height()});
  flashPlayer_->SetVisible(true);
  flashPlayer_->OnCommand = [this](const std::string& command, const std::string& arguments) {
    FlashPlayerFSCommand(command, arguments);
  };
}

void TfrmScrn::PlayNextMovie() {
  if (!flashPlayer_) return;
  if (!flashPlayer_->Visible()) flashPlayer_->SetVisible(true);
  if (pShow_->Visible()) pShow_->Hide();
  const std::int32_t count = settings_->FlashCount();
  if (count == 0) return;
  timerFlash_.SetEnabled(false);
  if (flashIndex_ > count - 1) flashIndex_ = 0;
  flashPlayer_->Stop();
  flashPlayer_->Load(MediaPath(settings_->GetFlashFileName(flashIndex_)));
  try {
    flashPlayer_->Play();
  } catch (const std::exception&) {
    // The poll tries the next movie when this one reports its end.
  }
  ++flashIndex_;
  timerFlash_.SetEnabled(true);
}

void TfrmScrn::TimerFlashTimer() {
  if (!flashPlayer_) return;
  const std::int32_t total = flashPlayer_->TotalFrames();
  const std::int32_t current = flashPlayer_->CurrentFrame();
  if (current >= total) PlayNextMovie();
}

void TfrmScrn::FlashPlayerFSCommand(const std::string& command, const std::string&) {
  if (!settings_->lExitFSCommandQuit) return;
  if (!base::SameTextAscii(command, "quit")) return;
  flashPlayer_->StopPlay();
  RequestExit();
}

}  // namespace lanternslide::show
