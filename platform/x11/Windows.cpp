// X11 windows: EWMH foreground window, frames, window under a point, names,
// and waiting for a window to be mapped or unmapped.
#include "platform/Windows.h"

#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include "platform/Screen.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "platform/x11/Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {
using namespace x11;

namespace {
// A window manager puts its frame, and sometimes a few decoration windows,
// between the root and the client window.
constexpr int kMaxClientDepth = 6;
// Deeper than any real window tree; stops a loop on a tree that changes under us.
constexpr int kMaxTreeDepth = 64;
// How often the waits look at a window's map state again.
constexpr unsigned long kPollIntervalUs = 500;

Atom atom(const char* name) { return XInternAtom(Dpy(), name, False); }

// Longest property read (in 32-bit units): far more than any name or list we ask for.
constexpr long kMaxPropertyLongs = 1 << 20;

// Reads a property as raw items; empty when absent or on error.
std::vector<unsigned char> Property(::Window w, Atom prop, Atom type, int& format, unsigned long& count) {
  std::vector<unsigned char> out;
  Atom actualType = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  count = 0;
  format = 0;
  ErrorTrap trap;
  const int status = XGetWindowProperty(Dpy(), w, prop, 0, kMaxPropertyLongs, False, type, &actualType,
                                        &format, &count, &after, &raw);
  XPtr<unsigned char> data(raw);
  if (status != Success || !data) {
    count = 0;
    return out;
  }
  const size_t itemSize = format == 32 ? sizeof(long) : size_t(format / 8);
  out.assign(data.get(), data.get() + count * itemSize);
  if (actualType == 0) count = 0;
  return out;
}

bool HasWmState(::Window w) {
  int format;
  unsigned long count;
  Property(w, atom("WM_STATE"), AnyPropertyType, format, count);
  return count > 0;
}

struct Tree {
  ::Window parent = 0;
  std::vector<::Window> children;  // bottom to top
  bool ok = false;
};

Tree Query(::Window w) {
  Tree t;
  ::Window rootReturn = 0, parent = 0, *raw = nullptr;
  unsigned n = 0;
  ErrorTrap trap;
  const Status status = XQueryTree(Dpy(), w, &rootReturn, &parent, &raw, &n);
  XPtr<::Window> children(raw);
  if (status) {
    t.ok = true;
    t.parent = parent;
    t.children.assign(children.get(), children.get() + n);
  }
  if (trap.Failed()) t.ok = false;
  return t;
}

bool Attributes(::Window w, XWindowAttributes& a) {
  ErrorTrap trap;
  const bool ok = XGetWindowAttributes(Dpy(), w, &a) != 0;
  return ok && !trap.Failed();
}

bool Viewable(::Window w) {
  XWindowAttributes a;
  return Attributes(w, a) && a.map_state == IsViewable;
}

// Inside rectangle (without border) in root coordinates.
bool InsideRoot(::Window w, TRect& inside, int* border = nullptr) {
  XWindowAttributes a;
  if (!Attributes(w, a)) return false;
  int rx = 0, ry = 0;
  ::Window child;
  ErrorTrap trap;
  if (!XTranslateCoordinates(Dpy(), w, Root(), 0, 0, &rx, &ry, &child) || trap.Failed()) return false;
  inside = TRect::FromSize(rx, ry, a.width, a.height);
  if (border) *border = a.border_width;
  return true;
}

bool OuterRoot(::Window w, TRect& outer) {
  int b = 0;
  if (!InsideRoot(w, outer, &b)) return false;
  outer = {outer.Left - b, outer.Top - b, outer.Right + b, outer.Bottom + b};
  return true;
}

TRect toScreen(const TRect& root) { return FromRoot(root); }

// The managed client inside w (w itself when it carries WM_STATE), or 0.
::Window findClient(::Window w, int depth = 0) {
  if (HasWmState(w)) return w;
  if (depth > kMaxClientDepth) return 0;
  const Tree t = Query(w);
  for (auto it = t.children.rbegin(); it != t.children.rend(); ++it)
    if (::Window c = findClient(*it, depth + 1)) return c;
  return 0;
}

// Topmost viewable, drawable child of w containing the root point p.
::Window childAt(::Window w, int px, int py) {
  const Tree t = Query(w);
  for (auto it = t.children.rbegin(); it != t.children.rend(); ++it) {
    XWindowAttributes a;
    if (!Attributes(*it, a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
    TRect r;
    if (OuterRoot(*it, r) && r.Contains({px, py})) return *it;
  }
  return 0;
}

::Window deepest(::Window w, int px, int py) {
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    ::Window c = childAt(w, px, py);
    if (!c) break;
    w = c;
  }
  return w;
}

}  // namespace

bool IsWindow(WindowHandle w) {
  if (!w || !Dpy()) return false;
  XWindowAttributes a;
  return Attributes(::Window(w), a);
}

WindowHandle FrameWindow(WindowHandle w) {
  if (!IsWindow(w)) return 0;
  ::Window cur = ::Window(w);
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    const Tree t = Query(cur);
    if (!t.ok) return 0;
    if (t.parent == Root() || t.parent == 0) return cur;
    cur = t.parent;
  }
  return cur;
}

WindowHandle TopLevelWindow(WindowHandle w) {
  if (!IsWindow(w)) return 0;
  ::Window cur = ::Window(w);
  for (int depth = 0; depth < kMaxTreeDepth && cur && cur != Root(); ++depth) {
    if (HasWmState(cur)) return cur;
    const Tree t = Query(cur);
    if (!t.ok) return 0;
    if (t.parent == Root()) {
      // A window manager frame (or an unmanaged window): its client, if any.
      ::Window client = findClient(cur);
      return client ? client : cur;
    }
    cur = t.parent;
  }
  return 0;
}

WindowHandle ForegroundWindow() {
  Display* dpy = Dpy();
  if (!dpy) return 0;
  int format;
  unsigned long count;
  auto data = Property(Root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, format, count);
  if (count >= 1 && format == 32) {
    const ::Window active = ::Window(*reinterpret_cast<const long*>(data.data()));
    // Window managers may leave the mark on a window that was hidden since.
    if (active && Viewable(active)) return active;
  }
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus == 0 || focus == PointerRoot || focus == Root()) return 0;
  const WindowHandle top = TopLevelWindow(focus);
  return top && Viewable(::Window(top)) ? top : 0;
}

TRect WindowRect(WindowHandle w) {
  if (!IsWindow(w)) return {};
  TRect r;
  if (HasWmState(::Window(w))) {
    const WindowHandle frame = FrameWindow(w);
    if (frame && frame != w) {
      if (OuterRoot(::Window(frame), r)) return toScreen(r);
      return {};
    }
    // Not reparented: the window manager reports its frame widths instead.
    if (!OuterRoot(::Window(w), r)) return {};
    int format;
    unsigned long count;
    auto data = Property(::Window(w), atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, format, count);
    if (count == 4 && format == 32) {
      const long* e = reinterpret_cast<const long*>(data.data());
      r = {r.Left - int(e[0]), r.Top - int(e[2]), r.Right + int(e[1]), r.Bottom + int(e[3])};
    }
    return toScreen(r);
  }
  if (!OuterRoot(::Window(w), r)) return {};
  return toScreen(r);
}

TRect ClientRect(WindowHandle w) {
  TRect r;
  if (!IsWindow(w) || !InsideRoot(::Window(w), r)) return {};
  return toScreen(r);
}

TRect ScreenArea() { return Dpy() ? toScreen(CurrentRootRect()) : TRect(); }

WindowHandle WindowFromPoint(TPoint p, WindowHandle ignore) {
  if (!Dpy()) return 0;
  const TPoint o = Origin();
  const int px = p.X + o.X, py = p.Y + o.Y;
  const ::Window ignoreFrame = ignore ? ::Window(FrameWindow(ignore)) : 0;
  const Tree t = Query(Root());
  ::Window top = 0;
  for (auto it = t.children.rbegin(); it != t.children.rend(); ++it) {
    if (*it == ignoreFrame || *it == ::Window(ignore)) continue;
    XWindowAttributes a;
    if (!Attributes(*it, a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
    TRect r;
    if (OuterRoot(*it, r) && r.Contains({px, py})) {
      top = *it;
      break;
    }
  }
  if (!top) return 0;
  const ::Window client = findClient(top);
  if (!client) return deepest(top, px, py);
  TRect inside;
  if (InsideRoot(client, inside) && inside.Contains({px, py})) return deepest(client, px, py);
  // Title bar or border: the top-level window itself.
  return client;
}

QString WindowText(WindowHandle w) {
  if (!IsWindow(w)) return {};
  int format;
  unsigned long count;
  auto data = Property(::Window(w), atom("_NET_WM_NAME"), atom("UTF8_STRING"), format, count);
  if (count > 0 && format == 8)
    return QString::fromUtf8(reinterpret_cast<const char*>(data.data()), int(count));
  XTextProperty text{};
  QString out;
  ErrorTrap trap;
  if (XGetWMName(Dpy(), ::Window(w), &text) && text.value) {
    const XPtr<unsigned char> value(text.value);
    char** list = nullptr;
    int n = 0;
    const bool converted = XmbTextPropertyToTextList(Dpy(), &text, &list, &n) >= Success;
    const XStringListPtr owned(list);
    if (converted && n > 0 && list) out = QString::fromLocal8Bit(list[0]);
  }
  return out;
}

QString ClassName(WindowHandle w) {
  if (!IsWindow(w)) return {};
  XClassHint hint{};
  QString out;
  ErrorTrap trap;
  if (XGetClassHint(Dpy(), ::Window(w), &hint)) {
    const XPtr<char> name(hint.res_name), windowClass(hint.res_class);
    if (windowClass) out = QString::fromLocal8Bit(windowClass.get());
  }
  return out;
}

namespace {
// Reads w's map state until it is viewable (or not, as `viewable` asks) or
// timeoutMs passes; a window that is gone counts as `vanished`.
bool WaitForMapState(WindowHandle w, bool viewable, int timeoutMs, bool vanished) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    XWindowAttributes a;
    if (!Attributes(::Window(w), a)) return vanished;
    if ((a.map_state == IsViewable) == viewable) return true;
    if (t.elapsed() > timeoutMs) return false;
    QThread::usleep(kPollIntervalUs);
  }
}
}  // namespace

bool WaitUntilUnmapped(WindowHandle w, int timeoutMs) {
  return !Dpy() || !w || WaitForMapState(w, false, timeoutMs, /*vanished=*/true);
}

bool WaitUntilViewable(WindowHandle w, int timeoutMs) {
  return Dpy() && w && WaitForMapState(w, true, timeoutMs, /*vanished=*/false);
}

}  // namespace platform
