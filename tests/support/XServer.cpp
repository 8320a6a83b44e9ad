#include "support/XServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <vector>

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
Display* TestDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

Atom InternAtom(const char* name) { return XInternAtom(TestDisplay(), name, False); }

bool HasWmState(::Window w) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(TestDisplay(), w, InternAtom("WM_STATE"), 0, 0, False, AnyPropertyType,
                                      &type, &format, &items, &after, &data) == Success &&
                   type != None;
  if (data) XFree(data);
  return has;
}

std::vector<::Window> Children(::Window w, ::Window* parent = nullptr) {
  ::Window root = 0, up = 0, *list = nullptr;
  unsigned n = 0;
  std::vector<::Window> out;
  if (XQueryTree(TestDisplay(), w, &root, &up, &list, &n)) out.assign(list, list + n);
  if (list) XFree(list);
  if (parent) *parent = up;
  return out;
}

// The client window (the one with WM_STATE) holding w: w or an ancestor,
// else one inside w's top-level (a window manager's frame), else that
// top-level itself (an override-redirect window).
::Window ClientOf(::Window w) {
  const ::Window root = DefaultRootWindow(TestDisplay());
  ::Window top = w;
  for (::Window at = w; at && at != root;) {
    if (HasWmState(at)) return at;
    top = at;
    Children(at, &at);
  }
  std::vector<::Window> level{top};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<::Window> next;
    for (::Window c : level) {
      if (HasWmState(c)) return c;
      for (::Window g : Children(c)) next.push_back(g);
    }
    level = std::move(next);
  }
  return top;
}

bool AnswersPings(::Window client) {
  Atom* protocols = nullptr;
  int n = 0;
  if (!XGetWMProtocols(TestDisplay(), client, &protocols, &n)) return false;
  const bool answers = std::find(protocols, protocols + n, InternAtom("_NET_WM_PING")) != protocols + n;
  XFree(protocols);
  return answers;
}

// Until Qt shows exactly the given screens (X root coordinates).
void WaitForScreens(QList<QRect> expected) {
  std::sort(expected.begin(), expected.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
  const auto shown = [&] {
    QList<QRect> now;
    for (const QScreen* screen : QGuiApplication::screens()) now << screen->geometry();
    std::sort(now.begin(), now.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
    return now == expected;
  };
  QElapsedTimer t;
  t.start();
  while (!shown() && t.elapsed() < 5000) Pump(10);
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
  QList<QRect> expected;
  for (const Monitor& m : monitors) expected << m.geometry;
  WaitForScreens(expected);
}

void ResetMonitors() {
  DeleteAllMonitors();
  Shell("xrandr --auto");
  Display* d = TestDisplay();
  WaitForScreens({QRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)))});
}

bool WaitUntilHandled(unsigned long window, int timeoutMs) {
  Display* d = TestDisplay();
  if (!d || !window) return true;
  const ::Window client = ClientOf(::Window(window));
  if (!AnswersPings(client)) return true;
  const ::Window root = DefaultRootWindow(d);
  // The answer goes to the root window, for whoever selects its structure.
  static const bool selected = XSelectInput(d, root, StructureNotifyMask);
  (void)selected;
  static long serial = 0;
  ++serial;
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = client;
  ping.xclient.message_type = InternAtom("WM_PROTOCOLS");
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = long(InternAtom("_NET_WM_PING"));
  ping.xclient.data.l[1] = serial;
  ping.xclient.data.l[2] = long(client);
  XSendEvent(d, client, False, NoEventMask, &ping);
  XFlush(d);
  QElapsedTimer t;
  t.start();
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == ping.xclient.message_type &&
          e.xclient.data.l[0] == ping.xclient.data.l[0] && e.xclient.data.l[1] == serial) {
        // Our own windows: what the handled events posted runs now.
        QApplication::processEvents();
        return true;
      }
    }
    if (t.elapsed() > timeoutMs) return false;
    Pump(0);  // our own windows answer from this event loop
  }
}

}  // namespace testx
