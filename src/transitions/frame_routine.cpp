#include "transitions/frame_routine.h"

#include <algorithm>

#include "surface/raster.h"
#include "transitions/style_catalogue.h"

namespace lanternslide::transitions {

namespace {

constexpr int kLastStyle = 127;

}  // namespace

void RenderStyleFrame(FrameContext& ctx) {
  // Every frame is composed from the old picture afresh, so nothing of the previous frame
  // survives into it. A host's before-handler and custom drawing see the frame holding the old
  // picture and draw on it, so for them it is copied first. Without them no one sees the frame
  // before it is finished, and it is composed with each pixel written once: the old picture only
  // where the new one does not cover it.
  const bool sameSize = ctx.frameImage.Width() == ctx.oldImage.Width() &&
                        ctx.frameImage.Height() == ctx.oldImage.Height() &&
                        ctx.frameImage.Width() == ctx.newImage.Width() &&
                        ctx.frameImage.Height() == ctx.newImage.Height();
  const bool oldFirst = ctx.onBeforeNewFrame || ctx.style > kLastStyle || !sameSize ||
                        (ctx.style == 0 && ctx.onCustomDraw);
  const surface::Bitmap* pendingOld = oldFirst ? nullptr : &ctx.oldImage;
  if (oldFirst) surface::DrawBitmap(ctx.frameImage, ctx.oldImage, {0, 0});
  if (ctx.onBeforeNewFrame) ctx.onBeforeNewFrame();

  // The player never hands over more than 100; taking it as 100 keeps every weight and extent
  // inside the picture should another host do so.
  int progress = std::min<int>(ctx.progress, 100);
  FrameQuantities q =
      ComputeFrameQuantities(ctx.newImage.Width(), ctx.newImage.Height(), progress, ctx.step);
  if (ctx.style > kLastStyle) return;

  const surface::Rect whole{0, 0, q.W, q.H};
  StyleWork work{whole, whole, EndDraw::kNothing, std::nullopt};
  if (ctx.style == 0) {
    if (ctx.onCustomDraw) {
      ctx.onCustomDraw();
    } else {
      // Without a host drawing, style 0 shows the new picture at once and ends a forward run.
      if (pendingOld == nullptr) surface::DrawBitmap(ctx.frameImage, ctx.newImage, {0, 0});
      ctx.progress = 100;
      q.P = 100;
    }
  } else {
    work = RunStyle(ctx.style, q, ctx.frameImage, ctx.newImage, ctx.random, ctx.invalidateFrameRect,
                    pendingOld);
  }

  if (q.P == 100) {
    surface::DrawBitmap(ctx.frameImage, ctx.newImage, {0, 0});
  } else {
    const bool throughRegion = q.P > 0 && work.end == EndDraw::kThroughRegion;
    if (pendingOld != nullptr && !work.oldComposed) {
      if (throughRegion && work.shapes) {
        surface::ComposeThroughShapes(ctx.frameImage, *pendingOld, ctx.newImage, *work.shapes);
      } else if (throughRegion) {
        surface::ComposeThroughRegion(ctx.frameImage, *pendingOld, ctx.newImage, *work.region);
      } else {
        surface::DrawBitmap(ctx.frameImage, *pendingOld, {0, 0});
      }
    } else if (throughRegion) {
      if (work.shapes) work.region = work.shapes->Build();
      surface::DrawBitmap(ctx.frameImage, ctx.newImage, {0, 0}, &*work.region);
    }
    if (q.P > 0 && work.end == EndDraw::kFinalCopy) {
      surface::StretchCopy(ctx.frameImage, work.changed, ctx.newImage, work.source);
    }
  }
  // The region lives for this frame only; no handler runs while it exists.
  work.region.reset();
  work.shapes.reset();

  if (ctx.invalidateFrameRect) ctx.invalidateFrameRect(work.changed);
  if (ctx.onAfterNewFrame) ctx.onAfterNewFrame();
  if (!ctx.painting && ctx.repaintNow) ctx.repaintNow();
}

}  // namespace lanternslide::transitions
