// Under XWayland the root window has no pixels of its own: XGetImage of it
// fails with BadMatch, while XShmGetImage and XRender "succeed" with black.
// So a real 1 × 1 XGetImage decides, before any copy is trusted.
#include "platform/x11/SessionCheck.h"

#include "platform/Session.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/x11/X11Connection.h"

namespace platform::x11 {
namespace {

bool MonitorsNamedXWayland(Display* dpy) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase)) return false;
  int n = 0;
  XPtr<XRRMonitorInfo> monitors(XRRGetMonitors(dpy, Root(), True, &n));
  bool xwayland = false;
  for (int i = 0; i < n && monitors; ++i) {
    XPtr<char> name(XGetAtomName(dpy, monitors.get()[i].name));
    if (name && QByteArray(name.get()).startsWith("XWAYLAND")) xwayland = true;
  }
  return xwayland;
}

bool RootReadRefused(Display* dpy) {
  ErrorTrap trap;
  XImagePtr image(XGetImage(dpy, Root(), 0, 0, 1, 1, AllPlanes, ZPixmap));
  return trap.Failed() || !image;
}

TXScreenEvidence Gather(Display* dpy) {
  TXScreenEvidence e;
  e.WaylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  e.SessionTypeWayland = qgetenv("XDG_SESSION_TYPE") == "wayland";
  e.XWaylandMonitors = MonitorsNamedXWayland(dpy);
  e.RootReadRefused = RootReadRefused(dpy);
  return e;
}

}  // namespace

bool ScreenShowsPixels(QString* error) {
  Display* dpy = Dpy();
  if (!dpy) return true;  // the caller reports the missing connection
  static const TXScreenEvidence evidence = Gather(dpy);
  return XScreenShowsPixels(evidence, error);
}

}  // namespace platform::x11
