#include "transitions/style_catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <variant>
#include <vector>

#include "surface/raster.h"
#include "transitions/effects.h"

namespace lanternslide::transitions {

using surface::Bitmap;
using surface::MulDiv;
using surface::Point;
using surface::Rect;
using surface::Region;
using surface::RegionBuilder;

FrameQuantities ComputeFrameQuantities(int width, int height, int progress, int step) {
  FrameQuantities q;
  q.W = width;
  q.H = height;
  q.P = progress;
  if (width >= height) {
    q.px = MulDiv(width, progress, 100);
    q.py = MulDiv(q.px, height, width);
    q.L = MulDiv(width, step, 90);
  } else {
    q.py = MulDiv(height, progress, 100);
    q.px = MulDiv(q.py, width, height);
    q.L = MulDiv(height, step, 90);
  }
  q.hx = q.px / 2;
  q.hy = q.py / 2;
  q.cx = width / 2;
  q.cy = height / 2;
  return q;
}

namespace {

using Q = const FrameQuantities&;

// ---------------------------------------------------------------------------------------------
// Copy styles along one axis (1-17, and their vertical twins 18-34).
//
// A horizontal style is written once over the quantities of its axis: E the extent (W), p the
// distance covered (px), h its half (hx), c the centre (cx). Its twin, style + 17, is the same
// table row read over the vertical axis (H, py, hy, cy), its spans then being rows.

struct Axis {
  int E;
  int p;
  int h;
  int c;
};
using A = const Axis&;

struct Span {
  int from;
  int to;
};
using SpanFn = Span (*)(A);

struct SpanCopy {
  SpanFn dest;
  SpanFn source;  // null: the same span as the destination
};

struct StripStyle {
  int style;
  std::array<SpanCopy, 2> copies;  // in order; the last one present is the final copy
};

constexpr SpanFn kWholeSpan = [](A a) { return Span{0, a.E}; };

// The catalogue tables below are laid out by hand, one row per style; clang-format would break
// every lambda of a row onto lines of its own.
// clang-format off
constexpr StripStyle kStripStyles[] = {
    {1, {{{[](A a) { return Span{a.E - a.p, a.E}; }, kWholeSpan}}}},
    {2, {{{[](A a) { return Span{0, a.p}; }, kWholeSpan}}}},
    {3, {{{[](A a) { return Span{a.E - a.p, 2 * a.E - a.p}; }, kWholeSpan}}}},
    {4, {{{[](A a) { return Span{a.p - a.E, a.p}; }, kWholeSpan}}}},
    {5, {{{[](A a) { return Span{0, a.p}; }, nullptr}}}},
    {6, {{{[](A a) { return Span{a.E - a.p, a.E}; }, nullptr}}}},
    {7, {{{[](A a) { return Span{0, 2 * a.E - a.p}; }, [](A a) { return Span{0, a.p}; }}}}},
    {8, {{{[](A a) { return Span{a.p - a.E, a.E}; }, [](A a) { return Span{a.E - a.p, a.E}; }}}}},
    {9, {{{[](A a) { return Span{a.p - a.E, 2 * a.E - a.p}; },
           [](A a) { return Span{(a.E - a.p) / 2, (a.E + a.p) / 2}; }}}}},
    {10, {{{[](A a) { return Span{(a.E - a.p) / 2, (a.E + a.p) / 2}; }, kWholeSpan}}}},
    {11, {{{[](A a) { return Span{(a.E - a.p) / 2, (a.E + a.p) / 2}; }, nullptr}}}},
    {12, {{{[](A a) { return Span{0, a.h + 1}; }, nullptr},
           {[](A a) { return Span{a.E - a.h - 1, a.E}; }, nullptr}}}},
    {13, {{{[](A a) { return Span{0, a.h + 1}; }, [](A a) { return Span{0, a.c + 1}; }},
           {[](A a) { return Span{a.E - a.h - 1, a.E}; }, [](A a) { return Span{a.c, a.E}; }}}}},
    {16, {{{[](A a) { return Span{0, a.p}; }, nullptr},
           {[](A a) { return Span{a.p, a.E}; }, [](A a) { return Span{a.p, a.p + a.E / 20}; }}}}},
    {17, {{{[](A a) { return Span{a.E - a.p, a.E}; }, nullptr},
           {[](A a) { return Span{0, a.E - a.p}; },
            [](A a) { return Span{a.E - a.p - a.E / 20, a.E - a.p}; }}}}},
};

// Page turns (14, 15 and their twins 31, 32): a wipe whose edge carries a mirrored strip of k
// pixels. k grows with the wipe, keeps a tenth of the extent through the middle and narrows to
// half the remaining distance at the end.
using SpanKFn = Span (*)(A, int k);

struct PageTurnStyle {
  int style;
  SpanKFn strip;
  SpanKFn mirrored;  // the source of the strip, mirrored along the axis
  SpanFn final;      // revealed in place
};

constexpr PageTurnStyle kPageTurnStyles[] = {
    {14, [](A a, int k) { return Span{a.p, a.p + k}; },
     [](A a, int k) { return Span{a.p + k, a.p + 2 * k}; }, [](A a) { return Span{0, a.p}; }},
    {15, [](A a, int k) { return Span{a.E - a.p - k, a.E - a.p}; },
     [](A a, int k) { return Span{a.E - a.p - 2 * k, a.E - a.p - k}; },
     [](A a) { return Span{a.E - a.p, a.E}; }},
};

int PageTurnWidth(A a) {
  if (a.p < a.E / 5) return a.h;
  if (a.p + a.E / 5 > a.E) return (a.E - a.p) / 2;
  return a.E / 10;
}

constexpr int kTwinOffset = 17;

Axis HorizontalAxis(Q q) { return {q.W, q.px, q.hx, q.cx}; }
Axis VerticalAxis(Q q) { return {q.H, q.py, q.hy, q.cy}; }
// A span as the rectangle it stands for: columns over the full height, or rows over the width.
Rect SpanRect(Span s, bool vertical, Q q) {
  return vertical ? Rect{0, s.from, q.W, s.to} : Rect{s.from, 0, s.to, q.H};
}

// ---------------------------------------------------------------------------------------------
// Copy styles with full rectangles (35-57).

using RectFn = Rect (*)(Q);

struct RectCopy {
  RectFn dest;
  RectFn source;  // null: the same rectangle as the destination
};

struct BoxStyle {
  int style;
  std::array<RectCopy, 4> copies;
};

constexpr RectFn kWhole = [](Q q) { return Rect{0, 0, q.W, q.H}; };
constexpr RectFn kCentred = [](Q q) {
  return Rect{(q.W - q.px) / 2, (q.H - q.py) / 2, (q.W + q.px) / 2, (q.H + q.py) / 2};
};

constexpr BoxStyle kBoxStyles[] = {
    {35, {{{[](Q q) { return Rect{q.W - q.px, q.H - q.py, q.W, q.H}; }, kWhole}}}},
    {36, {{{[](Q q) { return Rect{q.W - q.px, 0, q.W, q.py}; }, kWhole}}}},
    {37, {{{[](Q q) { return Rect{0, 0, q.px, q.py}; }, kWhole}}}},
    {38, {{{[](Q q) { return Rect{0, q.H - q.py, q.px, q.H}; }, kWhole}}}},
    {39, {{{[](Q q) { return Rect{q.W - q.px, q.H - q.py, 2 * q.W - q.px, 2 * q.H - q.py}; },
            kWhole}}}},
    {40, {{{[](Q q) { return Rect{q.W - q.px, q.py - q.H, 2 * q.W - q.px, q.py}; }, kWhole}}}},
    {41, {{{[](Q q) { return Rect{q.px - q.W, q.py - q.H, q.px, q.py}; }, kWhole}}}},
    {42, {{{[](Q q) { return Rect{q.px - q.W, q.H - q.py, q.px, 2 * q.H - q.py}; }, kWhole}}}},
    {43, {{{[](Q q) { return Rect{0, 0, q.px, q.py}; }, nullptr}}}},
    {44, {{{[](Q q) { return Rect{0, q.H - q.py, q.px, q.H}; }, nullptr}}}},
    {45, {{{[](Q q) { return Rect{q.W - q.px, q.H - q.py, q.W, q.H}; }, nullptr}}}},
    {46, {{{[](Q q) { return Rect{q.W - q.px, 0, q.W, q.py}; }, nullptr}}}},
    {47, {{{[](Q q) { return Rect{0, 0, 2 * q.W - q.px, 2 * q.H - q.py}; },
            [](Q q) { return Rect{0, 0, q.px, q.py}; }}}}},
    {48, {{{[](Q q) { return Rect{0, q.py - q.H, 2 * q.W - q.px, q.H}; },
            [](Q q) { return Rect{0, q.H - q.py, q.px, q.H}; }}}}},
    {49, {{{[](Q q) { return Rect{q.px - q.W, q.py - q.H, q.W, q.H}; },
            [](Q q) { return Rect{q.W - q.px, q.H - q.py, q.W, q.H}; }}}}},
    {50, {{{[](Q q) { return Rect{q.px - q.W, 0, q.W, 2 * q.H - q.py}; },
            [](Q q) { return Rect{q.W - q.px, 0, q.W, q.py}; }}}}},
    {51, {{{[](Q q) { return Rect{q.px - q.W, q.py - q.H, 2 * q.W - q.px, 2 * q.H - q.py}; },
            kCentred}}}},
    {52, {{{kCentred, kWhole}}}},
    {53, {{{kCentred, nullptr}}}},
    {54, {{{[](Q q) { return Rect{0, 0, q.W, q.hy}; }, nullptr},
           {[](Q q) { return Rect{0, q.H - q.hy, q.W, q.H}; }, nullptr},
           {[](Q q) { return Rect{0, 0, q.hx, q.H}; }, nullptr},
           {[](Q q) { return Rect{q.W - q.hx, 0, q.W, q.H}; }, nullptr}}}},
    {55, {{{[](Q q) { return Rect{0, 0, q.hx + 1, q.hy + 1}; }, nullptr},
           {[](Q q) { return Rect{0, q.H - q.hy - 1, q.hx + 1, q.H}; }, nullptr},
           {[](Q q) { return Rect{q.W - q.hx - 1, q.H - q.hy - 1, q.W, q.H}; }, nullptr},
           {[](Q q) { return Rect{q.W - q.hx - 1, 0, q.W, q.hy + 1}; }, nullptr}}}},
    {56, {{{[](Q q) { return Rect{0, 0, q.hx + 1, q.hy + 1}; },
            [](Q q) { return Rect{0, 0, q.cx + 1, q.cy + 1}; }},
           {[](Q q) { return Rect{0, q.H - q.hy, q.hx + 1, q.H}; },
            [](Q q) { return Rect{0, q.cy + 1, q.cx + 1, q.H}; }},
           {[](Q q) { return Rect{q.W - q.hx, q.H - q.hy, q.W, q.H}; },
            [](Q q) { return Rect{q.cx + 1, q.cy + 1, q.W, q.H}; }},
           {[](Q q) { return Rect{q.W - q.hx, 0, q.W, q.hy + 1}; },
            [](Q q) { return Rect{q.cx + 1, 0, q.W, q.cy + 1}; }}}}},
    {57, {{{[](Q q) { return Rect{(q.px - q.W) / 2, 0, q.hx + 1, q.cy + 1}; },
            [](Q q) { return Rect{0, 0, q.cx + 1, q.cy + 1}; }},
           {[](Q q) { return Rect{q.cx - 1, (q.py - q.H) / 2, q.W, q.hy + 1}; },
            [](Q q) { return Rect{q.cx - 1, 0, q.W, q.cy + 1}; }},
           {[](Q q) { return Rect{q.W - q.hx, q.cy - 1, q.W + (q.W - q.px) / 2, q.H}; },
            [](Q q) { return Rect{q.cx + 1, q.cy - 1, q.W, q.H}; }},
           {[](Q q) { return Rect{0, q.H - q.hy, q.cx + 1, q.H + (q.H - q.py) / 2}; },
            [](Q q) { return Rect{0, q.cy + 1, q.cx + 1, q.H}; }}}}},
};

// ---------------------------------------------------------------------------------------------
// Curved sweeps (58, 59, 69, 70, 80-85): the new picture through a rounded rectangle.

struct RoundRect {
  Rect r;
  int ellipseWidth;
  int ellipseHeight;
};

struct CurveStyle {
  int style;
  RoundRect (*shape)(Q);
  bool outside;  // through the part of the picture outside the shape instead
};

constexpr CurveStyle kCurveStyles[] = {
    {58, [](Q q) { return RoundRect{{-2 * q.W, -5, 2 * q.px, q.H + 5}, 2 * q.W, 2 * q.W}; }, false},
    {59, [](Q q) { return RoundRect{{q.W - 2 * q.px, -5, 3 * q.W, q.H + 5}, 2 * q.W, 2 * q.W}; },
     false},
    {69, [](Q q) { return RoundRect{{-5, -2 * q.H, q.W + 5, 2 * q.py}, 2 * q.H, 2 * q.H}; }, false},
    {70, [](Q q) { return RoundRect{{-5, q.H - 2 * q.py, q.W + 5, 3 * q.H}, 2 * q.H, 2 * q.H}; },
     false},
    {80, [](Q q) { return RoundRect{{-2 * q.W, -2 * q.H, 2 * q.px, 2 * q.py}, 2 * q.W, 2 * q.H}; },
     false},
    {81, [](Q q) {
       return RoundRect{{q.W - 2 * q.px, -2 * q.H, 3 * q.W, 2 * q.py}, 2 * q.W, 2 * q.H};
     }, false},
    {82, [](Q q) {
       return RoundRect{{-2 * q.W, q.H - 2 * q.py, 2 * q.px, 3 * q.H}, 2 * q.W, 2 * q.H};
     }, false},
    {83, [](Q q) {
       return RoundRect{{q.W - 2 * q.px, q.H - 2 * q.py, 3 * q.W, 3 * q.H}, 2 * q.H, 2 * q.H};
     }, false},
    {84, [](Q q) {
       return RoundRect{{q.cx - q.px, q.cy - q.py, q.cx + q.px, q.cy + q.py}, (9 * q.px) / 5,
                        (9 * q.py) / 5};
     }, false},
    {85, [](Q q) {
       return RoundRect{{q.px - q.cx, q.py - q.cy, (3 * q.W) / 2 - q.px, (3 * q.H) / 2 - q.py},
                        (9 * (q.W - q.px)) / 5, (9 * (q.H - q.py)) / 5};
     }, true},
};

// ---------------------------------------------------------------------------------------------
// Interlaced bars (60-64, 71-75, 86-99). The lengths are `factor` * px and `factor` * py for
// the passes in use (0 for a pass that adds nothing). A row with `alsoRowMode` or
// `alsoColumnMode` shows only where it overlaps a second lattice of those modes.

struct BarStyle {
  int style;
  int factor;
  int rowMode;
  int columnMode;
  bool snap;  // the snap distance is L, else 0
  int alsoRowMode = 0;
  int alsoColumnMode = 0;
};

constexpr BarStyle kBarStyles[] = {
    {60, 2, 1, 0, true},  {61, 2, 2, 0, true},  {62, 2, 4, 0, true},  {63, 2, 5, 0, true},
    {64, 1, 3, 0, false}, {71, 2, 0, 1, true},  {72, 2, 0, 2, true},  {73, 2, 0, 4, true},
    {74, 2, 0, 5, true},  {75, 1, 0, 3, false}, {86, 2, 1, 1, true},  {87, 2, 1, 2, true},
    {88, 2, 2, 1, true},  {89, 2, 2, 2, true},  {90, 2, 4, 4, true},  {91, 2, 4, 5, true},
    {92, 2, 5, 4, true},  {93, 2, 5, 5, true},  {94, 1, 1, 3, true},  {95, 1, 2, 3, true},
    {96, 1, 3, 1, true},  {97, 1, 3, 2, true},  {98, 1, 3, 3, false},
    {99, 2, 1, 1, true, 2, 2},
};

// ---------------------------------------------------------------------------------------------
// Jagged bars (65-68, 76-79, 100-109) and fringed bars (123-126): lengths px and py.

struct ModePair {
  int style;
  int rowMode;
  int columnMode;
};

constexpr ModePair kJaggedStyles[] = {
    {65, 1, 0},  {66, 2, 0},  {67, 3, 0},  {68, 4, 0},  {76, 0, 1},  {77, 0, 2},
    {78, 0, 3},  {79, 0, 4},  {100, 1, 1}, {101, 1, 2}, {102, 2, 1}, {103, 2, 2},
    {104, 1, 3}, {105, 2, 3}, {106, 3, 1}, {107, 3, 2}, {108, 3, 3}, {109, 4, 4},
};

constexpr ModePair kFringeStyles[] = {{123, 1, 0}, {124, 2, 0}, {125, 0, 1}, {126, 0, 2}};

// ---------------------------------------------------------------------------------------------
// Triangles (110-117): the union of the triangles each row adds.

void Tri(RegionBuilder& g, Point a, Point b, Point c) {
  const Point corners[] = {a, b, c};
  g.AddPolygon(corners);
}

struct TriangleStyle {
  int style;
  void (*add)(RegionBuilder&, Q);
  Region (*region)(Q) = nullptr;  // used instead of `add` when present
};

constexpr TriangleStyle kTriangleStyles[] = {
    {110, [](RegionBuilder& g, Q q) { Tri(g, {0, 0}, {2 * q.px, 0}, {0, 2 * q.py}); }},
    {111, [](RegionBuilder& g, Q q) { Tri(g, {q.W, 0}, {q.W - 2 * q.px, 0}, {q.W, 2 * q.py}); }},
    {112, [](RegionBuilder& g, Q q) { Tri(g, {0, q.H}, {2 * q.px, q.H}, {0, q.H - 2 * q.py}); }},
    {113, [](RegionBuilder& g, Q q) {
       Tri(g, {q.W, q.H}, {q.W - 2 * q.px, q.H}, {q.W, q.H - 2 * q.py});
     }},
    {114, [](RegionBuilder& g, Q q) {
       Tri(g, {0, q.H}, {0, 0}, {q.px, q.H});
       Tri(g, {q.W, q.H}, {q.W, 0}, {q.W - q.px, 0});
     }},
    {115, [](RegionBuilder& g, Q q) {
       Tri(g, {q.W, 0}, {0, 0}, {q.W, q.py});
       Tri(g, {q.W, q.H}, {0, q.H}, {0, q.H - q.py});
     }},
    {116, [](RegionBuilder& g, Q q) {
       Tri(g, {q.cx, q.cy}, {0, q.H}, {0, q.H - q.py});
       Tri(g, {0, 0}, {q.px, 0}, {q.cx, q.cy});
       Tri(g, {q.W - q.px, q.H}, {q.cx, q.cy}, {q.W, q.H});
       Tri(g, {q.cx, q.cy}, {q.W, 0}, {q.W, q.py});
     }},
    // A grid of 100 small triangles, built row by row.
    {117, nullptr, [](Q q) {
       const int side = q.px / 5;
       return TriangleGridRegion(q.W, q.H, side, MulDiv(side, q.H, q.W));
     }},
};

// ---------------------------------------------------------------------------------------------
// Swings (119-122): the new picture turned about a pivot one pixel outside a corner.

struct SwingStyle {
  int style;
  Point (*pivot)(Q);
};

constexpr SwingStyle kSwingStyles[] = {
    {119, [](Q) { return Point{-1, -1}; }},
    {120, [](Q q) { return Point{-1, q.H}; }},
    {121, [](Q q) { return Point{q.W, -1}; }},
    {122, [](Q q) { return Point{q.W, q.H}; }},
};
// clang-format on

constexpr int kCrossFadeStyle = 118;
constexpr int kScatterStyle = 127;

// ---------------------------------------------------------------------------------------------
// The catalogue: for every style number the table row that describes it.

struct Twin {
  const StripStyle* row;
};
struct PageTwin {
  const PageTurnStyle* row;
};
struct Strip {
  const StripStyle* row;
};
struct Page {
  const PageTurnStyle* row;
};
struct Jagged {
  const ModePair* row;
};
struct Fringe {
  const ModePair* row;
};
struct CrossFade {};
struct Scatter {};

using Entry = std::variant<std::monostate, Strip, Twin, Page, PageTwin, const BoxStyle*,
                           const CurveStyle*, const BarStyle*, Jagged, Fringe, const TriangleStyle*,
                           const SwingStyle*, CrossFade, Scatter>;

const std::array<Entry, 128>& Catalogue() {
  static const std::array<Entry, 128> catalogue = [] {
    std::array<Entry, 128> c{};
    for (const StripStyle& s : kStripStyles) {
      c[static_cast<std::size_t>(s.style)] = Strip{&s};
      c[static_cast<std::size_t>(s.style + kTwinOffset)] = Twin{&s};
    }
    for (const PageTurnStyle& s : kPageTurnStyles) {
      c[static_cast<std::size_t>(s.style)] = Page{&s};
      c[static_cast<std::size_t>(s.style + kTwinOffset)] = PageTwin{&s};
    }
    for (const BoxStyle& s : kBoxStyles) c[static_cast<std::size_t>(s.style)] = &s;
    for (const CurveStyle& s : kCurveStyles) c[static_cast<std::size_t>(s.style)] = &s;
    for (const BarStyle& s : kBarStyles) c[static_cast<std::size_t>(s.style)] = &s;
    for (const ModePair& s : kJaggedStyles) c[static_cast<std::size_t>(s.style)] = Jagged{&s};
    for (const ModePair& s : kFringeStyles) c[static_cast<std::size_t>(s.style)] = Fringe{&s};
    for (const TriangleStyle& s : kTriangleStyles) c[static_cast<std::size_t>(s.style)] = &s;
    for (const SwingStyle& s : kSwingStyles) c[static_cast<std::size_t>(s.style)] = &s;
    c[kCrossFadeStyle] = CrossFade{};
    c[kScatterStyle] = Scatter{};
    return c;
  }();
  return catalogue;
}

// One copy of a copy style: destination <- source, and the rectangle marked for it.
struct CopyStep {
  Rect dest;
  Rect source;
  Rect marked;
};

// Runs the copies of a copy style: all but the last are made and marked now; the last becomes
// the final copy of the end step.
StyleWork RunCopies(std::span<const CopyStep> steps, Q q, Bitmap& frame, const Bitmap& newImage,
                    const Bitmap* pendingOld, const std::function<void(const Rect&)>& invalidate) {
  StyleWork work;
  work.end = EndDraw::kFinalCopy;
  work.changed = steps.back().dest;
  work.source = steps.back().source;
  const std::span<const CopyStep> earlier = steps.first(steps.size() - 1);
  // At P 100 the end step draws the new picture over the whole frame; when the old picture has
  // not been drawn either, nothing drawn now would survive.
  const bool draw = pendingOld == nullptr || q.P < 100;
  if (pendingOld != nullptr) {
    work.oldComposed = true;
    if (draw) {
      // The old picture goes only where no copy of this frame will write.
      RegionBuilder covered;
      for (const CopyStep& c : earlier) {
        covered.AddRect(surface::StretchCopyArea(frame, c.dest, newImage, c.source));
      }
      if (q.P > 0) {
        covered.AddRect(surface::StretchCopyArea(frame, work.changed, newImage, work.source));
      }
      const Region rest = SymmetricDifference(Region::FromRect(frame.Bounds()), covered.Build());
      surface::DrawBitmap(frame, *pendingOld, {0, 0}, &rest);
      // No one sees the frame before it is finished, so the final copy is made here with the
      // earlier ones, all in one pass over the rows.
      std::vector<surface::StretchRects> copies;
      for (const CopyStep& c : earlier) copies.push_back({c.dest, c.source});
      if (q.P > 0) copies.push_back({work.changed, work.source});
      surface::StretchCopies(frame, newImage, copies);
      for (const CopyStep& c : earlier) {
        if (invalidate) invalidate(c.marked);
      }
      work.end = EndDraw::kNothing;
      return work;
    }
  }
  for (const CopyStep& c : earlier) {
    if (draw) surface::StretchCopy(frame, c.dest, newImage, c.source);
    if (invalidate) invalidate(c.marked);
  }
  return work;
}

template <std::size_t N, class Copy, class ToRects>
StyleWork RunCopyRow(const std::array<Copy, N>& copies, ToRects toRects, Q q, Bitmap& frame,
                     const Bitmap& newImage, const Bitmap* pendingOld,
                     const std::function<void(const Rect&)>& invalidate) {
  std::array<CopyStep, N> steps;
  std::size_t count = 0;
  while (count < N && copies[count].dest != nullptr) {
    const auto [dest, source] = toRects(copies[count]);
    steps[count] = {dest, source, dest};
    ++count;
  }
  return RunCopies(std::span<const CopyStep>(steps.data(), count), q, frame, newImage, pendingOld,
                   invalidate);
}

struct RectPair {
  Rect dest;
  Rect source;
};

}  // namespace

StyleWork RunStyle(int style, const FrameQuantities& q, Bitmap& frame, const Bitmap& newImage,
                   RandomGenerator& random, const std::function<void(const Rect&)>& invalidate,
                   const Bitmap* pendingOld) {
  const Rect whole{0, 0, q.W, q.H};
  auto throughRegion = [&](Region g) {
    StyleWork work;
    work.changed = whole;
    work.source = whole;
    work.end = EndDraw::kThroughRegion;
    work.region = std::move(g);
    return work;
  };
  auto throughShapes = [&](RegionBuilder g) {
    StyleWork work = throughRegion(Region());
    work.region.reset();
    work.shapes = std::move(g);
    return work;
  };
  auto stripCopies = [&](const StripStyle* row, bool vertical) {
    const Axis axis = vertical ? VerticalAxis(q) : HorizontalAxis(q);
    return RunCopyRow(
        row->copies,
        [&](const SpanCopy& c) {
          const Span d = c.dest(axis);
          const Span s = c.source != nullptr ? c.source(axis) : d;
          return RectPair{SpanRect(d, vertical, q), SpanRect(s, vertical, q)};
        },
        q, frame, newImage, pendingOld, invalidate);
  };
  auto pageTurn = [&](const PageTurnStyle* row, bool vertical) {
    const Axis axis = vertical ? VerticalAxis(q) : HorizontalAxis(q);
    const int k = PageTurnWidth(axis);
    const Rect strip = SpanRect(row->strip(axis, k), vertical, q);
    const Rect mirrored = SpanRect(row->mirrored(axis, k), vertical, q);
    // The mirrored copy reaches one pixel beyond the strip on each side; all of it is marked so
    // that the screen never keeps a stale line beside the strip.
    const MirrorStretchCopy turn =
        PlanMirrorStretch(strip, newImage, vertical, !vertical, mirrored);
    const Rect revealed = SpanRect(row->final(axis), vertical, q);
    const CopyStep steps[] = {
        {turn.dest, turn.source, turn.changed.IsEmpty() ? strip : turn.changed},
        {revealed, revealed, revealed}};
    return RunCopies(steps, q, frame, newImage, pendingOld, invalidate);
  };

  const Entry& entry = Catalogue()[static_cast<std::size_t>(std::clamp(style, 0, 127))];
  return std::visit(
      [&](const auto& row) -> StyleWork {
        using T = std::decay_t<decltype(row)>;
        if constexpr (std::is_same_v<T, Strip>) {
          return stripCopies(row.row, false);
        } else if constexpr (std::is_same_v<T, Twin>) {
          return stripCopies(row.row, true);
        } else if constexpr (std::is_same_v<T, Page>) {
          return pageTurn(row.row, false);
        } else if constexpr (std::is_same_v<T, PageTwin>) {
          return pageTurn(row.row, true);
        } else if constexpr (std::is_same_v<T, const BoxStyle*>) {
          return RunCopyRow(
              row->copies,
              [&](const RectCopy& c) {
                const Rect d = c.dest(q);
                return RectPair{d, c.source != nullptr ? c.source(q) : d};
              },
              q, frame, newImage, pendingOld, invalidate);
        } else if constexpr (std::is_same_v<T, const CurveStyle*>) {
          const RoundRect shape = row->shape(q);
          Region g = Region::FromRoundRect(shape.r, shape.ellipseWidth, shape.ellipseHeight);
          if (row->outside) g = SymmetricDifference(Region::FromRect(whole), g);
          return throughRegion(std::move(g));
        } else if constexpr (std::is_same_v<T, const BarStyle*>) {
          const int h = row->rowMode != 0 ? row->factor * q.px : 0;
          const int v = row->columnMode != 0 ? row->factor * q.py : 0;
          const int snap = row->snap ? q.L : 0;
          if (row->alsoRowMode != 0 || row->alsoColumnMode != 0) {
            return throughRegion(BarsIntersectionRegion(h, v, q.W, q.H, row->rowMode,
                                                        row->columnMode, row->alsoRowMode,
                                                        row->alsoColumnMode, snap));
          }
          RegionBuilder g;
          AddBars(g, h, v, q.W, q.H, row->rowMode, row->columnMode, snap);
          return throughShapes(std::move(g));
        } else if constexpr (std::is_same_v<T, Jagged>) {
          const int h = row.row->rowMode != 0 ? q.px : 0;
          const int v = row.row->columnMode != 0 ? q.py : 0;
          RegionBuilder g;
          AddJagged(g, h, v, q.W, q.H, row.row->rowMode, row.row->columnMode, random);
          return throughShapes(std::move(g));
        } else if constexpr (std::is_same_v<T, Fringe>) {
          RegionBuilder g;
          AddFringe(g, q.px, q.py, q.W, q.H, row.row->rowMode, row.row->columnMode, random);
          return throughShapes(std::move(g));
        } else if constexpr (std::is_same_v<T, const TriangleStyle*>) {
          if (row->region != nullptr) return throughRegion(row->region(q));
          RegionBuilder g;
          row->add(g, q);
          return throughShapes(std::move(g));
        } else if constexpr (std::is_same_v<T, Scatter>) {
          RegionBuilder g;
          AddScatter(g, q.W, q.H, q.P, random);
          return throughShapes(std::move(g));
        } else if constexpr (std::is_same_v<T, CrossFade>) {
          StyleWork work{whole, whole, EndDraw::kNothing, std::nullopt};
          if (pendingOld == nullptr) {
            BlendInto(frame, newImage, q.P);
          } else if (q.P > 0 && q.P < 100) {
            // At P 0 the mix is the old picture and at P 100 the new one, which the end step
            // draws as plain copies.
            BlendFrom(frame, *pendingOld, newImage, q.P);
            work.oldComposed = true;
          }
          return work;
        } else if constexpr (std::is_same_v<T, const SwingStyle*>) {
          const long double angle = (100 - q.P) * std::numbers::pi_v<long double> / 200.0L;
          const Point pivot = row->pivot(q);
          StyleWork work{whole, whole, EndDraw::kNothing, std::nullopt};
          if (pendingOld == nullptr) {
            RotateInto(frame, newImage, pivot.x, pivot.y, static_cast<double>(angle));
          } else if (q.P < 100) {
            // At P 100 (angle 0) the rotation is the new picture, which the end step draws.
            RotateFrom(frame, *pendingOld, newImage, pivot.x, pivot.y, static_cast<double>(angle));
            work.oldComposed = true;
          }
          return work;
        } else {
          return StyleWork{whole, whole, EndDraw::kNothing, std::nullopt};
        }
      },
      entry);
}

}  // namespace lanternslide::transitions
