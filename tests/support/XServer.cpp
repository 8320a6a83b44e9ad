/*
 * Reads the root window, sends client messages and reshapes RandR monitors for tests. The helpers
 * that use Xlib open and close a connection of their own, apart from Qt's, while monitor changes
 * go through xrandr in a shell. A layout change deletes the existing monitors, applies the new
 * state, then pumps events until Qt's screens match, so it needs a running QApplication.
 */
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <algorithm>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testx {

// Returns a null image when the display cannot be opened or XGetImage yields nothing. The area
// must lie within the root window, or the X server answers with a BadMatch error.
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

void SendMark(unsigned long w) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "LUMEDA_TEST_MARK", False);
  e.xclient.format = 32;
  XSendEvent(dpy, w, False, NoEventMask, &e);
  // Waits until the server has processed the event, before the connection closes.
  XSync(dpy, False);
  XCloseDisplay(dpy);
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

// The body runs before the time is checked, so even Pump(0) handles events once; the short sleep
// keeps the loop from spinning.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  } while (t.elapsed() < ms);
}

namespace {
// Qt's screens are exactly these (root coordinates), primary among them
// unless it is empty.
bool QtHasScreens(const std::vector<QRect>& geometries, const QRect& primary) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() != qsizetype(geometries.size())) return false;
  for (const QRect& g : geometries)
    if (std::none_of(screens.begin(), screens.end(), [&](QScreen* s) { return s->geometry() == g; }))
      return false;
  return primary.isEmpty() || QGuiApplication::primaryScreen()->geometry() == primary;
}

void WaitForScreens(const std::vector<QRect>& geometries, const QRect& primary = {}) {
  QElapsedTimer t;
  t.start();
  while (!QtHasScreens(geometries, primary)) {
    if (t.elapsed() > 5000) {
      // Non-fatal: the test goes on and is reported as failed.
      ADD_FAILURE() << "Qt did not see the new monitors within 5 s";
      return;
    }
    Pump(10);
  }
}

QRect RootArea() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a);
  XCloseDisplay(dpy);
  return QRect(0, 0, a.width, a.height);
}

void DeleteAllMonitors() {
  const QStringList lines = ShellOutput("xrandr --listmonitors").split('\n', Qt::SkipEmptyParts);
  // The first line is xrandr's heading, not a monitor. In the sample below, the text after the
  // colon up to the next space is "+*screen", which becomes "screen" without its flags.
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
  std::vector<QRect> geometries;
  QRect primary;
  for (const Monitor& m : monitors) {
    // 254 / 960 is 25.4 mm per inch over 96 dpi, in whole numbers: 800 pixels give 211 mm. The
    // quotes keep the shell from expanding a leading '*' in the name.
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
    geometries.push_back(g);
    if (m.name.startsWith('*')) primary = g;
  }
  WaitForScreens(geometries, primary);
}

void ResetMonitors() {
  DeleteAllMonitors();
  Shell("xrandr --auto");
  // The root's size is read only after xrandr has run, so the wait compares against the size then
  // in force.
  WaitForScreens({RootArea()});
}

}  // namespace testx
