#pragma once
// Test windows of known pixels for the screen and capture tests: a top-level
// window filled with a position-dependent pattern, optionally holding a
// native child window ("button") of one colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/Wait.h"
#include "support/XServer.h"

namespace fixtures {

// Pattern pixel at window-local (x, y); seed tells windows apart.
inline QRgb PatternPixel(int x, int y, int seed) {
  return qRgb((x * 7 + seed * 50) & 0xff, (y * 5 + seed * 90) & 0xff, ((x ^ y) + seed * 30) & 0xff);
}

class PatternWindow : public QWidget {
 public:
  explicit PatternWindow(int seed, QWidget* parent = nullptr) : QWidget(parent), seed_(seed) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage img(size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, PatternPixel(x, y, seed_));
    QPainter(this).drawImage(0, 0, img);
  }

 private:
  int seed_;
};

class SolidWindow : public QWidget {
 public:
  SolidWindow(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

// Shows a top-level window at a screen position (its client area's top-left)
// and waits until it is on the screen, painted and active.
inline void ShowAt(QWidget* w, QRect clientGeometry) {
  w->setGeometry(platform::ToQtGlobal(TRect::FromSize(clientGeometry.x(), clientGeometry.y(),
                                                      clientGeometry.width(), clientGeometry.height())));
  w->show();
  w->raise();
  w->activateWindow();
  WaitFor([&] { return platform::WaitUntilViewable(w->winId(), 0); });
  WaitFor([&] { return platform::FrameWindow(w->winId()) != w->winId(); }, 2000);
  WaitFor([&] { return platform::ForegroundWindow() == w->winId(); }, 2000);
  testx::Pump(250);
  platform::SyncWithQt();
}

// platform::CopyScreen that must succeed.
inline TBitmap Copy(const TRect& r) {
  TBitmap out;
  QString error;
  EXPECT_TRUE(platform::CopyScreen(r, &out, &error)) << error.toStdString();
  return out;
}

// Reference pixels of a screen rectangle (screen coordinates).
inline QImage Reference(const TRect& r) {
  const QPoint root = platform::ToQtGlobal(TPoint{r.Left, r.Top});
  return testx::GrabRoot(QRect(root.x(), root.y(), r.Width(), r.Height()));
}

// Runs action(overlay) once a modal window is up and on the screen; for
// driving an overlay whose exec() blocks the test. Gives up after 10 s.
inline void WhenModalShown(std::function<void(QWidget*)> action, int startedMs = 0) {
  QTimer::singleShot(50, [action, startedMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && platform::WaitUntilViewable(modal->winId(), 0)) {
      testx::Pump(200);
      action(modal);
    } else if (startedMs < 10000) {
      WhenModalShown(action, startedMs + 50);
    }
  });
}

// Real input from outside the process, as a user's.
inline void ClickAt(TPoint p, int button = 1) {
  const QPoint root = platform::ToQtGlobal(p);
  testx::Shell(QString("xdotool mousemove --sync %1 %2 click %3").arg(root.x()).arg(root.y()).arg(button));
}
// The window system's close command (WM_DELETE_WINDOW).
inline void CloseCommand(QWidget* w) { testx::Shell(QString("wmctrl -i -c 0x%1").arg(w->winId(), 0, 16)); }

}  // namespace fixtures
