// X11 input for driving other windows: XTest keys and wheel buttons, key
// events sent with XSendEvent, EWMH activation, exposures as redraw requests.
#include "platform/Input.h"

#include <QElapsedTimer>
#include <QThread>

#include "platform/Screen.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "platform/x11/Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {
using namespace x11;

namespace {
// Deeper than any real window tree; stops a walk down a tree that changes.
constexpr int kMaxTreeDepth = 64;

KeySym KeysymOf(unsigned vk) {
  switch (vk) {
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    default: break;
  }
  if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
  if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
  return NoSymbol;
}

KeyCode KeycodeOf(unsigned vk) {
  const KeySym sym = KeysymOf(vk);
  return sym == NoSymbol || !Dpy() ? 0 : XKeysymToKeycode(Dpy(), sym);
}

bool HasXTest() {
  static const bool has = [] {
    int event = 0, error = 0, major = 0, minor = 0;
    return Dpy() && XTestQueryExtension(Dpy(), &event, &error, &major, &minor);
  }();
  return has;
}

unsigned WheelButton(WheelDirection direction) {
  static constexpr unsigned kButtons[] = {4, 5, 6, 7};
  return kButtons[int(direction)];
}

// While it lives, the X server runs our connection's requests alone.
class ServerGrab {
 public:
  ServerGrab() { XGrabServer(Dpy()); }
  ~ServerGrab() {
    XUngrabServer(Dpy());
    XFlush(Dpy());
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;
};

// Whether the innermost window under the pointer lies inside `top`: the
// windows under it, from the root down, pass through `top`. One round trip
// a level, down to `top` (two under a window manager's frame).
bool PointerInside(::Window top) {
  ErrorTrap trap;
  ::Window w = Root();
  for (int depth = 0; depth < kMaxTreeDepth && w; ++depth) {
    if (w == top) return true;
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(Dpy(), w, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    w = child;
  }
  return false;
}

void Descendants(::Window w, void (*visit)(::Window), int depth = 0) {
  visit(w);
  if (depth > 32) return;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  ErrorTrap trap;
  if (!XQueryTree(Dpy(), w, &root, &parent, &children, &n)) return;
  const XPtr<::Window> owned(children);
  for (unsigned i = 0; i < n; ++i) Descendants(children[i], visit, depth + 1);
}
}  // namespace

void SimulateKey(unsigned vk, bool down) {
  const KeyCode code = KeycodeOf(vk);
  if (!code || !HasXTest()) return;
  XTestFakeKeyEvent(Dpy(), code, down ? True : False, CurrentTime);
  XFlush(Dpy());
}

void SendKey(WindowHandle w, unsigned vk, bool down) {
  const KeyCode code = KeycodeOf(vk);
  if (!code || !w) return;
  Display* dpy = Dpy();
  XEvent e{};
  e.xkey.type = down ? KeyPress : KeyRelease;
  e.xkey.display = dpy;
  e.xkey.window = ::Window(w);
  e.xkey.root = Root();
  e.xkey.subwindow = 0;
  e.xkey.time = CurrentTime;
  e.xkey.x = e.xkey.y = e.xkey.x_root = e.xkey.y_root = 1;
  e.xkey.state = 0;
  e.xkey.keycode = code;
  e.xkey.same_screen = True;
  ErrorTrap trap;
  XSendEvent(dpy, ::Window(w), True, down ? KeyPressMask : KeyReleaseMask, &e);
  XFlush(dpy);
}

void SimulateWheel(WheelDirection direction) {
  if (!HasXTest()) return;
  const unsigned button = WheelButton(direction);
  XTestFakeButtonEvent(Dpy(), button, True, CurrentTime);
  XTestFakeButtonEvent(Dpy(), button, False, CurrentTime);
  XFlush(Dpy());
}

bool SimulateWheelInside(WindowHandle top, WheelDirection direction) {
  if (!top || !HasXTest()) return false;
  const unsigned button = WheelButton(direction);
  // XTest's events are delivered while their request runs: inside the grab.
  const ServerGrab grab;
  if (!PointerInside(::Window(top))) return false;
  XTestFakeButtonEvent(Dpy(), button, True, CurrentTime);
  XTestFakeButtonEvent(Dpy(), button, False, CurrentTime);
  return true;
}

void FlushInput() {
  if (Dpy()) XSync(Dpy(), False);
}

bool ActivateWindow(WindowHandle w, int timeoutMs) {
  Display* dpy = Dpy();
  if (!dpy || !IsWindow(w)) return false;
  const WindowHandle top = TopLevelWindow(w);
  if (top) {
    // Source indication 2 (a pager): window managers obey it without focus-stealing checks.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = ::Window(top);
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
  }
  QElapsedTimer t;
  t.start();
  while (top && ForegroundWindow() != top && t.elapsed() < timeoutMs) QThread::msleep(2);
  if (w != top) {
    // A window inside the top-level one takes the focus directly.
    ErrorTrap trap;
    XSetInputFocus(dpy, ::Window(w), RevertToParent, CurrentTime);
    XSync(dpy, False);
  }
  return !top || ForegroundWindow() == top;
}

void RequestRedraw(WindowHandle w) {
  if (!IsWindow(w)) return;
  Descendants(::Window(w), [](::Window win) {
    XWindowAttributes a;
    ErrorTrap trap;
    if (XGetWindowAttributes(Dpy(), win, &a) && a.c_class == InputOutput && a.map_state == IsViewable)
      XClearArea(Dpy(), win, 0, 0, 0, 0, True);
  });
  XFlush(Dpy());
}

void PaintScreenBlack(const TRect& r) {
  Display* dpy = Dpy();
  if (!dpy || r.IsEmpty()) return;
  const TPoint o = Origin();
  XGCValues values{};
  values.foreground = BlackPixel(dpy, DefaultScreen(dpy));
  values.subwindow_mode = IncludeInferiors;
  const ScopedGC gc(XCreateGC(dpy, Root(), GCForeground | GCSubwindowMode, &values), GCFreer{dpy});
  XFillRectangle(dpy, Root(), gc.get(), r.Left + o.X, r.Top + o.Y, unsigned(r.Width()), unsigned(r.Height()));
  XSync(dpy, False);
}

}  // namespace platform
