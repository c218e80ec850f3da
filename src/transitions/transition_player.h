#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "surface/bitmap.h"
#include "surface/geometry.h"
#include "surface/region.h"
#include "transitions/random.h"
#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/thread.h"

namespace lanternslide::transitions {

class TCustomTransitionPlayer;
class TAnimateThread;

enum class TBackgroundMode : std::uint8_t { bmNone, bmTiled, bmStretched, bmCentered };
using TShowStyle = std::uint8_t;
using TThreadPriority = ui::ThreadPriority;
using TNotifyEvent = std::function<void(TCustomTransitionPlayer& sender)>;
// Sender, Picture (NewImage), Screen (FrameImage).
using TCustomDrawEvent = std::function<void(TCustomTransitionPlayer& sender,
                                            surface::Bitmap& picture, surface::Bitmap& screen)>;

// A windowless control that shows one picture and animates the change to the next one, frame by
// frame, in a numbered style. Everything here runs on the main thread; the optional worker only
// keeps time and has each frame drawn here through Synchronize.
class TCustomTransitionPlayer : public ui::Control {
 public:
  TCustomTransitionPlayer(ui::Control& parent, RandomGenerator& random);
  ~TCustomTransitionPlayer() override;

  // --- Properties. Setters first do nothing when the value is unchanged (except SetStep).
  // The incoming picture; assigning copies it, assigning nothing (nullptr) or a bitmap without
  // pixels empties the holder: the control then holds no graphic, and StartTransition does
  // nothing.
  const surface::Bitmap* Picture() const { return picture_ ? &*picture_ : nullptr; }
  void SetPicture(const surface::Bitmap* picture);
  // The same, taking the bitmap over instead of copying it.
  void SetPicture(surface::Bitmap&& picture);
  // The background picture, drawn by Paint only; a bitmap without pixels empties the holder.
  const surface::Bitmap* BgPicture() const { return bgPicture_ ? &*bgPicture_ : nullptr; }
  void SetBgPicture(const surface::Bitmap* picture);
  TBackgroundMode BgMode() const { return bgMode_; }
  void SetBgMode(TBackgroundMode mode);
  // Written without any check or repaint; the frame routine reads it on every frame.
  TShowStyle style = 51;
  std::uint16_t Step() const { return step_; }
  // Stores 1 for 0 and 100 for anything above 100.
  void SetStep(std::uint16_t step);
  // Minimum milliseconds from the start of one frame to the start of the next.
  std::uint16_t Delay() const { return delay_; }
  void SetDelay(std::uint16_t delay) { delay_ = delay; }
  bool Reverse() const { return reverse_; }
  void SetReverse(bool reverse) { reverse_ = reverse; }
  bool Manual() const { return manual_; }
  void SetManual(bool manual);
  bool Threaded() const { return threaded_; }
  void SetThreaded(bool threaded) { threaded_ = threaded; }
  TThreadPriority ThreadPriority() const { return threadPriority_; }
  void SetThreadPriority(TThreadPriority priority) { threadPriority_ = priority; }
  bool Center() const { return center_; }
  void SetCenter(bool center);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);
  bool StretchFine() const { return stretchFine_; }
  void SetStretchFine(bool stretchFine);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);

  // --- Events.
  TNotifyEvent OnChange;
  TNotifyEvent OnProgress;
  TNotifyEvent OnComplete;
  TCustomDrawEvent OnBeforeNewFrame;
  TCustomDrawEvent OnAfterNewFrame;
  TCustomDrawEvent OnCustomDraw;

  // --- Operations.
  // Begins a transition from what is shown to Picture. Without Threaded and Manual it returns
  // when the transition has ended, been stopped or been held by Manual.
  void StartTransition();
  // Ends a running transition at once, leaving the current frame; no OnComplete.
  void StopTransition();
  // Empties FrameImage so that the next paint shows only the background.
  void ClearScreen();
  // Moves a running transition to `value` (above 100 taken as 100) and draws that frame.
  void SetProgress(std::uint8_t value);

  bool Busy() const { return busy_; }
  std::uint8_t Progress() const { return progress_; }

  // --- State, for hosts and tests to look at.
  const surface::Bitmap& FrameImage() const { return frameImage_; }
  const surface::Bitmap* OldImage() const { return oldImage_ ? &*oldImage_ : nullptr; }
  const surface::Bitmap* NewImage() const { return newImage_; }
  // The client area as painted, brought up to date first (see onScreen_).
  const surface::Bitmap& PaintBuffer();
  surface::Rect PictureRect() const { return pictureRect_; }
  bool Painting() const { return painting_; }
  bool Stopping() const { return stopping_; }
  bool HasAnimationThread() const { return animationThread_ != nullptr; }

  // The largest rectangle with the proportions of `source` that fits in `target`, centred.
  static surface::Rect ProportionalRect(const surface::Rect& source, const surface::Rect& target);
  // `graphic` at its own size, rows outer and columns inner, from r's top-left corner.
  static void TileDraw(ui::Canvas& canvas, const surface::Rect& r, const surface::Bitmap* graphic);

  void HandlePaint(ui::Canvas& canvas) override;
  bool Opaque() const override { return true; }
  const surface::Bitmap* DirectPaint(const surface::Rect& area, surface::Point& origin) override;
  void MouseEnter() override;
  void MouseLeave() override;

 protected:
  // Picture has changed: size to it and fire OnChange (not while being destroyed).
  virtual void PictureChanged();
  void BgPictureChanged();
  void SizeToPicture();
  void PrepareTransition();
  void Animate();
  void FinishTransition();
  void CalcPictureRect();
  // `r` in FrameImage pixels: marks the screen area that shows it for repaint.
  void InvalidateFrameRect(const surface::Rect& r);

  void Paint(ui::Canvas& canvas) override;
  void Resized() override;

 private:
  friend class TAnimateThread;

  // One step of the animation, the same for the loop and the worker: moves Progress by Step.
  void MoveOneStep();
  bool AtEnd() const { return reverse_ ? progress_ == 0 : progress_ == 100; }
  // Worker side: runs one step on the main thread; returns whether the worker should end.
  bool NextFrame(const TAnimateThread& worker);
  void AnimateThreadEnded(const TAnimateThread& worker);
  // Ends any worker without waiting for it; its late calls find it no longer current.
  void RetireAnimationThread();
  // Joins retired workers; with `all` false only those already finished (never blocks).
  void ReapRetired(bool all);
  void ReleaseWorkingImages();
  // Takes the window's own image as FrameImage where the frame is placed 1:1 in the client area.
  void UseWindowSurface();
  // FrameImage becomes a 24-bit frame of the player's own, holding what it held.
  void DetachFrame();
  // The window's image where a frame of that size would be placed 1:1 inside the client area,
  // or an empty bitmap.
  surface::Bitmap WindowSurfaceFor(int width, int height);
  // Picture is about to change: a running transition that shows it keeps it as its own copy.
  void DetachNewImage();
  // Composes the client area into PaintBuffer within `area` (client coordinates).
  void ComposeBuffer(const surface::Rect& area);
  void DrawBackground(ui::Canvas& buffer, const surface::Rect& client) const;
  surface::Rect FrameTargetRect() const;
  // Where Paint draws FrameImage, in client coordinates (scaled when its size differs).
  surface::Rect FramePlacement() const;
  // PictureRect for a frame of that size.
  surface::Rect PictureRectFor(int width, int height) const;
  // Where Paint draws a frame whose PictureRect is `picture`.
  surface::Rect PlacementOf(const surface::Rect& picture) const;
  // Reads into PaintBuffer what the screen shows of the areas presented straight from
  // FrameImage, so that the buffer alone holds the client area as painted.
  void SettleBuffer();
  // No frame and no background: Paint draws the colour alone.
  bool ShowsColourOnly() const;
  // Whether the whole client area, where it is now, shows frames presented directly.
  bool ScreenShowsClient() const;
  // Gives PaintBuffer the client size (keeping what it holds at the top-left corner).
  void SizeBuffer();
  // The screen shows the buffer again within `area` (client coordinates).
  void BufferPainted(const surface::Rect& area);
  bool HasFrame() const { return !frameImage_.IsEmpty(); }

  RandomGenerator& random_;
  std::optional<surface::Bitmap> picture_;
  std::optional<surface::Bitmap> bgPicture_;
  TBackgroundMode bgMode_ = TBackgroundMode::bmTiled;
  std::uint16_t step_ = 4;
  std::uint16_t delay_ = 40;
  bool reverse_ = false;
  bool manual_ = false;
  bool threaded_ = true;
  TThreadPriority threadPriority_ = TThreadPriority::tpNormal;
  bool center_ = false;
  bool stretch_ = false;
  bool stretchFine_ = false;
  bool autoSize_ = true;

  std::uint8_t progress_ = 0;
  bool busy_ = false;
  surface::Bitmap frameImage_;
  std::optional<surface::Bitmap> oldImage_;
  // The new picture of a running transition: Picture itself, which is not copied again, or a
  // copy of its own (newCopy_) when a host handler may draw on it, or when Picture changes
  // before the run ends.
  surface::Bitmap* newImage_ = nullptr;
  std::optional<surface::Bitmap> newCopy_;
  // The client area as painted: every paint composes the area that reaches the screen into it,
  // so it holds what the screen shows there. A frame drawn 1:1 is presented straight from
  // FrameImage instead (DirectPaint), and the buffer is not written per frame: the areas so
  // presented are collected in onScreen_ and read back from the screen when the buffer is
  // needed (a transition starts, a host looks), which is exactly what the screen shows.
  surface::Bitmap paintBuffer_;
  surface::Region onScreen_;  // window coordinates
  surface::Point screenAt_;   // the client origin in window coordinates when they were shown
  surface::Rect pictureRect_;
  std::unique_ptr<TAnimateThread> animationThread_;
  std::vector<std::unique_ptr<TAnimateThread>> retired_;
  bool painting_ = false;
  bool stopping_ = false;
  bool destroying_ = false;
  int frameDepth_ = 0;   // frame routines under way (handlers may start nested ones)
  int workerSteps_ = 0;  // worker steps under way on the main thread
};

// The published control. It adds nothing to TCustomTransitionPlayer.
class TTransitionPlayer : public TCustomTransitionPlayer {
 public:
  using TCustomTransitionPlayer::TCustomTransitionPlayer;
};

// Paces the frames of one transition from a worker thread: each frame is drawn on the main
// thread through Synchronize, and between frames the worker sleeps out the rest of Delay.
class TAnimateThread {
 public:
  explicit TAnimateThread(TCustomTransitionPlayer& player);
  // Asks the worker to end and waits for it (main thread).
  ~TAnimateThread() = default;

  void Terminate() { thread_.Terminate(); }
  void WaitFor() { thread_.WaitFor(); }
  bool Finished() const { return thread_.Finished(); }
  std::exception_ptr FatalException() const { return thread_.FatalException(); }

 private:
  void Execute(ui::Thread& self);

  TCustomTransitionPlayer& player_;
  ui::Thread thread_;  // last: the worker starts once the rest is ready
};

}  // namespace lanternslide::transitions
