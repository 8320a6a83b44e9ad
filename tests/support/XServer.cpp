#include "support/XServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testx {

QImage GrabRoot(const QRect& area) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  XImage* xi = XGetImage(dpy, DefaultRootWindow(dpy), area.x(), area.y(), area.width(), area.height(),
                         AllPlanes, ZPixmap);
  QImage out;
  if (xi) {
    out = QImage(area.width(), area.height(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        out.setPixel(x, y, 0xff000000u | (XGetPixel(xi, x, y) & 0xffffffu));
    XDestroyImage(xi);
  }
  XCloseDisplay(dpy);
  return out;
}

int Shell(const QString& command) {
  QProcess p;
  p.start("sh", {"-c", command});
  p.waitForFinished(30000);
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString ShellOutput(const QString& command) {
  QProcess p;
  p.start("sh", {"-c", command});
  p.waitForFinished(30000);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  } while (t.elapsed() < ms);
}

namespace {
void WaitForScreens(int count) {
  QElapsedTimer t;
  t.start();
  while (QGuiApplication::screens().size() != count && t.elapsed() < 5000) Pump(20);
  Pump(50);
}

void DeleteAllMonitors() {
  const QStringList lines = ShellOutput("xrandr --listmonitors").split('\n', Qt::SkipEmptyParts);
  for (const QString& line : lines.mid(1)) {
    // " 0: +*screen 3200/847x1200/318+0+0  screen"
    QString name = line.section(':', 1).trimmed().section(' ', 0, 0);
    name.remove('+').remove('*');
    Shell(QString("xrandr --delmonitor %1").arg(name));
  }
}
}  // namespace

void SetMonitors(const std::vector<Monitor>& monitors) {
  DeleteAllMonitors();
  bool first = true;
  for (const Monitor& m : monitors) {
    const QRect& g = m.geometry;
    // Physical size at about 96 dpi; only the pixel geometry matters here.
    Shell(QString("xrandr --setmonitor '%1' %2/%3x%4/%5+%6+%7 %8")
              .arg(m.name)
              .arg(g.width())
              .arg(g.width() * 254 / 960)
              .arg(g.height())
              .arg(g.height() * 254 / 960)
              .arg(g.x())
              .arg(g.y())
              .arg(first ? "screen" : "none"));
    first = false;
  }
  WaitForScreens(int(monitors.size()));
}

void ResetMonitors() {
  DeleteAllMonitors();
  Shell("xrandr --auto");
  WaitForScreens(1);
}

}  // namespace testx
