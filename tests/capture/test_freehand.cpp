// The freehand capture: overlay, inverted outline, size readout and
// CapturePolygon, driven with real input (XTest) on the test X server;
// captured pixels are compared with independent grabs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QToolTip>
#include <cmath>
#include <memory>
#include <vector>

#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureFreehand.h"
#include "platform/Screen.h"
#include "support/SelectionFixtures.h"
#include "support/XInput.h"
#include "support/XServer.h"

using fixtures::WaitFor;
using selectiontest::RunOverlay;

namespace {

// Alpha is zero here because every comparison masks its pixel with 0xffffff first.
constexpr QRgb kWhite = 0xffffffu;

// Winding number of the closed polygon around the point (px, py).
int Winding(const std::vector<QPoint>& poly, double px, double py) {
  // Counts signed crossings of the horizontal line through py that lie on one side of the point.
  // For the square (150,120), (350,120), (350,260), (150,260) and the point (200.5, 200.5), the
  // edge at x = 350 gives cross = 20930 and adds one, while the edge at x = 150 gives 7070, which
  // fails the negative test, so the result is 1.
  int wn = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    // The modulo joins the last vertex to the first, so callers need not repeat the first vertex.
    const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
    const double cross = (b.x() - a.x()) * (py - a.y()) - (px - a.x()) * (b.y() - a.y());
    // One end is compared with <= and the other with >, so a vertex exactly at height py is not
    // counted for both of its edges, and horizontal edges never count.
    if (a.y() <= py && b.y() > py && cross > 0) ++wn;
    if (a.y() > py && b.y() <= py && cross < 0) --wn;
  }
  return wn;
}

// Distance from the point to the polygon's nearest edge.
double EdgeDistance(const std::vector<QPoint>& poly, double px, double py) {
  // Larger than any screen distance; an empty polygon returns it unchanged.
  double best = 1e9;
  for (size_t i = 0; i < poly.size(); ++i) {
    const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // t is the point's projection along the edge, 0 at a and 1 at b. Two equal vertices give a
    // zero length, where t = 0 avoids the division and measures to the vertex itself.
    double t = len2 > 0 ? ((px - a.x()) * d.x() + (py - a.y()) * d.y()) / len2 : 0;
    // Without the clamp the distance would be to the endless line through a and b, and pixels far
    // beyond an edge's end would count as near it.
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(px - (a.x() + t * d.x()), py - (a.y() + t * d.y())));
  }
  return best;
}

// Checks a freehand result against the screen grabbed before (root
// coordinates, from `origin`): every pixel is the screen's or white; pixels
// clearly inside the outline (any non-zero winding) are the screen's, pixels
// clearly outside are white. Returns how many pixels were clearly inside.
int ExpectPolygonCut(const TBitmap& result, const QImage& before, QPoint origin,
                     const std::vector<QPoint>& poly) {
  int inside = 0;
  for (int y = 0; y < result.Height(); ++y)
    for (int x = 0; x < result.Width(); ++x) {
      // The mask drops the alpha byte, so only colour decides.
      const QRgb got = result.Pixel(x, y) & 0xffffffu;
      const QRgb screen = before.pixel(origin.x() + x, origin.y() + y) & 0xffffffu;
      // Tests the pixel's centre, in root coordinates like the polygon.
      const double cx = origin.x() + x + 0.5, cy = origin.y() + y + 0.5;
      // Within two pixels of an edge either colour passes, so the check does not depend on how the
      // fill rounds its border.
      if (EdgeDistance(poly, cx, cy) < 2) {
        if (got != screen && got != kWhite) {
          ADD_FAILURE() << "neither the picture nor white at " << x << "," << y;
          return inside;
        }
      } else if (Winding(poly, cx, cy) != 0) {
        // Callers compare this count with a minimum, so a result that is white throughout, or an
        // outline enclosing nothing, cannot pass unnoticed.
        ++inside;
        if (got != screen) {
          ADD_FAILURE() << "inside pixel not from the picture at " << x << "," << y;
          return inside;
        }
      } else if (got != kWhite) {
        ADD_FAILURE() << "outside pixel not white at " << x << "," << y;
        return inside;
      }
    }
  return inside;
}

class Freehand : public selectiontest::OverlayTest {
 protected:
  // The script acts on the open overlay; the return value is CapturePolygon's own, where null
  // means cancelled and an empty bitmap does not.
  std::unique_ptr<TBitmap> Run(const std::function<void(TCaptureFreehandForm*)>& script) {
    return RunOverlay<TCaptureFreehandForm>([&] { return sc.CapturePolygon(); }, script);
  }
};

}  // namespace

TEST(CaptureFreehandForm, CoversThePrimaryWithItsOwnPointer) {
  TCaptureFreehandForm form;
  EXPECT_EQ(form.objectName(), "CaptureFreehandForm");
  EXPECT_EQ(form.M, platform::PrimaryMonitorIndex());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.fBmp.Width(), platform::Monitors()[size_t(form.M)].Width());
  const QCursor cursor = form.cursor();
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(6, 0));
  const QImage picture = cursor.pixmap().toImage();
  ASSERT_EQ(picture.size(), QSize(32, 32));
  // A black arrow with a white outline, its tip at the hot spot.
  EXPECT_EQ(picture.pixel(8, 8) & 0xffffffu, 0u);
  EXPECT_EQ(picture.pixel(5, 5) & 0xffffffu, 0xffffffu);
  EXPECT_EQ(qAlpha(picture.pixel(6, 0)), 255);
  EXPECT_EQ(qAlpha(picture.pixel(30, 30)), 0);
  EXPECT_FALSE(form.fDragging);
  EXPECT_TRUE(form.Points.empty());
  // Minimum above maximum: no point has widened the extent yet.
  EXPECT_EQ(form.fXMin, 1000000);
  EXPECT_EQ(form.fXMax, 0);
  EXPECT_TRUE(form.fCapBMP.Empty());
}

TEST_F(Freehand, SelfCrossingOutlinesCaptureEveryEnclosedPartAndNeverTheOutline) {
  struct Case {
    const char* what;
    std::vector<QPoint> vertices;  // root coordinates
    QPoint inner;                  // clearly inside; a winding of 2 for the star
  };
  const std::vector<Case> cases = {
      {"bow tie", {{100, 100}, {300, 200}, {300, 100}, {100, 200}}, {130, 150}},
      {"star", {{400, 100}, {460, 290}, {300, 170}, {500, 170}, {340, 290}}, {400, 200}},
  };
  for (const Case& c : cases) {
    // Grabbed before the overlay opens, since the inverted outline would otherwise be part of the
    // reference.
    const QImage before = testx::GrabRoot(QRect(0, 0, 600, 400));
    int minX = 1 << 30, minY = 1 << 30, maxX = 0, maxY = 0;
    for (const QPoint& v : c.vertices) {
      minX = std::min(minX, v.x());
      minY = std::min(minY, v.y());
      maxX = std::max(maxX, v.x());
      maxY = std::max(maxY, v.y());
    }
    // Stays -1 if the script never reaches the measurement, which then fails the check for more
    // than zero.
    qint64 segmentPainted = -1;
    auto result = Run([&](TCaptureFreehandForm* f) {
      const QPoint first = c.vertices.front();
      // One pixel off the first vertex, so the press position differs from every vertex of the
      // outline.
      xin::MoveTo(first.x() + 1, first.y() + 1);
      xin::Button(1, true);
      EXPECT_TRUE(f->Points.empty()) << "the press is no point of the outline";
      for (const QPoint& v : c.vertices) xin::MoveTo(v.x(), v.y());
      xin::MoveTo(first.x(), first.y());
      // A move repaints the new segment's bounding box, not the monitor.
      const qint64 painted = f->PaintedPixels();
      // Straight up by 30, which makes the new segment's bounding box one pixel wide.
      xin::MoveTo(first.x(), first.y() - 30);
      segmentPainted = f->PaintedPixels() - painted;
      // The outline shows inverted on the screen, also where it crosses
      // itself an even number of times it is back to normal.
      const QImage shown = testx::GrabRoot(QRect(0, 0, 600, 400));
      // The middle of that last segment, above the rest of the shape, so no other edge inverts it
      // again.
      const QPoint onEdge(first.x(), first.y() - 15);
      EXPECT_EQ(shown.pixel(onEdge) & 0xffffffu, ~before.pixel(onEdge) & 0xffffffu);
      // The two diagonals cross at (200, 150). Comparing through std::string compares the text,
      // not the pointers.
      if (c.what == std::string("bow tie")) {
        EXPECT_EQ(shown.pixel(200, 150), before.pixel(200, 150)) << "crossed twice: restored";
      }
      // The last point counts only for the size.
      xin::MoveTo(c.inner.x(), c.inner.y());
      // The three extra points are the return to the first vertex, the move up and the inner
      // point; the press adds none.
      EXPECT_EQ(f->Points.size(), c.vertices.size() + 3);
      xin::Button(1, false);
    });
    ASSERT_TRUE(result) << c.what;
    EXPECT_GT(segmentPainted, 0);
    EXPECT_LE(segmentPainted, 30) << "the 1 x 30 segment only";
    // Also the move up from the first vertex belongs to the outline.
    std::vector<QPoint> polygon = c.vertices;
    polygon.push_back(c.vertices.front());
    polygon.push_back(c.vertices.front() - QPoint(0, 30));
    // The move up also widens the box: for the bow tie minY goes from 100 to 70, so the result is
    // 200 x 130.
    minY = std::min(minY, c.vertices.front().y() - 30);
    ASSERT_EQ(result->Width(), maxX - minX) << c.what;
    ASSERT_EQ(result->Height(), maxY - minY) << c.what;
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_GT(ExpectPolygonCut(*result, before, QPoint(minX, minY), polygon), 1000) << c.what;
    // The star's centre is wound twice, so an even-odd fill would leave it white.
    const QPoint in = c.inner - QPoint(minX, minY);
    EXPECT_EQ(result->Pixel(in.x(), in.y()) & 0xffffffu, before.pixel(c.inner) & 0xffffffu)
        << c.what << ": the innermost part is captured";
  }
  EXPECT_EQ(afterCalls, 2);
}

TEST_F(Freehand, AStrokeBegunWithTheRightButtonFollowsThePointerUntilTheLeftRelease) {
  const std::vector<QPoint> vertices = {{150, 120}, {350, 120}, {350, 260}, {150, 260}};
  const QImage before = testx::GrabRoot(QRect(0, 0, 600, 400));
  bool openAfterRightRelease = false;
  auto result = Run([&](TCaptureFreehandForm* f) {
    xin::MoveTo(151, 121);
    xin::Button(3, true);
    xin::Button(3, false);
    openAfterRightRelease = f->isVisible() && f->fDragging;
    for (const QPoint& v : vertices) xin::MoveTo(v.x(), v.y());  // no button held
    xin::MoveTo(vertices[0].x(), vertices[0].y());
    xin::MoveTo(200, 200);
    // Four vertices, the return to the first and the last point make six.
    EXPECT_EQ(f->Points.size(), vertices.size() + 2);
    xin::Button(1, true);
    EXPECT_TRUE(f->isVisible()) << "a left press continues the stroke";
    xin::Button(1, false);
  });
  EXPECT_TRUE(openAfterRightRelease);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->Width(), 200);
  ASSERT_EQ(result->Height(), 140);
  // The box has 28000 pixels; without the two-pixel border 196 x 136 = 26656 are clearly inside.
  EXPECT_GT(ExpectPolygonCut(*result, before, QPoint(150, 120), vertices), 20000);
}

TEST_F(Freehand, StrokesTooShortToEncloseAnythingGiveAWhiteBox) {
  const QImage before = testx::GrabRoot(QRect(0, 0, 600, 400));
  auto result = Run([&](TCaptureFreehandForm*) {
    xin::MoveTo(100, 100);
    xin::Button(1, true);
    xin::MoveTo(180, 100);
    xin::MoveTo(180, 160);
    xin::MoveTo(100, 160);  // the last point: two vertices remain
    xin::Button(1, false);
  });
  ASSERT_TRUE(result);
  // The width comes from the last point alone: the two vertices both lie at x = 180, and only
  // (100, 160) stretches the box to 80.
  ASSERT_EQ(result->Width(), 80);
  ASSERT_EQ(result->Height(), 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(result->Pixel(x, y) & 0xffffffu, kWhite) << x << "," << y;
  (void)before;
}

TEST_F(Freehand, AClickWithoutMovementGivesAnEmptyPictureAndRunsTheAfterSteps) {
  auto result = Run([&](TCaptureFreehandForm*) {
    xin::MoveTo(250, 250);
    xin::Button(1, true);
    xin::Button(1, false);
  });
  ASSERT_TRUE(result) << "OK, not cancelled";
  EXPECT_TRUE(result->Empty());
  EXPECT_EQ(afterCalls, 1);
  EXPECT_EQ(sc.CaptureCount, 1);
}

TEST_F(Freehand, TheReadoutShowsHeightFirst) {
  // Must be set before the overlay opens for the script to see the readout.
  sc.SetShowHint(true);
  auto result = Run([&](TCaptureFreehandForm*) {
    xin::MoveTo(120, 130);
    xin::Button(1, true);
    EXPECT_EQ(QToolTip::text(), "120 x 130 pixels") << "the press position";
    xin::MoveTo(100, 100);
    xin::MoveTo(300, 100);
    xin::MoveTo(300, 150);
    EXPECT_TRUE(QToolTip::isVisible());
    // The extent runs from (100, 100) to (300, 150), 200 wide and 50 high; the press readout above
    // gives x first instead.
    EXPECT_EQ(QToolTip::text(), "50 x 200 pixels");
    xin::Button(1, false);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Width(), 200);
  EXPECT_EQ(result->Height(), 50);
  QToolTip::hideText();
}

TEST_F(Freehand, TheCloseCommandCancelsAndF8ClosesTheInfoWindow) {
  sc.SetShowInfoDialog(true);
  bool closed = false;
  auto result = Run([&](TCaptureFreehandForm* f) {
    // A failing ASSERT in here leaves only the script, not the test.
    ASSERT_NE(frmPosition, nullptr);
    EXPECT_EQ(frmPosition->Label1->text(),
              "Position the mouse to select a polygon area to capture then release the left mouse button.");
    // Keys go to the focused window, so without this wait they could miss the overlay.
    ASSERT_TRUE(WaitFor([f] { return QGuiApplication::focusWindow() == f->windowHandle(); }));
    xin::Key("Escape");
    xin::Key("F8");
    EXPECT_EQ(frmPosition, nullptr);
    // Neither Escape nor F8 ends the capture.
    EXPECT_TRUE(f->isVisible());
    xin::MoveTo(100, 100);
    xin::Button(1, true);
    xin::MoveTo(200, 200);
    // Asks the window manager to close the window in the middle of a stroke, with the button still
    // down.
    testx::Shell(QString("wmctrl -i -c 0x%1").arg(f->winId(), 0, 16));
    closed = WaitFor([f] { return !f->isVisible(); });
    // Releases the button on the X server, where it would otherwise stay pressed for later tests.
    xin::Button(1, false);
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(afterCalls, 0);
  EXPECT_EQ(sc.CaptureCount, 0);
  EXPECT_EQ(CaptureFreehand::CaptureFreehandForm, nullptr);
  EXPECT_FALSE(QApplication::overrideCursor());
}
