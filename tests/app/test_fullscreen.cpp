// The full-screen viewer: it covers the screen, shows the picture at its own
// size in the middle on the window colour, and closes on a click or on a key
// that types a character.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/fullscrn.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

namespace {

// A picture whose every pixel differs from its neighbours' colour pattern, so
// a shifted or scaled copy cannot match.
QImage TestPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255));
  return image;
}

// Shows `picture` modally; once the viewer is on screen runs `whileShown`
// (which should close it). Returns false when the viewer did not close.
bool RunViewer(TFullScreen& viewer, const QImage& picture, std::function<void()> whileShown) {
  bool closed = false;
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitForWindowExposed(&viewer)) ADD_FAILURE() << "viewer never shown";
    fixtures::WaitFor([&] { return viewer.isActiveWindow(); });
    whileShown();
  });
  QTimer::singleShot(20000, &viewer, [&viewer] {
    if (viewer.isVisible()) viewer.done(99);
  });
  viewer.ShowPicture(picture);
  closed = viewer.result() != 99;
  return closed && !viewer.isVisible();
}

QRect ScreenRect() { return QGuiApplication::primaryScreen()->geometry(); }

TEST(FullScreen, DesignSettings) {
  TFullScreen viewer;
  EXPECT_EQ(viewer.objectName(), "FullScreen");
  EXPECT_EQ(viewer.windowTitle(), "FullScreen");
  EXPECT_TRUE(viewer.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(viewer.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(viewer.ScrollBox1->objectName(), "ScrollBox1");
  EXPECT_EQ(viewer.ScrollBox1->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(viewer.Image1->objectName(), "Image1");
  EXPECT_EQ(viewer.Image1->alignment(), Qt::AlignCenter);
  EXPECT_FALSE(viewer.isVisible());
}

// Where `picture` lies inside `grab`, looked for at `around` and one pixel to
// the right or below (an odd leftover splits either way); (-1, -1) if nowhere.
QPoint FindPicture(const QImage& grab, const QImage& picture, QPoint around) {
  for (int dy : {0, 1})
    for (int dx : {0, 1}) {
      const QPoint at = around + QPoint(dx, dy);
      if (grab.copy(QRect(at, picture.size())) == picture) return at;
    }
  return {-1, -1};
}

// Covers the screen; the picture sits at its own size in the middle, and the
// rest is the window colour. Checked on the screen's real pixels.
TEST(FullScreen, ShowsPictureCentredAtItsOwnSize) {
  TFullScreen viewer;
  const QImage picture = TestPicture(301, 157);
  const QRect screen = ScreenRect();
  const QColor background = viewer.palette().color(QPalette::Base);
  // The grab spans the picture plus a margin of 4 on each side.
  const QPoint origin(screen.x() + (screen.width() - picture.width()) / 2 - 4,
                      screen.y() + (screen.height() - picture.height()) / 2 - 4);
  const QSize grabSize = picture.size() + QSize(9, 9);
  QImage grab;
  QPoint found;
  QRect geometry;
  QList<QRgb> corners;
  ASSERT_TRUE(RunViewer(viewer, picture, [&] {
    geometry = viewer.geometry();
    // Until the window manager has stacked it and it has painted.
    fixtures::WaitFor([&] {
      grab = testx::GrabRoot(QRect(origin, grabSize));
      found = FindPicture(grab, picture, {4, 4});
      return found.x() >= 0;
    });
    for (QPoint corner : {screen.topLeft(), screen.bottomRight()})
      corners << testx::GrabRoot(QRect(corner, QSize(1, 1))).pixel(0, 0);
    QTest::mouseClick(viewer.Image1, Qt::LeftButton, {}, QPoint(3, 3));
  }));
  EXPECT_EQ(geometry, screen);
  ASSERT_GE(found.x(), 0) << "picture not shown 1:1 in the middle";
  // Background all around the picture.
  for (int y = 0; y < grab.height(); ++y) {
    for (int x = 0; x < grab.width(); ++x) {
      if (!QRect(found, picture.size()).contains(x, y)) {
        ASSERT_EQ(QColor(grab.pixel(x, y)), background) << x << "," << y;
      }
    }
  }
  // The whole screen is covered: its corners show the background too.
  ASSERT_EQ(corners.size(), 2);
  for (QRgb c : corners) EXPECT_EQ(QColor(c), background);
}

TEST(FullScreen, ClickAnywhereCloses) {
  const QImage picture = TestPicture(40, 30);
  struct Case {
    const char* where;
    std::function<QWidget*(TFullScreen&)> target;
    QPoint pos;
  } cases[] = {
      {"on the picture", [](TFullScreen& v) { return static_cast<QWidget*>(v.Image1); }, {}},
      {"beside the picture", [](TFullScreen& v) { return static_cast<QWidget*>(v.Image1); }, {5, 5}},
      {"on the window", [](TFullScreen& v) { return static_cast<QWidget*>(&v); }, {1, 1}},
  };
  for (const Case& c : cases) {
    TFullScreen viewer;
    EXPECT_TRUE(RunViewer(viewer, picture, [&] {
      QWidget* w = c.target(viewer);
      const QPoint at = c.pos.isNull() ? w->rect().center() : c.pos;
      QTest::mouseClick(w, Qt::LeftButton, {}, at);
    })) << c.where;
  }
}

// The release of the double click that opened the viewer arrives without a
// press of its own: it must not close the viewer.
TEST(FullScreen, ReleaseWithoutPressKeepsItOpen) {
  TFullScreen viewer;
  bool stillOpen = false;
  EXPECT_TRUE(RunViewer(viewer, TestPicture(20, 20), [&] {
    QTest::mouseRelease(viewer.Image1, Qt::LeftButton, {}, viewer.Image1->rect().center());
    stillOpen = viewer.isVisible();
    QTest::mouseClick(viewer.Image1, Qt::LeftButton);
  }));
  EXPECT_TRUE(stillOpen);
}

TEST(FullScreen, CharacterKeysClose) {
  struct Case {
    Qt::Key key;
    char ascii;
  } cases[] = {{Qt::Key_A, 'a'},    {Qt::Key_5, '5'},    {Qt::Key_Space, ' '},
               {Qt::Key_Escape, 0}, {Qt::Key_Return, 0}, {Qt::Key_Enter, 0}};
  for (const Case& c : cases) {
    TFullScreen viewer;
    EXPECT_TRUE(RunViewer(viewer, TestPicture(30, 30), [&] {
      if (c.ascii)
        QTest::keyClick(&viewer, c.ascii);
      else
        QTest::keyClick(&viewer, c.key);
    })) << c.key;
  }
}

TEST(FullScreen, KeysWithoutCharacterKeepItOpen) {
  TFullScreen viewer;
  QList<Qt::Key> survived;
  EXPECT_TRUE(RunViewer(viewer, TestPicture(30, 30), [&] {
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_F1, Qt::Key_Shift, Qt::Key_Control, Qt::Key_PageDown}) {
      QTest::keyClick(&viewer, key);
      if (viewer.isVisible()) survived << key;
    }
    QTest::keyClick(&viewer, 'x');
  }));
  EXPECT_EQ(survived.size(), 5);
}

// A picture larger than the screen: the viewer still covers just the screen,
// and the picture keeps its size (scrolled rather than squeezed).
TEST(FullScreen, LargePictureIsNotScaled) {
  TFullScreen viewer;
  const QRect screen = ScreenRect();
  const QImage picture = TestPicture(screen.width() + 300, screen.height() + 200);
  QRect geometry;
  QSize shown;
  EXPECT_TRUE(RunViewer(viewer, picture, [&] {
    geometry = viewer.geometry();
    shown = viewer.Image1->size();
    QTest::keyClick(&viewer, 'q');
  }));
  EXPECT_EQ(geometry, screen);
  EXPECT_EQ(shown, picture.size());
  EXPECT_EQ(viewer.Image1->pixmap().size(), picture.size());
}

// Viewers come and go one per showing; showing again works with a new picture.
TEST(FullScreen, ShownAgainWithAnotherPicture) {
  TFullScreen viewer;
  for (int size : {10, 50}) {
    QSize onScreen;
    EXPECT_TRUE(RunViewer(viewer, TestPicture(size, size), [&] {
      onScreen = viewer.Image1->pixmap().size();
      QTest::keyClick(&viewer, 'z');
    }));
    EXPECT_EQ(onScreen, QSize(size, size));
  }
}

}  // namespace
