#include "transitions/transition_player.h"

#include <algorithm>

#include "surface/raster.h"
#include "transitions/frame_routine.h"
#include "ui/application.h"

namespace lanternslide::transitions {

using surface::Bitmap;
using surface::MulDiv;
using surface::Point;
using surface::Rect;
using surface::Region;

namespace {

// The last numbered style; the frame routine draws nothing for those beyond it.
constexpr int kLastStyle = 127;

// Runs `action` when the scope ends, also on a failure.
template <class F>
class Finally {
 public:
  explicit Finally(F action) : action_(std::move(action)) {}
  ~Finally() { action_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F action_;
};

// Takes the pixels of `r` out of `from`.
void Remove(Region& from, const Rect& r) {
  if (from.IsEmpty()) return;
  const Rect b = from.Bounds();
  if (r.left <= b.left && r.top <= b.top && r.right >= b.right && r.bottom >= b.bottom) {
    from = Region();
    return;
  }
  if (surface::Intersect(b, r).IsEmpty()) return;
  from = SymmetricDifference(from, Intersection(from, Region::FromRect(r)));
}

}  // namespace

TCustomTransitionPlayer::TCustomTransitionPlayer(ui::Control& parent, RandomGenerator& random)
    : ui::Control(parent), random_(random) {
  SetBounds({0, 0, 100, 100});
  SetParentColor(true);
}

TCustomTransitionPlayer::~TCustomTransitionPlayer() {
  destroying_ = true;
  if (animationThread_) {
    // The end handler runs during the wait; with destroying_ set it fires no OnComplete.
    animationThread_->Terminate();
    animationThread_->WaitFor();
  }
  RetireAnimationThread();
  ReapRetired(true);
}

// ---- Property setters

void TCustomTransitionPlayer::SetPicture(const Bitmap* picture) {
  // A bitmap without pixels is no graphic: a transition to it would blank the screen and
  // AutoSize would shrink the control to nothing. It empties the holder like assigning nothing.
  if (picture != nullptr && !picture->IsEmpty()) {
    if (!picture_ || picture != &*picture_) {  // assigning Picture to itself changes nothing
      DetachNewImage();
      picture_ = *picture;
    }
  } else {
    if (!picture_) return;
    DetachNewImage();
    picture_.reset();
  }
  PictureChanged();
}

void TCustomTransitionPlayer::SetPicture(Bitmap&& picture) {
  if (picture.IsEmpty()) return SetPicture(nullptr);
  if (!picture_ || &picture != &*picture_) {
    DetachNewImage();
    picture_ = std::move(picture);
  }
  PictureChanged();
}

void TCustomTransitionPlayer::DetachNewImage() {
  if (!picture_ || newImage_ != &*picture_) return;
  newCopy_.emplace(std::move(*picture_));
  newImage_ = &*newCopy_;
}

void TCustomTransitionPlayer::SetBgPicture(const Bitmap* picture) {
  if (picture != nullptr && !picture->IsEmpty()) {
    bgPicture_ = *picture;
  } else {
    if (!bgPicture_) return;
    bgPicture_.reset();
  }
  BgPictureChanged();
}

void TCustomTransitionPlayer::SetBgMode(TBackgroundMode mode) {
  if (bgMode_ == mode) return;
  bgMode_ = mode;
  if (bgPicture_ && !painting_) Invalidate();
}

void TCustomTransitionPlayer::SetStep(std::uint16_t step) {
  step_ = std::clamp<std::uint16_t>(step, 1, 100);
}

void TCustomTransitionPlayer::SetManual(bool manual) {
  if (manual_ == manual) return;
  manual_ = manual;
  if (!busy_) {
    progress_ = reverse_ ? 100 : 0;
  } else if (!manual) {
    Animate();
  }
  // Switched on during a run: the loop or the worker sees it at its next check.
}

void TCustomTransitionPlayer::SetCenter(bool center) {
  if (center_ == center) return;
  center_ = center;
  if (picture_) {
    CalcPictureRect();
    if (HasFrame() && !painting_) Invalidate();
  }
}

void TCustomTransitionPlayer::SetStretch(bool stretch) {
  if (stretch_ == stretch) return;
  stretch_ = stretch;
  if (HasFrame() && !painting_) Invalidate();
}

void TCustomTransitionPlayer::SetStretchFine(bool stretchFine) {
  if (stretchFine_ == stretchFine) return;
  stretchFine_ = stretchFine;
  if (HasFrame() && !painting_) Invalidate();
}

void TCustomTransitionPlayer::SetAutoSize(bool autoSize) {
  if (autoSize_ == autoSize) return;
  autoSize_ = autoSize;
  if (autoSize) SizeToPicture();
}

void TCustomTransitionPlayer::PictureChanged() {
  if (destroying_) return;
  if (picture_ && autoSize_) SizeToPicture();
  if (OnChange) OnChange(*this);
}

void TCustomTransitionPlayer::BgPictureChanged() {
  if (bgMode_ != TBackgroundMode::bmNone && !painting_) Invalidate();
}

void TCustomTransitionPlayer::SizeToPicture() {
  if (picture_ && GetAlign() == ui::Align::alNone) {
    SetClientSize(picture_->Width(), picture_->Height());
  }
}

// ---- Window notifications

void TCustomTransitionPlayer::HandlePaint(ui::Canvas& canvas) {
  if (painting_ || !App().IsMainThread()) return;
  painting_ = true;
  Finally clear([this] { painting_ = false; });
  ui::Control::HandlePaint(canvas);
}

void TCustomTransitionPlayer::Resized() {
  ui::Control::Resized();
  if (picture_) {
    CalcPictureRect();
    if (HasFrame() && !painting_) Invalidate();
  }
}

void TCustomTransitionPlayer::MouseEnter() { ui::Control::MouseEnter(); }
void TCustomTransitionPlayer::MouseLeave() { ui::Control::MouseLeave(); }

// ---- Transitions

void TCustomTransitionPlayer::StartTransition() {
  // A frame under way holds the working images; a transition started from one of its handlers
  // would replace them under the frame routine's feet, so it counts as busy too.
  if (busy_ || !picture_ || frameDepth_ > 0) return;
  busy_ = true;
  try {
    PrepareTransition();
    if (!manual_) Animate();
  } catch (...) {
    if (frameDepth_ == 0) ReleaseWorkingImages();
    busy_ = false;
    throw;
  }
}

void TCustomTransitionPlayer::PrepareTransition() {
  // OldImage is taken from the client area as it was painted, before anything changes here. A
  // control that was never painted has its buffer composed from what it would have painted.
  // When the screen shows the whole client area from frames presented directly, the buffer
  // would only be read back from the screen to be copied again: OldImage is read from the
  // screen itself when it takes the area 1:1.
  const bool shownWhole = ScreenShowsClient();
  // A control that shows nothing but its colour needs no buffer to say so.
  const bool colourOnly = paintBuffer_.IsEmpty() && onScreen_.IsEmpty() && ShowsColourOnly();
  if (!shownWhole && !colourOnly) {
    SettleBuffer();
    if (paintBuffer_.IsEmpty()) ComposeBuffer(ClientRect());
  }
  const int pw = picture_->Width();
  const int ph = picture_->Height();
  if (frameImage_.Width() != pw || frameImage_.Height() != ph) {
    // A frame of a new size goes straight to the window's image where it can, rather than
    // being made in the player's own memory first.
    Bitmap pixels = WindowSurfaceFor(pw, ph);
    if (!pixels.IsEmpty()) frameImage_ = std::move(pixels);
  }
  frameImage_.Resize(pw, ph, GetColor());
  CalcPictureRect();
  const int w = frameImage_.Width();
  const int h = frameImage_.Height();
  Rect source = pictureRect_;
  if (stretch_) source = stretchFine_ ? ProportionalRect(pictureRect_, ClientRect()) : ClientRect();
  const bool oneToOne = source.Width() == w && source.Height() == h &&
                        surface::Intersect(source, ClientRect()) == source;
  if (oneToOne && shownWhole) {
    oldImage_.emplace(w, h);
    const Point at = OffsetInWindow();
    OwnerWindow().ReadScreen(source.Offset(at.x, at.y), *oldImage_, {0, 0});
  } else if (oneToOne && colourOnly) {
    oldImage_.emplace(w, h, GetColor());
  } else {
    SettleBuffer();
    if (paintBuffer_.IsEmpty()) ComposeBuffer(ClientRect());  // the colour, as it was painted
    oldImage_.emplace(w, h);
    ui::Canvas(*oldImage_).CopyRect({0, 0, w, h}, paintBuffer_, source);
  }
  // The new picture is Picture itself: SetProgress gives the run a copy of its own only when a
  // host handler may draw on it.
  newImage_ = &*picture_;
  UseWindowSurface();
  SetProgress(reverse_ ? 100 : 0);
}

void TCustomTransitionPlayer::UseWindowSurface() {
  // Frames placed 1:1 inside the client area are drawn in the window's own image, where the
  // screen takes them from: presenting one is then only telling the screen, and no frame of
  // the player's own is held.
  Bitmap pixels = WindowSurfaceFor(frameImage_.Width(), frameImage_.Height());
  if (!pixels.IsEmpty()) frameImage_ = std::move(pixels);
}

Bitmap TCustomTransitionPlayer::WindowSurfaceFor(int width, int height) {
  const Rect placed = PlacementOf(PictureRectFor(width, height));
  if (placed.Width() != width || placed.Height() != height || width <= 0 || height <= 0 ||
      surface::Intersect(placed, ClientRect()) != placed) {
    return {};
  }
  const Point at = OffsetInWindow();
  return OwnerWindow().PixelSurface(placed.Offset(at.x, at.y));
}

void TCustomTransitionPlayer::DetachFrame() {
  if (frameImage_.Memory() == nullptr) return;
  Bitmap own(frameImage_.Width(), frameImage_.Height());
  surface::DrawBitmap(own, frameImage_, {0, 0});
  frameImage_ = std::move(own);
}

void TCustomTransitionPlayer::MoveOneStep() {
  if (reverse_) {
    SetProgress(progress_ < step_ ? 0 : static_cast<std::uint8_t>(progress_ - step_));
  } else {
    SetProgress(static_cast<std::uint8_t>(std::min(progress_ + step_, 200)));
  }
}

void TCustomTransitionPlayer::Animate() {
  // Any worker still about from an earlier run must not draw alongside this one.
  RetireAnimationThread();
  ReapRetired(false);
  if (threaded_) {
    animationThread_ = std::make_unique<TAnimateThread>(*this);
    return;
  }
  ui::Application& app = App();
  const auto running = [this] { return busy_ && !manual_ && !stopping_; };
  bool done = false;
  do {
    const std::uint32_t t0 = app.Ticks();
    MoveOneStep();
    done = AtEnd();
    if (done) break;
    // Between frames the host's messages keep flowing: they are dispatched at least once, and
    // then whenever one arrives, until Delay has passed. The loop sleeps in the event source
    // meanwhile instead of polling the clock.
    const std::uint32_t deadline = t0 + delay_ + 1;
    for (;;) {
      app.ProcessMessages();
      if (static_cast<std::uint32_t>(app.Ticks() - t0) > delay_ || !running()) break;
      app.WaitMessage(deadline);
    }
  } while (running());
  // A stop from a handler of the last frame has finished the transition already.
  if (done && busy_) FinishTransition();
}

void TCustomTransitionPlayer::SetProgress(std::uint8_t value) {
  value = std::min<std::uint8_t>(value, 100);
  if (!busy_ || value == progress_) return;
  if (value < progress_ && !painting_) {
    InvalidateFrameRect(frameImage_.Bounds());
  }
  progress_ = value;
  {
    ++frameDepth_;
    Finally leave([this] {
      // A stop from inside the frame left the working images to be released here.
      if (--frameDepth_ == 0 && !busy_) ReleaseWorkingImages();
    });
    const bool handlers = OnBeforeNewFrame || OnAfterNewFrame || OnCustomDraw;
    if (handlers && picture_ && newImage_ == &*picture_) {
      // Handlers are given NewImage to draw on; what they draw must not reach Picture.
      newCopy_.emplace(*picture_);
      newImage_ = &*newCopy_;
    }
    // A frame in the window's image must reach the screen as soon as it is drawn, or the image
    // would no longer say what the screen shows. A frame that is drawn and not presented at
    // once (a style beyond the last, a frame drawn while painting) is drawn in a frame of the
    // player's own instead, and so are frames that host handlers draw on, which expect the
    // 24-bit form.
    if (frameImage_.Memory() != nullptr && (style > kLastStyle || painting_ || handlers)) {
      DetachFrame();
    }
    const auto event = [this](const TCustomDrawEvent& handler) -> std::function<void()> {
      if (!handler) return {};
      return [this, &handler] { handler(*this, *newImage_, frameImage_); };
    };
    FrameContext ctx{
        .frameImage = frameImage_,
        .oldImage = *oldImage_,
        .newImage = *newImage_,
        .style = style,
        .step = step_,
        .progress = progress_,
        .random = random_,
        .painting = painting_,
        .invalidateFrameRect = [this](const Rect& r) { InvalidateFrameRect(r); },
        .repaintNow = [this] { Update(); },
        .onBeforeNewFrame = event(OnBeforeNewFrame),
        .onAfterNewFrame = event(OnAfterNewFrame),
        .onCustomDraw = event(OnCustomDraw),
    };
    RenderStyleFrame(ctx);
  }
  if (!destroying_ && OnProgress) OnProgress(*this);
}

void TCustomTransitionPlayer::FinishTransition() {
  RetireAnimationThread();
  if (!stopping_ && manual_) return;
  busy_ = false;
  if (frameDepth_ == 0) ReleaseWorkingImages();
  if (!destroying_ && !stopping_ && OnComplete) OnComplete(*this);
}

void TCustomTransitionPlayer::ReleaseWorkingImages() {
  oldImage_.reset();
  newImage_ = nullptr;
  newCopy_.reset();
}

void TCustomTransitionPlayer::StopTransition() {
  if (!busy_ || stopping_) return;
  stopping_ = true;
  Finally clear([this] { stopping_ = false; });
  if (animationThread_ && workerSteps_ == 0) {
    // The wait runs the worker's pending step (which sees Stopping and draws nothing) and its
    // end handler, so FinishTransition has run when it returns.
    TAnimateThread* worker = animationThread_.get();
    worker->Terminate();
    worker->WaitFor();
    if (busy_) FinishTransition();  // the worker had ended on its own just before
    ReapRetired(true);
  } else {
    // Either no worker, or this stop comes from inside a worker's step, which the worker waits
    // for: waiting for the worker here would wait for ourselves. The worker is let go instead
    // (its late end handler finds it no longer current) and the transition finishes now.
    if (animationThread_) animationThread_->Terminate();
    FinishTransition();
  }
}

void TCustomTransitionPlayer::ClearScreen() {
  if (busy_ || !HasFrame()) return;
  // A frame routine under way holds FrameImage, as a lock held by someone else would.
  if (frameDepth_ > 0) return;
  frameImage_ = Bitmap();
  Invalidate();
}

// ---- The worker

TAnimateThread::TAnimateThread(TCustomTransitionPlayer& player)
    : player_(player),
      thread_(
          player.App(), [this](ui::Thread& self) { Execute(self); },
          [this] { player_.AnimateThreadEnded(*this); }, player.threadPriority_) {}

void TAnimateThread::Execute(ui::Thread& self) {
  while (!self.Terminated()) {
    const std::uint32_t t0 = self.App().Ticks();
    std::uint16_t delay = 0;
    bool end = false;
    // Everything the step reads and writes stays on the main thread: the worker only learns
    // whether to go on and how long to wait.
    self.Synchronize([&] {
      end = player_.NextFrame(*this);
      delay = player_.delay_;
    });
    if (end) break;
    const std::uint32_t elapsed = self.App().Ticks() - t0;
    if (delay > elapsed) self.Sleep(delay - elapsed);
  }
}

bool TCustomTransitionPlayer::NextFrame(const TAnimateThread& worker) {
  if (animationThread_.get() != &worker || !busy_ || manual_ || stopping_) return true;
  ++workerSteps_;
  Finally leave([this] { --workerSteps_; });
  MoveOneStep();
  // The step's handlers may have stopped the run or let this worker go.
  if (animationThread_.get() != &worker || !busy_ || manual_ || stopping_) return true;
  return AtEnd();
}

void TCustomTransitionPlayer::AnimateThreadEnded(const TAnimateThread& worker) {
  if (animationThread_.get() != &worker) return;  // let go earlier; its run is finished
  const std::exception_ptr failure = worker.FatalException();
  if (!failure) {
    FinishTransition();
    return;
  }
  // A frame step failed on the main thread: the run ends as a stop would end it, and the
  // failure goes to the error report like any other from a handler.
  {
    const bool wasStopping = stopping_;
    stopping_ = true;
    Finally restore([&] { stopping_ = wasStopping; });
    FinishTransition();
  }
  App().HandleException(failure);
}

void TCustomTransitionPlayer::RetireAnimationThread() {
  if (!animationThread_) return;
  animationThread_->Terminate();
  retired_.push_back(std::move(animationThread_));
}

void TCustomTransitionPlayer::ReapRetired(bool all) {
  if (workerSteps_ > 0) all = false;  // a worker waits for this very step: never join it here
  std::erase_if(retired_, [all](const std::unique_ptr<TAnimateThread>& t) {
    if (!all && !t->Finished()) return false;
    t->WaitFor();
    return true;
  });
}

// ---- Painting and geometry

void TCustomTransitionPlayer::Paint(ui::Canvas& canvas) {
  // Only the part that reaches the screen is composed, so the buffer holds what the screen
  // shows: the rest of it keeps what earlier paints put there.
  const Rect area = canvas.ClipRect();
  if (paintBuffer_.IsEmpty() && ShowsColourOnly()) {
    // An empty buffer stands for the colour, which is all the control shows: it is made only
    // when something else comes to be shown.
    canvas.FillRect(area, GetColor());
    BufferPainted(area);
    return;
  }
  ComposeBuffer(area);
  BufferPainted(area);
  canvas.CopyRect(area, paintBuffer_, area);
}

const Bitmap* TCustomTransitionPlayer::DirectPaint(const Rect& area, Point& origin) {
  // Where the frame is drawn 1:1 and covers the area, painting would copy FrameImage's pixels
  // unchanged (no colour or background shows): the window takes them from FrameImage itself.
  if (painting_ || !HasFrame() || !App().IsMainThread()) return nullptr;
  const Rect placed = FramePlacement();
  if (placed.Width() != frameImage_.Width() || placed.Height() != frameImage_.Height() ||
      area.left < placed.left || area.top < placed.top || area.right > placed.right ||
      area.bottom > placed.bottom) {
    return nullptr;
  }
  origin = {placed.left, placed.top};
  const Point at = OffsetInWindow();
  if (!(at == screenAt_)) SettleBuffer();
  screenAt_ = at;
  const Rect shown = area.Offset(at.x, at.y);
  const Rect b = onScreen_.Bounds();
  if (onScreen_.IsEmpty() || (shown.left <= b.left && shown.top <= b.top &&
                              shown.right >= b.right && shown.bottom >= b.bottom)) {
    onScreen_ = Region::FromRect(shown);  // the usual frame: it covers the frames before
  } else {
    onScreen_ = Union(onScreen_, Region::FromRect(shown));
  }
  // Nothing the buffer holds is still on the screen: it is let go until a paint needs it.
  if (!paintBuffer_.IsEmpty() && ScreenShowsClient()) paintBuffer_ = Bitmap();
  return &frameImage_;
}

bool TCustomTransitionPlayer::ShowsColourOnly() const {
  return !HasFrame() && (!bgPicture_ || bgMode_ == TBackgroundMode::bmNone);
}

bool TCustomTransitionPlayer::ScreenShowsClient() const {
  if (onScreen_.IsEmpty()) return false;
  const Point at = OffsetInWindow();
  if (!(at == screenAt_)) return false;
  const Region client = Region::FromRect(ClientRect().Offset(at.x, at.y));
  return Intersection(onScreen_, client) == client;
}

const Bitmap& TCustomTransitionPlayer::PaintBuffer() {
  SettleBuffer();
  return paintBuffer_;
}

void TCustomTransitionPlayer::SettleBuffer() {
  if (onScreen_.IsEmpty()) return;
  SizeBuffer();
  const ui::Window& window = OwnerWindow();
  for (const Region::Band& band : onScreen_.Bands()) {
    for (const surface::Span& span : onScreen_.SpansOf(band)) {
      const Rect r{span.left, band.top, span.right, band.bottom};
      window.ReadScreen(r, paintBuffer_, {r.left - screenAt_.x, r.top - screenAt_.y});
    }
  }
  onScreen_ = Region();
}

void TCustomTransitionPlayer::SizeBuffer() {
  const Rect client = ClientRect();
  if (paintBuffer_.Width() != client.Width() || paintBuffer_.Height() != client.Height()) {
    paintBuffer_.Resize(client.Width(), client.Height(), GetColor());
  }
}

void TCustomTransitionPlayer::BufferPainted(const Rect& area) {
  if (onScreen_.IsEmpty()) return;
  const Point at = OffsetInWindow();
  if (!(at == screenAt_)) SettleBuffer();  // moved since: read the old place first
  Remove(onScreen_, area.Offset(at.x, at.y));
}

void TCustomTransitionPlayer::ComposeBuffer(const Rect& area) {
  const Rect client = ClientRect();
  SizeBuffer();
  ui::Canvas buffer(paintBuffer_, {0, 0}, area);
  // Where the picture covers the area, the colour and the background would be drawn over
  // at once: skip them there.
  Rect frameArea;
  if (HasFrame()) {
    frameArea = FramePlacement();
  }
  const bool frameCovers = frameArea.left <= area.left && frameArea.top <= area.top &&
                           frameArea.right >= area.right && frameArea.bottom >= area.bottom &&
                           !frameArea.IsEmpty();
  if (!frameCovers) {
    buffer.FillRect(client, GetColor());
    DrawBackground(buffer, client);
  }
  if (HasFrame()) {
    if (stretch_ && stretchFine_) {
      buffer.StretchDraw(ProportionalRect(pictureRect_, client), frameImage_);
    } else if (stretch_) {
      buffer.StretchDraw(client, frameImage_);
    } else {
      buffer.Draw(pictureRect_.left, pictureRect_.top, frameImage_);
    }
  }
}

void TCustomTransitionPlayer::DrawBackground(ui::Canvas& buffer, const Rect& client) const {
  if (!bgPicture_) return;
  switch (bgMode_) {
    case TBackgroundMode::bmTiled:
      TileDraw(buffer, client, &*bgPicture_);
      break;
    case TBackgroundMode::bmStretched:
      buffer.StretchDraw(client, *bgPicture_);
      break;
    case TBackgroundMode::bmCentered:
      buffer.Draw((client.Width() - bgPicture_->Width()) / 2,
                  (client.Height() - bgPicture_->Height()) / 2, *bgPicture_);
      break;
    case TBackgroundMode::bmNone:
      break;
  }
}

void TCustomTransitionPlayer::CalcPictureRect() {
  if (!HasFrame()) return;
  pictureRect_ = PictureRectFor(frameImage_.Width(), frameImage_.Height());
}

Rect TCustomTransitionPlayer::PictureRectFor(int width, int height) const {
  const Rect r{0, 0, width, height};
  return center_ ? r.Offset((Width() - width) / 2, (Height() - height) / 2) : r;
}

Rect TCustomTransitionPlayer::FrameTargetRect() const {
  return stretchFine_ ? ProportionalRect(pictureRect_, ClientRect()) : ClientRect();
}

Rect TCustomTransitionPlayer::PlacementOf(const Rect& picture) const {
  if (!stretch_) return picture;
  return stretchFine_ ? ProportionalRect(picture, ClientRect()) : ClientRect();
}

Rect TCustomTransitionPlayer::FramePlacement() const { return PlacementOf(pictureRect_); }

void TCustomTransitionPlayer::InvalidateFrameRect(const Rect& frameRect) {
  Rect r = frameRect;
  if (stretch_) {
    const Rect t = FrameTargetRect();
    const int pw = pictureRect_.Width();
    const int ph = pictureRect_.Height();
    r = {MulDiv(r.left, t.Width(), pw) + t.left, MulDiv(r.top, t.Height(), ph) + t.top,
         MulDiv(r.right, t.Width(), pw) + t.left, MulDiv(r.bottom, t.Height(), ph) + t.top};
  } else {
    if (center_) r = r.Offset(pictureRect_.left, pictureRect_.top);
    r = {std::max(r.left, pictureRect_.left), std::max(r.top, pictureRect_.top),
         std::min(r.right, pictureRect_.right), std::min(r.bottom, pictureRect_.bottom)};
  }
  if (destroying_) return;
  InvalidateRect(r);
}

Rect TCustomTransitionPlayer::ProportionalRect(const Rect& source, const Rect& target) {
  const int sw = source.Width();
  const int sh = source.Height();
  const int tw = target.Width();
  const int th = target.Height();
  // A source without area has no proportions; it gets no area either.
  if (sw <= 0 || sh <= 0) {
    return Rect{0, 0, 0, 0}.Offset(target.left + tw / 2, target.top + th / 2);
  }
  int width = 0;
  int height = 0;
  if (static_cast<double>(th) / sh > static_cast<double>(tw) / sw) {
    width = MulDiv(sw, tw, sw);
    height = MulDiv(sh, tw, sw);
  } else {
    width = MulDiv(sw, th, sh);
    height = MulDiv(sh, th, sh);
  }
  return Rect{0, 0, width, height}.Offset(target.left + (tw - width) / 2,
                                          target.top + (th - height) / 2);
}

void TCustomTransitionPlayer::TileDraw(ui::Canvas& canvas, const Rect& r, const Bitmap* graphic) {
  if (graphic == nullptr || graphic->IsEmpty()) return;
  const int rows = r.Height() / graphic->Height() + 1;
  const int columns = r.Width() / graphic->Width() + 1;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      canvas.Draw(r.left + j * graphic->Width(), r.top + i * graphic->Height(), *graphic);
    }
  }
}

}  // namespace lanternslide::transitions
