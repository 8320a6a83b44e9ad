// Screen and window access against the real X server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

using fixtures::PatternWindow;
using fixtures::SolidWindow;

namespace {
// Puts known windows on a running X server and compares what the platform calls report with those
// placements, with fixed colours or with reference images from the fixtures. Platform rectangles
// and points count from the primary monitor's top left corner, while Qt's global positions count
// from the root window's corner; the two differ once the primary is not the leftmost monitor.
// Windows have to be up before their pixels or handles are read. The cases share one server, so
// monitor changes are undone after each test that makes them.
QSize RootSize() { return QGuiApplication::primaryScreen()->virtualSize(); }
}  // namespace

TEST(Screen, SingleMonitorCoversTheRootWindow) {
  const auto monitors = platform::Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0], TRect::FromSize(0, 0, RootSize().width(), RootSize().height()));
  EXPECT_EQ(platform::VirtualScreen(), monitors[0]);
  EXPECT_EQ(platform::PrimaryMonitorIndex(), 0);
}

TEST(Screen, CopyEqualsTheScreenPixels) {
  PatternWindow w(1);
  fixtures::ShowAt(&w, QRect(100, 120, 300, 200));
  const TRect area = TRect::FromSize(50, 60, 500, 400);
  const TBitmap copy = fixtures::Copy(area);
  ASSERT_EQ(copy.Width(), 500);
  ASSERT_EQ(copy.Height(), 400);
  const QImage ref = fixtures::Reference(area);
  EXPECT_TRUE(copy.Image() == ref);
  // And the pattern really is there (the fixture shows where we asked).
  const TRect client = platform::ClientRect(w.winId());
  EXPECT_EQ(client, TRect::FromSize(100, 120, 300, 200));
  // Pattern pixel (7, 9) lies at screen (107, 129), which is (57, 69) in a copy starting at (50,
  // 60).
  EXPECT_EQ(copy.Pixel(100 - 50 + 7, 120 - 60 + 9), fixtures::PatternPixel(7, 9, 1));
}

TEST(Screen, CopyIntoBitmapAtOffsetAndOffScreenPartsAreBlack) {
  SolidWindow w(QColor(10, 200, 30));
  fixtures::ShowAt(&w, QRect(0, 0, 200, 200));
  // Reaches 20 pixels past the left and top edges of the screen.
  const TBitmap copy = fixtures::Copy(TRect::FromSize(-20, -20, 60, 60));
  ASSERT_EQ(copy.Width(), 60);
  // Copy pixel (5, 5) is screen (-15, -15), outside the root, and must be opaque black; (30, 30)
  // is screen (10, 10), inside the window.
  EXPECT_EQ(copy.Pixel(5, 5), 0xff000000u);
  EXPECT_EQ(copy.Pixel(30, 30), qRgb(10, 200, 30));

  TBitmap dest(100, 100);
  dest.Image().fill(0xff123456u);
  // Screen pixels 10 to 19 land on 90 to 99 in each direction and the rest is dropped: (95, 95)
  // shows screen (15, 15), while (89, 89) keeps the fill.
  EXPECT_TRUE(platform::CopyScreenInto(TRect::FromSize(10, 10, 50, 50), dest, {90, 90}));  // clipped to 10x10
  EXPECT_EQ(dest.Pixel(89, 89), 0xff123456u);
  EXPECT_EQ(dest.Pixel(95, 95), qRgb(10, 200, 30));
  EXPECT_EQ(dest.Width(), 100);
}

TEST(Screen, PointerRoundTrip) {
  // The X server confines the pointer to the screen, so these points must lie on it; others would
  // read back clamped.
  for (TPoint p : {TPoint{0, 0}, TPoint{321, 222}, TPoint{1000, 700}}) {
    platform::SetCursorPos(p);
    EXPECT_EQ(platform::CursorPos(), p);
  }
}

TEST(Screen, CursorImageHasAPictureAndAHotSpotInside) {
  platform::SetCursorPos({400, 400});
  const platform::CursorImage c = platform::CurrentCursor();
  ASSERT_TRUE(c.Valid());
  EXPECT_GE(c.HotSpot.X, 0);
  EXPECT_LT(c.HotSpot.X, c.Image.width());
  EXPECT_LT(c.HotSpot.Y, c.Image.height());
  // One fully opaque pixel is enough; a picture that came back entirely transparent would fail
  // here.
  bool opaque = false;
  for (int y = 0; y < c.Image.height(); ++y)
    for (int x = 0; x < c.Image.width(); ++x) opaque |= qAlpha(c.Image.pixel(x, y)) == 255;
  EXPECT_TRUE(opaque);
}

TEST(Screen, PaletteIsEmptyOnTrueColor) { EXPECT_TRUE(platform::SystemPalette().isEmpty()); }

class TwoMonitors : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT leaves the test body early, so the changed layout can't leak
  // into later tests.
  void TearDown() override { testx::ResetMonitors(); }
};

TEST_F(TwoMonitors, MonitorsNearestAndConversions) {
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"B", QRect(1920, 0, 1280, 1024)}});
  const auto m = platform::Monitors();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], TRect::FromSize(0, 0, 1920, 1080));
  EXPECT_EQ(m[1], TRect::FromSize(1920, 0, 1280, 1024));
  // B is 56 rows shorter than A, so the bounding rectangle has a strip below B that belongs to no
  // monitor.
  EXPECT_EQ(platform::VirtualScreen(), TRect::FromSize(0, 0, 3200, 1080));
  struct Case {
    TPoint p;
    int monitor;
  };
  // Right edges are exclusive: x 1919 is still A and 1920 is already B. Points on no monitor go to
  // the nearest one: (3100, 1050) lies in the strip under B, whose bottom is 1024, and (-50, 500)
  // is left of A.
  for (Case c : {Case{{5, 5}, 0}, Case{{1919, 1079}, 0}, Case{{1920, 0}, 1}, Case{{3100, 1050}, 1},
                 Case{{2500, 1150}, 1}, Case{{-50, 500}, 0}, Case{{5000, 10}, 1}})
    EXPECT_EQ(platform::MonitorFromPoint(c.p), c.monitor) << c.p.X << "," << c.p.Y;
}

TEST_F(TwoMonitors, LeftOfThePrimaryHasNegativeCoordinates) {
  // The star makes B the primary, so the origin moves to B's corner and A ends up at negative x.
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"*B", QRect(1920, 0, 1280, 1024)}});
  const auto m = platform::Monitors();
  ASSERT_EQ(m.size(), 2u);
  const int primary = platform::PrimaryMonitorIndex();
  EXPECT_EQ(m[size_t(primary)], TRect::FromSize(0, 0, 1280, 1024));
  // With exactly two monitors, 1 - primary is the other one, so the test doesn't depend on their
  // order.
  EXPECT_EQ(m[size_t(1 - primary)], TRect::FromSize(-1920, 0, 1920, 1080));
  EXPECT_EQ(platform::VirtualScreen(), TRect::FromSize(-1920, 0, 3200, 1080));
  // The offset is B's root x: -1800 + 1920 = 120, and back, 2000 - 1920 = 80. Y stays the same
  // because both monitors start at 0.
  EXPECT_EQ(platform::ToQtGlobal(TPoint{-1800, 10}), QPoint(120, 10));
  EXPECT_EQ(platform::FromQtGlobal(QPoint(2000, 30)), (TPoint{80, 30}));
  EXPECT_EQ(platform::ToQtGlobal(TRect::FromSize(-1920, 0, 1920, 1080)), QRect(0, 0, 1920, 1080));
  platform::SetCursorPos({-1800, 10});
  EXPECT_EQ(platform::CursorPos(), (TPoint{-1800, 10}));
  EXPECT_EQ(platform::MonitorFromPoint(platform::CursorPos()), 1 - primary);

  SolidWindow w(QColor(250, 0, 250));
  fixtures::ShowAt(&w, QRect(-1800, 100, 150, 100));  // screen coordinates
  EXPECT_EQ(platform::ClientRect(w.winId()), TRect::FromSize(-1800, 100, 150, 100));
  const TBitmap copy = fixtures::Copy(TRect::FromSize(-1800, 100, 150, 100));
  // GrabRoot takes root coordinates, so the window at screen x -1800 is read from 120.
  EXPECT_TRUE(copy.Image() == testx::GrabRoot(QRect(120, 100, 150, 100)));
  EXPECT_EQ(copy.Pixel(0, 0), qRgb(250, 0, 250));
}

TEST(Windows, FrameChildAndTitleBar) {
  PatternWindow top(2);
  top.setWindowTitle(QStringLiteral("Fixture ação"));
  SolidWindow button(QColor(0, 0, 255), &top);
  button.setGeometry(20, 30, 80, 24);
  // Asking for winId() makes Qt create an X window for the child; otherwise it would be painted
  // inside its parent's and have no handle to find.
  const platform::WindowHandle buttonId = button.winId();  // a native child window
  fixtures::ShowAt(&top, QRect(300, 300, 240, 160));
  const platform::WindowHandle id = top.winId();

  EXPECT_EQ(platform::ForegroundWindow(), id);
  EXPECT_EQ(platform::ClientRect(id), TRect::FromSize(300, 300, 240, 160));
  const TRect frame = platform::WindowRect(id);
  // The frame holds the client area and has a title bar above it.
  EXPECT_LT(frame.Top, 300);
  // Border widths depend on the window manager and may be zero, so only the top edge must lie
  // strictly outside the client area, which ends at 540 and 460.
  EXPECT_LE(frame.Left, 300);
  EXPECT_GE(frame.Right, 540);
  EXPECT_GE(frame.Bottom, 460);
  // The child has no frame, so both rectangles agree: 300 + 20 and 300 + 30.
  EXPECT_EQ(platform::WindowRect(buttonId), TRect::FromSize(320, 330, 80, 24));
  EXPECT_EQ(platform::ClientRect(buttonId), TRect::FromSize(320, 330, 80, 24));

  EXPECT_EQ(platform::WindowFromPoint({330, 340}), buttonId);
  EXPECT_EQ(platform::WindowFromPoint({310, 310}), id);
  // This point is above the client area, on the window manager's frame, yet the answer must be the
  // client window.
  EXPECT_EQ(platform::WindowFromPoint({400, frame.Top + 3}), id);  // title bar
  // Skipping the top window skips its child too, which leaves no window at this point.
  EXPECT_EQ(platform::WindowFromPoint({330, 340}, id), 0u) << "looked through";
  EXPECT_EQ(platform::TopLevelWindow(buttonId), id);
  EXPECT_EQ(platform::TopLevelWindow(platform::FrameWindow(id)), id);
  EXPECT_EQ(platform::WindowText(id), QStringLiteral("Fixture ação"));
  EXPECT_FALSE(platform::ClassName(id).isEmpty());
}

TEST(Windows, VanishedWindowIsHarmless) {
  platform::WindowHandle id;
  {
    SolidWindow w(Qt::red);
    fixtures::ShowAt(&w, QRect(50, 50, 100, 100));
    id = w.winId();
    EXPECT_TRUE(platform::IsWindow(id));
  }
  platform::SyncWithQt();
  // The server may drop the window later than the widget's destructor runs, so the checks below
  // wait until the handle is really dead.
  ASSERT_TRUE(fixtures::WaitFor([&] { return !platform::IsWindow(id); }));
  // A stale handle, zero and an arbitrary number must all give empty results.
  for (platform::WindowHandle h : {id, platform::WindowHandle(0), platform::WindowHandle(0x7ffffff0)}) {
    EXPECT_FALSE(platform::IsWindow(h));
    EXPECT_TRUE(platform::WindowRect(h).IsEmpty());
    EXPECT_TRUE(platform::ClientRect(h).IsEmpty());
    EXPECT_TRUE(platform::WindowText(h).isEmpty());
    EXPECT_TRUE(platform::ClassName(h).isEmpty());
    EXPECT_EQ(platform::TopLevelWindow(h), 0u);
    EXPECT_EQ(platform::FrameWindow(h), 0u);
  }
}

TEST(Windows, HideForRealTakesTheFrameOffTheScreen) {
  // Over the bare desktop, which the X server repaints itself, so whatever
  // shows after the wait is exactly what was there before the window.
  const TRect area = TRect::FromSize(1500, 500, 500, 400);
  const QImage before = fixtures::Reference(area);
  for (int round = 0; round < 5; ++round) {
    SolidWindow w(QColor(255, 255, 0));
    fixtures::ShowAt(&w, QRect(1600, 600, 200, 150));
    // A frame distinct from the window shows that the window manager added one; without it the
    // test would not cover removing the frame.
    const platform::WindowHandle frame = platform::FrameWindow(w.winId());
    ASSERT_NE(frame, w.winId());
    // Proves the window really changed the area, so that equality after the hide means something.
    ASSERT_FALSE(fixtures::Reference(area) == before);
    EXPECT_TRUE(platform::HideForReal(w.winId(), [&] { w.hide(); }));
    // Read right after the call with no further wait, so HideForReal itself has to return only
    // once the old pixels are back.
    EXPECT_TRUE(fixtures::Reference(area) == before) << "round " << round;
  }
}

TEST(Windows, HideForRealLetsOurUncoveredWindowsRepaint) {
  // Qt's windows have no background: a native child uncovered by the hide
  // shows the hidden window's pixels until it has handled its Expose.
  PatternWindow under(4);
  // The parent owns the child and deletes it.
  auto* child = new SolidWindow(QColor(30, 60, 220), &under);
  child->setGeometry(20, 30, 120, 40);
  child->winId();
  fixtures::ShowAt(&under, QRect(400, 400, 300, 200));
  const TRect childRect = platform::WindowRect(child->winId());
  // QImage equality also compares formats, so this must have the format of the reference image.
  QImage solid(childRect.Width(), childRect.Height(), QImage::Format_RGB32);
  solid.fill(qRgb(30, 60, 220));
  ASSERT_TRUE(fixtures::Reference(childRect) == solid);
  for (int round = 0; round < 5; ++round) {
    SolidWindow cover(Qt::magenta);
    // Covers x 380 to 579 and y 380 to 529, which hides the whole child at (420, 430), 120 by 40.
    fixtures::ShowAt(&cover, QRect(380, 380, 200, 150));
    ASSERT_FALSE(fixtures::Reference(childRect) == solid);
    EXPECT_TRUE(platform::HideForReal(cover.winId(), [&] { cover.hide(); }));
    // The test handles no events between the hide and this read, so the child's repaint must have
    // happened inside HideForReal.
    EXPECT_TRUE(fixtures::Reference(childRect) == solid) << "round " << round;
  }
}
