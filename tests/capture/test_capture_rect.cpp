// The rectangle selection: overlay, dashed frame and CaptureSelection, driven
// with real input (XTest) on the test X server while the overlay runs modally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureTheRect.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/SelectionFixtures.h"
#include "support/XInput.h"
#include "support/XServer.h"

namespace {

using fixtures::WaitFor;
using selectiontest::ExpectSameImage;

// Both colours have a zero alpha byte. Grabbed and walked pixels are masked with 0xffffff before
// they are compared with them.
constexpr QRgb kWhite = 0xffffffu;
constexpr QRgb kBlack = 0x000000u;

// Runs CaptureSelection and, once its overlay is on the screen, the script
// (inside the overlay's modal loop).
std::unique_ptr<TBitmap> RunCapture(TScreenCapture& sc,
                                    const std::function<void(TCaptureRectForm*)>& script) {
  // Blocks until the overlay closes, so the script has to end it by a button release, Enter or a
  // close command. The result is null after a cancel, but a bitmap without pixels after an empty
  // selection.
  return selectiontest::RunOverlay<TCaptureRectForm>([&] { return sc.CaptureSelection(); }, script);
}

// Leaves button 1 down on purpose: the release is what ends the overlay, and scripts look at the
// frame or press keys before it. Each caller releases the button itself.
void Drag(TPoint from, TPoint to) {
  xin::MoveTo(from.X, from.Y);
  xin::Button(1, true);
  xin::MoveTo(to.X, to.Y);
}

// The frame's pixels in walking order: top edge from (x1, y1), right edge,
// bottom edge back, left edge up; end points excluded.
std::vector<TPoint> PerimeterWalk(int x1, int y1, int x2, int y2) {
  std::vector<TPoint> out;
  // The signs let the walk start at any corner. Each edge stops before its last point, which the
  // next edge starts with, so no corner comes twice and the length is 2 * (|dx| + |dy|): (10, 20)
  // to (17, 24) gives 22 points. Without height or width the same line is walked out and back.
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  for (int x = x1; x != x2; x += sx) out.push_back({x, y1});
  for (int y = y1; y != y2; y += sy) out.push_back({x2, y});
  for (int x = x2; x != x1; x -= sx) out.push_back({x, y2});
  for (int y = y2; y != y1; y -= sy) out.push_back({x1, y});
  return out;
}

// Colour of the i-th pixel of the walk for a drawing that started at phase:
// 5 white and 3 black per 8 pixels, starting `offset` pixels into the cycle.
QRgb DashColor(size_t i, uint8_t phase) {
  // Each tick lowers the offset by two, modulo 8, which moves the dashes two pixels on along the
  // walk. At phase 32 the offset is 6: pixels 0 and 1 land on 6 and 7 and are black, pixels 2 to 6
  // land on 0 to 4 and are white, and pixel 7 lands on 5, black again.
  const int offset = phase == 128 ? 0 : phase == 32 ? 6 : phase == 8 ? 4 : 2;
  return (i + size_t(offset)) % 8 < 5 ? kWhite : kBlack;
}

// The point is in root coordinates and must lie inside area, the rectangle the grab was taken
// from.
QRgb ScreenPixel(const QImage& grab, const QRect& area, TPoint p) {
  return grab.pixel(p.X - area.x(), p.Y - area.y()) & 0xffffffu;
}

// Adds up the areas of the rectangles the frame is split into. The repaint test uses it as the
// upper limit for erasing an old frame.
qint64 RingArea(int x1, int y1, int x2, int y2) {
  qint64 a = 0;
  for (const TRect& r : FrameRing(x1, y1, x2, y2)) a += qint64(r.Width()) * r.Height();
  return a;
}

class CaptureRect : public selectiontest::OverlayTest {
 protected:
  // What the screen shows now, in root coordinates.
  static QImage Screen(const QRect& area) { return testx::GrabRoot(area); }
};

}  // namespace

TEST(CaptureRectForm, StartsIdleWithTheFrameAnimationRunning) {
  // Starts from a phase other than 128, so that the check below proves the constructor resets this
  // shared value.
  CaptureTheRect::FramePhase = 2;
  TCaptureRectForm form(0);
  EXPECT_EQ(form.objectName(), "CaptureRectForm");
  EXPECT_EQ(CaptureTheRect::FramePhase, 128);
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_EQ(form.Timer1->interval(), 100);
  // The bitwise OR is zero only when all four coordinates are zero.
  EXPECT_EQ(form.X1 | form.Y1 | form.X2 | form.Y2, 0);
  EXPECT_TRUE(form.RectBitmap.Empty());
  EXPECT_EQ(form.fBmp.Width(), platform::Monitors()[0].Width());
  EXPECT_EQ(form.fBmp.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(form.cursor().shape(), Qt::CrossCursor);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(form.windowFlags() & Qt::X11BypassWindowManagerHint);
  // Each tick divides the phase by four, wrapping to 128.
  const uint8_t expected[] = {32, 8, 2, 128, 32};
  for (uint8_t e : expected) {
    form.Timer1Timer();
    EXPECT_EQ(CaptureTheRect::FramePhase, e);
  }
}

TEST(SelectionFrame, WalkVisitsEveryPerimeterPixelOnceWithTheDashesRunningOn) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // A frame drawn right and down, the same one from its opposite corner, the smallest with an area
  // (four pixels), and one drawn right and up.
  const std::vector<Case> cases = {{10, 20, 17, 24}, {17, 24, 10, 20}, {5, 5, 6, 6}, {3, 9, 40, 2}};
  for (const Case& c : cases) {
    for (uint8_t phase : {uint8_t(128), uint8_t(32), uint8_t(8), uint8_t(2)}) {
      uint8_t mask = 0;
      // Red is passed as the dark colour to show that the gaps between the white dashes take the
      // caller's colour and aren't fixed to black.
      const std::vector<TFramePixel> walk =
          WalkSelectionFrame(c.x1, c.y1, c.x2, c.y2, phase, mask, qRgb(255, 0, 0));
      const std::vector<TPoint> expected = PerimeterWalk(c.x1, c.y1, c.x2, c.y2);
      ASSERT_EQ(walk.size(), expected.size());
      for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk[i].P, expected[i]) << i;
        EXPECT_EQ(walk[i].Color & 0xffffffu, DashColor(i, phase) == kWhite ? kWhite : 0xff0000u) << i;
      }
    }
  }
  // The mask is an in and out argument. It starts at an unrelated value so that the check can tell
  // it was written even though no pixel came back.
  uint8_t mask = 77;
  EXPECT_TRUE(WalkSelectionFrame(4, 4, 4, 4, 128, mask, 0).empty());
  EXPECT_EQ(mask, 128) << "an empty frame leaves the mask at the phase";
}

TEST_F(CaptureRect, DashPatternOnTheScreenAndOnlyTheRingIsRepainted) {
  const TPoint a{400, 300}, b{460, 340};
  const QRect area(380, 280, 120, 100);
  const QImage before = Screen(area);
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    // A real tick between drawing and grabbing would shift the dashes and make the expected
    // colours wrong.
    f->Timer1->stop();  // ticks by hand from here on
    CaptureTheRect::FramePhase = 128;
    // The stop at (430, 320) leaves a smaller frame that the next move has to erase. The paint
    // counter is read only after that second move, so the tick is measured alone.
    Drag(a, {430, 320});
    xin::MoveTo(b.X, b.Y);
    const qint64 painted0 = f->PaintedPixels();
    ASSERT_EQ(f->X2, b.X);

    QImage shot = Screen(area);
    const std::vector<TPoint> walk = PerimeterWalk(a.X, a.Y, b.X, b.Y);
    // The walk starts at (400, 300) and goes right, so x = 400 to 404 are white and 405 to 407
    // black.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ScreenPixel(shot, area, walk[size_t(i)]), kWhite) << i;
    for (int i = 5; i < 8; ++i) EXPECT_EQ(ScreenPixel(shot, area, walk[size_t(i)]), kBlack) << i;
    for (size_t i = 0; i < walk.size(); ++i)
      ASSERT_EQ(ScreenPixel(shot, area, walk[i]), DashColor(i, 128)) << "pixel " << i << " of the walk";
    // The old frame at (430, 320) is gone: off the new frame the screen is unchanged.
    int frameOrChanged = 0;
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        if (shot.pixel(x, y) != before.pixel(x, y)) ++frameOrChanged;
    // At most the 200 pixels of the new frame may differ. It is a limit and not an exact count,
    // because a frame pixel can happen to have the colour that was there before.
    EXPECT_LE(frameOrChanged, int(walk.size()));

    // One tick later: 2 black, 5 white, 1 black.
    f->Timer1Timer();
    EXPECT_EQ(CaptureTheRect::FramePhase, 32);
    const QRgb tick[] = {kBlack, kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack};
    // The repaint may reach the screen a little later, so grabs are repeated until the first two
    // pixels have turned. The result isn't checked here, as the comparisons below report exactly
    // which pixel is wrong.
    WaitFor([&] {
      shot = Screen(area);
      return ScreenPixel(shot, area, walk[0]) == tick[0] && ScreenPixel(shot, area, walk[1]) == tick[1];
    });
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ScreenPixel(shot, area, walk[size_t(i)]), tick[i]) << i;
    for (size_t i = 0; i < walk.size(); ++i)
      ASSERT_EQ(ScreenPixel(shot, area, walk[i]), DashColor(i, 32)) << "pixel " << i << " after a tick";
    const qint64 tickPainted = f->PaintedPixels() - painted0;
    EXPECT_GT(tickPainted, 0);
    EXPECT_LE(tickPainted, qint64(walk.size())) << "a tick repaints only the frame's pixels";

    // A move repaints the old ring and the new frame, nothing else.
    const qint64 beforeMove = f->PaintedPixels();
    xin::MoveTo(470, 345);
    ASSERT_EQ(f->X2, 470);
    const qint64 movePainted = f->PaintedPixels() - beforeMove;
    EXPECT_GT(movePainted, 0);
    // The limit is the old ring plus the new frame's 2 * (70 + 45) = 230 pixels. Repainting the
    // rectangle's inside, or the whole monitor, would go far over it.
    EXPECT_LE(movePainted, RingArea(a.X, a.Y, b.X, b.Y) + qint64(PerimeterWalk(a.X, a.Y, 470, 345).size()));
    std::printf("repainted per move: %lld pixels (monitor %d), per tick: %lld\n", (long long)movePainted,
                f->fBmp.Width() * f->fBmp.Height(), (long long)tickPainted);
    xin::Button(1, false);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Width(), 70);
  EXPECT_EQ(result->Height(), 45);
  // The frame never reaches the picture: the cut comes from the frozen snapshot.
  ExpectSameImage(*result, before.copy(a.X - area.x(), a.Y - area.y(), 70, 45), "selection");
}

TEST_F(CaptureRect, FlatFramesShowTheLastPixelDrawnWhereEdgesOverlap) {
  // A frame without height walks the same row twice (right, then back left);
  // on the screen each pixel shows what the later visit drew.
  struct Case {
    TPoint from, to;
  };
  // One frame without height and one without width. The first walks x = 200 to 236, then back from
  // 237 to 201, so all but the two end pixels are visited twice.
  const std::vector<Case> cases = {{{200, 150}, {237, 150}}, {{240, 100}, {240, 131}}};
  for (const Case& c : cases) {
    const QRect area(190, 90, 60, 70);
    auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
      f->Timer1->stop();
      CaptureTheRect::FramePhase = 8;
      Drag(c.from, c.to);
      const QImage shot = Screen(area);
      uint8_t mask = 0;
      std::map<std::pair<int, int>, QRgb> last;
      // Assigning by position keeps the colour of the latest visit, which is the one the screen
      // must show.
      for (const TFramePixel& p : WalkSelectionFrame(c.from.X, c.from.Y, c.to.X, c.to.Y, 8, mask, 0))
        last[{p.P.X, p.P.Y}] = p.Color & 0xffffffu;
      ASSERT_FALSE(last.empty());
      for (const auto& [p, color] : last)
        EXPECT_EQ(ScreenPixel(shot, area, {p.first, p.second}), color) << p.first << "," << p.second;
      xin::Button(1, false);
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Empty());
  }
}

TEST_F(CaptureRect, DragsInAnyDirectionCaptureTheNormalisedRectangle) {
  struct Case {
    TPoint from, to;
    TRect expected;  // in monitor coordinates
  };
  // The first four drags have an area, the last two have none: a flat one and a click in place.
  const std::vector<Case> cases = {
      {{120, 90}, {300, 200}, {120, 90, 300, 200}}, {{300, 200}, {120, 90}, {120, 90, 300, 200}},
      {{300, 90}, {120, 200}, {120, 90, 300, 200}}, {{50, 60}, {51, 61}, {50, 60, 51, 61}},
      {{50, 60}, {80, 60}, {50, 60, 80, 60}},       {{250, 260}, {250, 260}, {250, 260, 250, 260}},
  };
  std::vector<QImage> firstTwo;
  int count = 0;
  for (const Case& c : cases) {
    const QImage before = Screen(QRect(0, 0, 400, 300));
    testx::Pump(100);  // let the window manager settle the active window
    // Read before the overlay opens, because the expected values concern the window that was in
    // front when the capture began.
    const TRect fg = platform::WindowRect(platform::ForegroundWindow());
    auto result = RunCapture(sc, [&](TCaptureRectForm*) {
      Drag(c.from, c.to);
      xin::Button(1, false);
    });
    ++count;
    ASSERT_TRUE(result) << "an empty selection still ends with OK";
    // A selection without area gives a 0 x 0 picture.
    const int w = c.expected.IsEmpty() ? 0 : c.expected.Width();
    const int h = c.expected.IsEmpty() ? 0 : c.expected.Height();
    EXPECT_EQ(result->Width(), w);
    EXPECT_EQ(result->Height(), h);
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(sc.ObjectRLeft(), c.expected.Left);
    EXPECT_EQ(sc.ObjectRTop(), c.expected.Top);
    EXPECT_EQ(sc.ObjectRWidth(), c.expected.Width());
    EXPECT_EQ(sc.ObjectRHeight(), c.expected.Height());
    // After a successful capture the foreground window's position is counted from the selection's
    // corner: a window at x = 100 with a selection from x = 120 gives -20. A cancelled one leaves
    // it in screen coordinates.
    EXPECT_EQ(sc.ObjectLeft(), fg.Left - c.expected.Left);
    EXPECT_EQ(sc.ObjectTop(), fg.Top - c.expected.Top);
    EXPECT_EQ(sc.ObjectWidth(), fg.Width());
    EXPECT_EQ(sc.CaptureCount, count);
    EXPECT_EQ(afterCalls, count);
    EXPECT_EQ(sc.Bitmap().Width(), w);
    if (!c.expected.IsEmpty())
      ExpectSameImage(*result,
                      before.copy(c.expected.Left, c.expected.Top, c.expected.Width(), c.expected.Height()),
                      "drag");
  }
}

TEST_F(CaptureRect, RightPressDuringADragMakesANewAnchor) {
  const QImage before = Screen(QRect(0, 0, 400, 300));
  bool stillOpenAfterRightRelease = false;
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    Drag({100, 100}, {200, 200});
    xin::MoveTo(150, 130);
    // Button 1 stays down all the while. The right press only moves the anchor to the pointer, and
    // the later left release at (260, 210) gives 260 - 150 = 110 by 210 - 130 = 80 pixels.
    xin::Button(3, true);
    EXPECT_EQ(f->X1, 150);
    EXPECT_EQ(f->Y1, 130);
    xin::Button(3, false);
    stillOpenAfterRightRelease = f->isVisible();
    xin::MoveTo(260, 210);
    xin::Button(1, false);
  });
  EXPECT_TRUE(stillOpenAfterRightRelease);
  ASSERT_TRUE(result);
  EXPECT_EQ(sc.ObjectRLeft(), 150);
  EXPECT_EQ(sc.ObjectRTop(), 130);
  ExpectSameImage(*result, before.copy(150, 130, 110, 80), "re-anchored");
}

TEST_F(CaptureRect, ArrowKeysNudgeTheFrameAndThePointerOnePixel) {
  const QImage before = Screen(QRect(0, 0, 400, 300));
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    Drag({100, 100}, {150, 140});
    // Each key moves the anchor and the pointer together, so the size stays 50 x 40: the anchor
    // goes from (100, 100) to (103, 99) and the pointer from (150, 140) to (153, 139).
    for (int i = 0; i < 3; ++i) xin::Key("Right");
    xin::Key("Up");
    EXPECT_EQ(platform::CursorPos(), (TPoint{153, 139}));
    EXPECT_EQ(f->X1, 103);
    EXPECT_EQ(f->Y1, 99);
    xin::Button(1, false);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(sc.ObjectRLeft(), 103);
  EXPECT_EQ(sc.ObjectRTop(), 99);
  ExpectSameImage(*result, before.copy(103, 99, 50, 40), "nudged");
}

TEST_F(CaptureRect, APartPushedOffTheMonitorComesOutBlack) {
  const QImage before = Screen(QRect(0, 0, 400, 300));
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    Drag({2, 5}, {20, 30});
    // Five steps left take the frame from 2..20 to -3..15. It isn't stopped at the monitor's edge
    // and keeps its width of 18.
    for (int i = 0; i < 5; ++i) xin::Key("Left");
    EXPECT_EQ(f->X1, -3);
    xin::Button(1, false);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(sc.ObjectRLeft(), -3);
  ASSERT_EQ(result->Width(), 18);
  ASSERT_EQ(result->Height(), 25);
  // The first three columns lie left of the monitor and must be black. From there column x shows
  // screen column x - 3, and row y shows row y + 5, where the drag began.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 18; ++x)
      ASSERT_EQ(result->Pixel(x, y) & 0xffffffu, x < 3 ? 0u : before.pixel(x - 3, y + 5) & 0xffffffu)
          << x << "," << y;
}

TEST_F(CaptureRect, EscapeDoesNothingAndF8ClosesTheInfoWindow) {
  sc.SetShowInfoDialog(true);
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    ASSERT_NE(frmPosition, nullptr);
    EXPECT_TRUE(frmPosition->Label1->text().startsWith("Click the left mouse button and hold"));
    // Above the overlay on the screen, not hidden under it.
    const QRect info(frmPosition->mapToGlobal(QPoint(0, 0)), frmPosition->size());
    const QImage drawn = frmPosition->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The widget's own rendering can match the screen only if nothing covers it, which proves that
    // the info window lies above the overlay.
    EXPECT_TRUE(WaitFor([&] { return Screen(info) == drawn; }));
    // Key events go to the window with the focus. Without this wait the Escape check could pass
    // merely because the key never reached the overlay.
    ASSERT_TRUE(WaitFor([f] { return QGuiApplication::focusWindow() == f->windowHandle(); }));
    xin::Key("Escape");
    EXPECT_TRUE(f->isVisible());
    xin::Key("F8");
    EXPECT_EQ(frmPosition, nullptr);
    // With the info window gone, the overlay's frozen picture shows in its place. The rectangle is
    // moved from screen to overlay coordinates to cut the same part out of it.
    const QImage snapshot = f->fBmp.Image().copy(info.translated(-f->geometry().topLeft()));
    EXPECT_TRUE(WaitFor([&] { return Screen(info) == snapshot; })) << "gone from the screen";
    // A second F8 finds no info window to close and must leave the overlay open.
    xin::Key("F8");
    EXPECT_TRUE(f->isVisible());
    xin::Key("Return");
  });
  ASSERT_TRUE(result) << "Enter ends with OK";
  EXPECT_EQ(result->Width(), 0);
  EXPECT_EQ(sc.ObjectRWidth(), 0);
  EXPECT_EQ(afterCalls, 1);
}

TEST_F(CaptureRect, SizeReadoutFollowsTheDragAndHidesNearThePrimaryEdge) {
  sc.SetShowHint(true);
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    xin::MoveTo(480, 410);
    xin::Button(1, true);
    EXPECT_TRUE(QToolTip::isVisible());
    // At the press itself the readout shows the pointer's own coordinates and not 0 x 0. From the
    // first move on it shows the distance from the press, without a sign: 480 - 300 = 180 and 410
    // - 300 = 110.
    EXPECT_EQ(QToolTip::text(), "480 x 410 pixels");
    xin::MoveTo(300, 300);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "180 x 110 pixels");
    const TRect primary = platform::Monitors()[size_t(platform::PrimaryMonitorIndex())];
    // Five pixels from the primary monitor's right edge the readout has to go, and the move back
    // to (600, 500) has to bring it up again.
    xin::MoveTo(primary.Right - 5, 300);
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, 1500)) << "hidden near the right edge";
    xin::MoveTo(600, 500);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "120 x 90 pixels");
    (void)f;
    xin::Button(1, false);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Width(), 120);
  EXPECT_EQ(result->Height(), 90);
  // The tooltip belongs to the whole application, so it is hidden here and can't stay up into the
  // next test.
  QToolTip::hideText();
}

TEST_F(CaptureRect, SecondMonitorCapturesUnderTheFrameThereByMouseAndByEnter) {
  testx::SetMonitors({{"*A", QRect(0, 0, 1600, 1200)}, {"B", QRect(1600, 0, 1600, 1200)}});
  // The pattern window has to cover the new monitor too, so that there is a known picture to
  // capture on it.
  pattern_->setGeometry(platform::ToQtGlobal(platform::VirtualScreen()));
  ASSERT_TRUE(WaitFor([] { return pattern_->OnScreen(); }));
  struct Case {
    bool byEnter;
    TPoint from, to;  // root coordinates, on monitor B
  };
  const std::vector<Case> cases = {{false, {1700, 100}, {1900, 250}}, {true, {1650, 400}, {1750, 480}}};
  // With -1 no monitor is fixed and the pointer's place decides which one is captured.
  sc.SetMonitorNum(-1);
  for (const Case& c : cases) {
    xin::MoveTo(2400, 600);  // the monitor nearest the pointer is B
    const QImage before = Screen(QRect(1600, 0, 1600, 1200));
    int monitor = -1;
    auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
      monitor = f->M;
      Drag(c.from, c.to);
      if (c.byEnter)
        xin::Key("Return");
      else
        xin::Button(1, false);
    });
    // Enter closed the overlay with the button still held. It is released now so that the next
    // capture doesn't begin with a pressed button.
    if (c.byEnter) xin::Button(1, false);
    EXPECT_EQ(monitor, 1);
    ASSERT_TRUE(result);
    // Monitor B starts at root x = 1600, so the drag from 1700 to 1900 becomes 100 to 300. The
    // grab taken before begins at the same corner and can be cut with these numbers directly.
    const TRect sel{c.from.X - 1600, c.from.Y, c.to.X - 1600, c.to.Y};
    EXPECT_EQ(sc.ObjectRLeft(), sel.Left) << "relative to monitor B";
    EXPECT_EQ(sc.ObjectRTop(), sel.Top);
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    ExpectSameImage(*result, before.copy(sel.Left, sel.Top, sel.Width(), sel.Height()),
                    c.byEnter ? "enter" : "mouse");
  }
  // The monitor layout belongs to the X server and not to this test, so it is put back, and the
  // pattern window with it, for the tests that follow.
  testx::ResetMonitors();
  pattern_->setGeometry(platform::ToQtGlobal(platform::VirtualScreen()));
  ASSERT_TRUE(WaitFor([] { return pattern_->OnScreen(); }));
}

TEST_F(CaptureRect, TheWindowSystemsCloseCommandCancels) {
  // Four different values that no capture here would produce, so the checks at the end show that a
  // cancel writes none of them.
  sc.SetObjectRLeft(11);
  sc.SetObjectRTop(12);
  sc.SetObjectRWidth(13);
  sc.SetObjectRHeight(14);
  const TRect fg = platform::WindowRect(platform::ForegroundWindow());
  bool closed = false;
  auto result = RunCapture(sc, [&](TCaptureRectForm* f) {
    Drag({100, 100}, {200, 200});
    testx::Shell(QString("wmctrl -i -c 0x%1").arg(f->winId(), 0, 16));
    closed = WaitFor([f] { return !f->isVisible(); });
    // Released only once the overlay has gone: a release while it was still up would finish the
    // selection with OK instead of a cancel.
    xin::Button(1, false);
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(sc.ObjectRLeft(), 11);
  EXPECT_EQ(sc.ObjectRTop(), 12);
  EXPECT_EQ(sc.ObjectRWidth(), 13);
  EXPECT_EQ(sc.ObjectRHeight(), 14);
  EXPECT_EQ(sc.ObjectLeft(), fg.Left) << "the foreground rectangle stays in screen coordinates";
  EXPECT_EQ(sc.CaptureCount, 0);
  EXPECT_EQ(afterCalls, 0);
  EXPECT_EQ(CaptureTheRect::CaptureRectForm, nullptr) << "the overlay is freed";
  EXPECT_FALSE(QApplication::overrideCursor()) << "the hourglass is gone";
}
