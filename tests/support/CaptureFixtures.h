#pragma once
// Test windows of known pixels for the screen and capture tests: a top-level
// window filled with a position-dependent pattern, optionally holding a
// native child window ("button") of one colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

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

// The screen shows w's client area (the part on the monitors) as w draws it.
inline bool ShownAsDrawn(QWidget* w) {
  const TRect client = platform::ClientRect(w->winId());
  const TRect shown = client.Intersected(platform::VirtualScreen());
  if (shown.IsEmpty()) return true;
  const QRect local(shown.Left - client.Left, shown.Top - client.Top, shown.Width(), shown.Height());
  return Reference(shown) == w->grab(local).toImage().convertToFormat(QImage::Format_RGB32);
}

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
  EXPECT_TRUE(WaitFor([&] { return ShownAsDrawn(w); }))
      << qPrintable(w->objectName()) << ": the screen did not show the window's picture within 5 s";
  platform::SyncWithQt();
}

// Real input from outside the process, as a user's.
inline void ClickAt(TPoint p, int button = 1) {
  const QPoint root = platform::ToQtGlobal(p);
  testx::Shell(QString("xdotool mousemove --sync %1 %2 click %3").arg(root.x()).arg(root.y()).arg(button));
}
// The window system's close command (WM_DELETE_WINDOW), once the window
// manager has framed the window: it finds no other.
inline void CloseCommand(QWidget* w) {
  EXPECT_TRUE(WaitFor([w] { return platform::FrameWindow(w->winId()) != w->winId(); }))
      << "the window manager never framed " << qPrintable(w->objectName());
  testx::Shell(QString("wmctrl -i -c 0x%1").arg(w->winId(), 0, 16));
}

}  // namespace fixtures
