/*
 * Checks the layout, painting, colour inheritance and mouse routing of controls within a headless
 * window. Mouse events are scripted on the platform and pass through the application's queue to
 * the window, which hands them to a control; painting ends in an in-memory screen record, from
 * which the tests read pixels and the rectangles presented. A control's client coordinates differ
 * from the window's by the control's position, and many expected numbers below come from that
 * shift.
 */
#include "ui/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "ui/application.h"

namespace lanternslide::ui {
namespace {

using platform::NativeEvent;
using platform::headless::HeadlessPlatform;
using surface::Rect;
using surface::RgbColor;

constexpr surface::Color kRed = RgbColor(255, 0, 0);
constexpr surface::Color kBlue = RgbColor(0, 0, 255);

class ControlTest : public ::testing::Test {
 protected:
  HeadlessPlatform platform_;
  Application app_{platform_.GetServices()};
  // Created through app_, which in turn needs platform_, so the three members must keep this
  // order.
  Window& window_ = app_.CreateWindow<Window>(Rect{0, 0, 200, 100}, "w");

  // Looked up by native id on each call. The result is dereferenced without a check, so the
  // display must know the window.
  const platform::headless::MemoryWindowRecord& Screen() {
    return *platform_.display.Find(window_.NativeId());
  }
  // The delay of 0 makes the event due at once, and it is handled before Send returns; a test can
  // read its log straight after the last call.
  void Send(NativeEvent::Kind kind, surface::Point p) {
    platform_.events.Script(0, NativeEvent::Mouse(kind, window_.NativeId(), p));
    app_.ProcessMessages();
  }
};

TEST_F(ControlTest, AlignedChildrenShareTheClientAreaInOrder) {
  Control client(window_);
  Control top(window_);
  Control left(window_);
  top.SetHeight(30);
  left.SetWidth(40);
  client.SetAlign(Align::alClient);
  top.SetAlign(Align::alTop);
  left.SetAlign(Align::alLeft);
  // Top takes its 30 rows over the full width, left takes 40 columns of what remains below, and
  // the client control gets the rest, although it was created and aligned before them.
  EXPECT_EQ(top.BoundsRect(), (Rect{0, 0, 200, 30}));
  EXPECT_EQ(left.BoundsRect(), (Rect{0, 30, 40, 100}));
  EXPECT_EQ(client.BoundsRect(), (Rect{40, 30, 200, 100}));
  window_.SetClientSize(300, 200);
  EXPECT_EQ(client.BoundsRect(), (Rect{40, 30, 300, 200}));
}

TEST_F(ControlTest, MarkedAreaIsPaintedWhenIdleAndOnlyItReachesTheScreen) {
  window_.SetColor(kBlue);
  Control child(window_);
  child.SetBounds({50, 20, 150, 80});
  child.SetColor(kRed);
  window_.Show();
  app_.ProcessMessages();  // the first paint covers everything
  ASSERT_EQ(Screen().presented, std::vector<Rect>{window_.ClientRect()});
  EXPECT_EQ(Screen().screen.PixelAt(60, 30), kRed);
  EXPECT_EQ(Screen().screen.PixelAt(10, 10), kBlue);

  child.InvalidateRect({0, 0, 10, 5});
  child.SetColor(kBlue);  // marks the whole child as well
  // Paints at once, without the loop becoming idle. The small mark lies within the whole child, so
  // the two marks together make the child's area, which is (50, 20, 150, 80) in the window.
  child.Update();
  EXPECT_EQ(Screen().presented.back(), (Rect{50, 20, 150, 80}));
  EXPECT_EQ(Screen().screen.PixelAt(60, 30), kBlue);
  EXPECT_TRUE(window_.InvalidArea().IsEmpty());
}

TEST_F(ControlTest, ChildColourFollowsTheParentUntilSetItself) {
  Control child(window_);
  child.SetParentColor(true);
  window_.SetColor(kRed);
  EXPECT_EQ(child.GetColor(), kRed);
  // A colour of its own ends the following, so the parent's later change to black does not reach
  // the child.
  child.SetColor(kBlue);
  window_.SetColor(RgbColor(0, 0, 0));
  EXPECT_EQ(child.GetColor(), kBlue);
}

TEST_F(ControlTest, MouseReachesTheControlUnderItWithEnterAndLeave) {
  window_.Show();
  Control child(window_);
  child.SetBounds({50, 20, 150, 80});
  std::vector<std::string> log;
  child.OnMouseEnter = [&](Control&) { log.push_back("enter"); };
  child.OnMouseLeave = [&](Control&) { log.push_back("leave"); };
  child.OnMouseMove = [&](Control&, surface::Point p) {
    log.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
  };
  child.OnMouseDown = [&](Control&, MouseButton, surface::Point p) {
    log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
  };
  window_.OnMouseMove = [&](Control&, surface::Point p) {
    log.push_back("window move " + std::to_string(p.x));
  };
  using Kind = NativeEvent::Kind;
  Send(Kind::kMouseMove, {10, 10});
  Send(Kind::kMouseMove, {60, 30});
  Send(Kind::kMouseDown, {61, 31});
  // Captured by the press: still the child's, though outside it.
  Send(Kind::kMouseMove, {5, 5});
  // The release ends the capture. The next move, at (6, 6), lies outside the child and goes to the
  // window again.
  Send(Kind::kMouseUp, {5, 5});
  Send(Kind::kMouseMove, {6, 6});
  // Positions are relative to the receiver: (60, 30) less the child's corner (50, 20) gives 10,10,
  // and the captured (5, 5) gives -45,-15. "leave" is held back until the capture is over, and the
  // captured move makes no entry for the window.
  EXPECT_EQ(log, (std::vector<std::string>{"window move 10", "enter", "move 10,10", "down 11,11",
                                           "move -45,-15", "leave", "window move 6"}));
}

// A control whose paint is its own picture, drawn 1:1 at (5, 5) of its client area, offered to
// the window for presenting straight from it.
class PictureControl : public Control {
 public:
  explicit PictureControl(Control& parent) : Control(parent), picture_(40, 30) {
    for (int y = 0; y < 30; ++y) {
      // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so both channels fit a byte and
      // every pixel has a colour of its own; a shifted copy would show.
      for (int x = 0; x < 40; ++x) picture_.SetPixel(x, y, RgbColor(x * 6, y * 8, 77));
    }
  }
  // Must describe the same picture at the same place as Paint does, since either route may fill
  // the screen. Each area asked about is recorded, so that a test can tell which route was taken.
  const surface::Bitmap* DirectPaint(const Rect& area, surface::Point& origin) override {
    asked.push_back(area);
    origin = {5, 5};
    return &picture_;
  }
  std::vector<Rect> asked;
  surface::Bitmap picture_;

 protected:
  void Paint(Canvas& canvas) override {
    canvas.FillRect(ClientRect(), kBlue);
    canvas.Draw(5, 5, picture_);
  }
};

TEST_F(ControlTest, AreaDecidedByOneControlIsPresentedStraightFromItsPicture) {
  // The marked area moves by the control's corner (40, 10) to (50, 20, 70, 30) in the window. The
  // sibling at (55, 25, 70, 40) overlaps it, the one at (150, 0, 160, 10) does not, and a hidden
  // one does not count.
  const struct {
    const char* name;
    Rect marked;   // in the control's client area
    Rect sibling;  // bounds of a later sibling (empty: none)
    bool siblingVisible;
    bool direct;
  } cases[] = {
      {"alone", {10, 10, 30, 20}, {}, false, true},
      {"sibling elsewhere", {10, 10, 30, 20}, {150, 0, 160, 10}, true, true},
      {"sibling over part", {10, 10, 30, 20}, {55, 25, 70, 40}, true, false},
      {"hidden sibling over part", {10, 10, 30, 20}, {55, 25, 70, 40}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh platform for each case keeps presented rectangles of one case out of the next.
    HeadlessPlatform platform;
    Application app(platform.GetServices());
    Window& window = app.CreateWindow<Window>(Rect{0, 0, 200, 100}, "w");
    PictureControl control(window);
    control.SetBounds({40, 10, 100, 60});
    Control sibling(window);
    sibling.SetBounds(c.sibling);
    sibling.SetColor(kRed);
    sibling.SetVisible(c.siblingVisible);
    window.Show();
    app.ProcessMessages();
    // The first full paint may have asked already; only the update below is to be judged.
    control.asked.clear();
    control.InvalidateRect(c.marked);
    control.Update();
    const auto& screen = *platform.display.Find(window.NativeId());
    const Rect inWindow = c.marked.Offset(40, 10);
    EXPECT_EQ(screen.presented.back(), inWindow);
    EXPECT_EQ(control.asked, c.direct ? std::vector<Rect>{c.marked} : std::vector<Rect>{});
    // Either way the screen shows the picture there, and the sibling where it lies above.
    for (int y = inWindow.top; y < inWindow.bottom; ++y) {
      for (int x = inWindow.left; x < inWindow.right; ++x) {
        // Right and bottom edges are exclusive, as in the loops above.
        const bool underSibling = c.siblingVisible && x >= c.sibling.left && x < c.sibling.right &&
                                  y >= c.sibling.top && y < c.sibling.bottom;
        // The picture begins at 40 + 5 = 45 and 10 + 5 = 15 in the window, which turns a window
        // pixel into a picture pixel.
        const surface::Color expected =
            underSibling ? kRed : control.picture_.PixelAt(x - 45, y - 15);
        ASSERT_EQ(screen.screen.PixelAt(x, y), expected) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace lanternslide::ui
