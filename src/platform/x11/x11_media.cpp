#include "platform/x11/x11_media.h"

#include <X11/extensions/XInput2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/x11/x11_flash_player.h"
#include "platform/x11/x11_window.h"

namespace lanternslide::platform::x11 {

namespace {

// A black child window of the show window that the movie player draws into. Input passes
// through it to the show window: it asks for no events of its own.
class X11MovieArea final : public mpv::MovieArea {
 public:
  X11MovieArea(X11Display& display, ::Window parent) : display_(display), parent_(parent) {
    ::Display* dpy = display_.Xlib();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(dpy, display_.ScreenNumber());
    const unsigned long mark = display_.ErrorMark();
    window_ = XCreateWindow(dpy, parent, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel, &attributes);
    XSync(dpy, False);
    if (display_.ErrorsSince(mark)) throw std::runtime_error("cannot make the movie window");
  }
  ~X11MovieArea() override {
    XDestroyWindow(display_.Xlib(), window_);
    XFlush(display_.Xlib());
  }
  X11MovieArea(const X11MovieArea&) = delete;
  X11MovieArea& operator=(const X11MovieArea&) = delete;

  std::int64_t WindowId() const override { return static_cast<std::int64_t>(window_); }

  void SetBounds(const surface::Rect& bounds) override {
    bounds_ = bounds;
    surface::Point origin;
    if (const X11Window* parent = display_.Find(parent_)) origin = parent->ClientOrigin();
    XMoveResizeWindow(display_.Xlib(), window_, bounds.left + origin.x, bounds.top + origin.y,
                      static_cast<unsigned>(std::max(1, bounds.Width())),
                      static_cast<unsigned>(std::max(1, bounds.Height())));
    XFlush(display_.Xlib());
  }
  // The player's window follows the size of its parent only when that size changes: a change
  // there and back tells it.
  void Refit() override {
    if (bounds_.IsEmpty()) return;
    const surface::Rect bounds = bounds_;
    SetBounds({bounds.left, bounds.top, bounds.right, bounds.bottom + 1});
    SetBounds(bounds);
  }
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override {
    visible_ = visible;
    if (visible) {
      XMapRaised(display_.Xlib(), window_);
    } else {
      XUnmapWindow(display_.Xlib(), window_);
    }
    XFlush(display_.Xlib());
  }

 private:
  X11Display& display_;
  ::Window parent_;
  ::Window window_ = None;
  surface::Rect bounds_;
  bool visible_ = false;
};

// How long a show of movies without libmpv waits for the Flash helper's window.
constexpr auto kHelperReadyWait = std::chrono::seconds(10);

// Movies through libmpv, and Flash movies without a video stream through the Flash helper; each
// movie goes to the one that plays it, in a window of its own (only the one playing is shown).
// Either may be missing: a movie that only the missing one plays counts as ended. The helper is
// started (by `startFlash`) when the show's movies include a Flash movie for it, or when the
// first such movie comes. A movie's facts, which decide where it goes, are read once, by the
// cache the players share, on the cache's thread from the moment the show names its movies.
class X11MoviePlayer final : public MoviePlayer {
 public:
  using StartFlash = std::function<std::unique_ptr<FlashMoviePlayer>()>;

  X11MoviePlayer(LoopPost post, std::shared_ptr<SwfFactsCache> swfFacts,
                 std::unique_ptr<MoviePlayer> video, std::unique_ptr<FlashMoviePlayer> flash,
                 StartFlash startFlash)
      : post_(std::move(post)),
        swfFacts_(std::move(swfFacts)),
        video_(std::move(video)),
        flash_(std::move(flash)),
        startFlash_(std::move(startFlash)) {
    active_ = video_ ? video_.get() : flash_.get();
  }
  ~X11MoviePlayer() override { *alive_ = false; }
  X11MoviePlayer(const X11MoviePlayer&) = delete;
  X11MoviePlayer& operator=(const X11MoviePlayer&) = delete;

  void SetBounds(const surface::Rect& bounds) override {
    bounds_ = bounds;
    if (video_) video_->SetBounds(bounds);
    if (flash_) flash_->SetBounds(bounds);
  }
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override {
    visible_ = visible;
    active_->SetVisible(visible);
  }

  // The helper starts as soon as the cache finds a movie for it.
  void Prepare(const std::vector<std::filesystem::path>& files) override {
    if (!video_ || !startFlash_ || !post_) return;
    swfFacts_->Prepare(files, [post = post_, alive = alive_, this](
                                  const std::optional<SwfFacts>& facts) {
      if (!PlaysInFlashHelper(facts)) return;
      post([alive, this] {
        if (*alive) Flash();
      });
    });
  }

  void Load(const std::filesystem::path& file) override {
    MoviePlayer* next = Choose(file);
    if (next != active_) {
      active_->Stop();
      active_->SetVisible(false);
      // Commands come only from the movie playing.
      active_->OnCommand = nullptr;
      active_ = next;
      active_->SetVisible(visible_);
    }
    active_->OnCommand = [this](const std::string& command, const std::string& arguments) {
      if (OnCommand) OnCommand(command, arguments);
    };
    active_->Load(file);
  }
  void Play() override { active_->Play(); }
  void Stop() override { active_->Stop(); }
  void StopPlay() override { active_->StopPlay(); }
  std::int32_t CurrentFrame() override { return active_->CurrentFrame(); }
  std::int32_t TotalFrames() override { return active_->TotalFrames(); }

 private:
  // The helper's player, started on first need, and started again when the helper has ended
  // (its web engine crashed) or never got Ruffle going, unless that keeps happening soon after
  // its start; null when it cannot be started.
  FlashMoviePlayer* Flash() {
    if (flash_ && flash_->Gone() && startFlash_ && quickEnds_ < kQuickFlashEnds) {
      quickEnds_ = !flash_->Warm() || flash_->Age() < kLongFlashLife ? quickEnds_ + 1 : 0;
      if (quickEnds_ < kQuickFlashEnds) {
        std::unique_ptr<FlashMoviePlayer> fresh = startFlash_();
        if (!fresh) {
          startFlash_ = nullptr;
        } else {
          fresh->SetBounds(bounds_);
          if (active_ == flash_.get()) {
            active_ = fresh.get();
            active_->SetVisible(visible_);
          }
          flash_ = std::move(fresh);
        }
      }
    }
    if (!flash_ && startFlash_) {
      flash_ = startFlash_();
      if (!flash_) startFlash_ = nullptr;
      if (flash_) flash_->SetBounds(bounds_);
    }
    return flash_.get();
  }

  MoviePlayer* Choose(const std::filesystem::path& file) {
    if (!video_) return Flash();
    if (!flash_ && !startFlash_) return video_.get();
    if (!PlaysInFlashHelper(swfFacts_->Of(file))) return video_.get();
    MoviePlayer* flash = Flash();
    return flash != nullptr ? flash : video_.get();
  }

  // A helper that ends within kLongFlashLife of its start, or never starts Ruffle,
  // kQuickFlashEnds times in a row is not started again: its web engine cannot run here.
  static constexpr auto kLongFlashLife = std::chrono::minutes(1);
  static constexpr int kQuickFlashEnds = 3;

  LoopPost post_;
  std::shared_ptr<SwfFactsCache> swfFacts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<MoviePlayer> video_;
  std::unique_ptr<FlashMoviePlayer> flash_;
  StartFlash startFlash_;
  int quickEnds_ = 0;
  MoviePlayer* active_ = nullptr;
  surface::Rect bounds_;
  bool visible_ = false;
};

class RawInputWatch final : public InputWatch {
 public:
  RawInputWatch(X11Display& display, const LoopPost& post, int opcode,
                std::function<void(const NativeEvent&)> onInput)
      : display_(display), post_(post), opcode_(opcode), onInput_(std::move(onInput)) {
    Select(true);
    display_.onGenericEvent = [this](XEvent& event) { Take(event); };
  }
  ~RawInputWatch() override {
    *alive_ = false;
    display_.onGenericEvent = nullptr;
    Select(false);
  }
  RawInputWatch(const RawInputWatch&) = delete;
  RawInputWatch& operator=(const RawInputWatch&) = delete;

 private:
  void Select(bool on) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
      XISetMask(bits, XI_RawKeyPress);
      XISetMask(bits, XI_RawButtonPress);
      XISetMask(bits, XI_RawMotion);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display_.Xlib(), display_.Root(), &mask, 1);
    XFlush(display_.Xlib());
  }

  // No request goes to the server here: what an event needs (where the pointer is after a
  // movement) is asked for by whoever handles it, and movements that come faster than the loop
  // takes them go to it as one.
  void Take(XEvent& event) {
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->extension != opcode_ || !XGetEventData(display_.Xlib(), cookie)) return;
    std::optional<NativeEvent> native;
    switch (cookie->evtype) {
      case XI_RawKeyPress:
        native = NativeEvent::Key(
            NativeEvent::Kind::kKeyDown, 0,
            static_cast<std::uint32_t>(static_cast<XIRawEvent*>(cookie->data)->detail));
        break;
      case XI_RawButtonPress: {
        // Buttons 4 to 7 are the wheel's turns, not presses.
        const int button = static_cast<XIRawEvent*>(cookie->data)->detail;
        if (button >= 1 && button <= 3) {
          const MouseButton which = button == 1   ? MouseButton::kLeft
                                    : button == 3 ? MouseButton::kRight
                                                  : MouseButton::kMiddle;
          native = NativeEvent::Mouse(NativeEvent::Kind::kMouseDown, 0, {}, which);
        }
        break;
      }
      case XI_RawMotion:
        if (!*motionPending_) {
          *motionPending_ = true;
          native = NativeEvent::Mouse(NativeEvent::Kind::kMouseMove, 0, {});
        }
        break;
      default:
        break;
    }
    XFreeEventData(display_.Xlib(), cookie);
    if (!native || !post_) return;
    post_([alive = alive_, motionPending = motionPending_, onInput = &onInput_,
           event = *native] {
      if (event.kind == NativeEvent::Kind::kMouseMove) *motionPending = false;
      if (*alive) (*onInput)(event);
    });
  }

  X11Display& display_;
  const LoopPost& post_;
  int opcode_;
  std::function<void(const NativeEvent&)> onInput_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> motionPending_ = std::make_shared<bool>(false);
};

}  // namespace

std::unique_ptr<AudioPlayer> X11Media::CreateAudioPlayer() {
  if (!post_) return nullptr;
  return mpv::CreateAudioPlayer(post_, {});
}

std::unique_ptr<MoviePlayer> X11Media::CreateMoviePlayer(NativeWindowId parent) {
  if (!post_ || parent == 0) return nullptr;
  const auto window = static_cast<::Window>(parent);
  // One reading of each movie's facts for the show's players.
  auto swfFacts = std::make_shared<SwfFactsCache>();
  std::unique_ptr<MoviePlayer> video;
  try {
    video = mpv::CreateMoviePlayer(post_, std::make_unique<X11MovieArea>(display_, window), {},
                                   swfFacts);
  } catch (const std::runtime_error&) {
    // Without libmpv only Flash movies play.
  }
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto files =
      FindFlashHelper(program, {LANTERNSLIDE_BUILD_FOLDER, LANTERNSLIDE_INSTALL_PREFIX});
  X11MoviePlayer::StartFlash startFlash;
  if (files) {
    startFlash = [this, window, files = *files,
                  swfFacts]() -> std::unique_ptr<FlashMoviePlayer> {
      try {
        return std::make_unique<FlashMoviePlayer>(
            post_, std::make_unique<X11MovieArea>(display_, window), files,
            FlashMoviePlayer::kWarmTimeout, swfFacts);
      } catch (const std::runtime_error&) {
        return nullptr;  // without the helper only what libmpv decodes plays
      }
    };
  }
  std::unique_ptr<FlashMoviePlayer> flash;
  if (!video && startFlash) {
    // With no other player the helper must come up now (WebKit may be missing): the show
    // offers the download otherwise. Beside libmpv it starts when the show's movies need it.
    flash = startFlash();
    if (flash && !flash->WaitReady(kHelperReadyWait)) flash.reset();
  }
  if (!video && !flash) throw std::runtime_error("no movie player");
  return std::make_unique<X11MoviePlayer>(post_, std::move(swfFacts), std::move(video),
                                          std::move(flash), std::move(startFlash));
}

std::unique_ptr<InputWatch> WatchRawInput(X11Display& display, const LoopPost& post,
                                          std::function<void(const NativeEvent&)> onInput) {
  if (!post || display.onGenericEvent) return nullptr;
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  if (!XQueryExtension(display.Xlib(), "XInputExtension", &opcode, &firstEvent, &firstError)) {
    return nullptr;
  }
  // From version 2.1 on, raw events reach their client also while another client grabs.
  int major = 2;
  int minor = 1;
  if (XIQueryVersion(display.Xlib(), &major, &minor) != Success || (major == 2 && minor < 1)) {
    return nullptr;
  }
  return std::make_unique<RawInputWatch>(display, post, opcode, std::move(onInput));
}

}  // namespace lanternslide::platform::x11
