// The pointer: where it is and moving it.
#include "platform/Screen.h"
#include "platform/x11/Backend.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>

#include "platform/x11/Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {
using namespace x11;

TPoint x11::CursorPos() {
  Display* dpy = Dpy();
  if (!dpy) return {};
  ::Window rootReturn = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(dpy, Root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
  const TPoint o = Origin();
  return {rx - o.X, ry - o.Y};
}

void SetCursorPos(TPoint p) {
  Display* dpy = Dpy();
  if (!dpy) return;
  const TPoint o = Origin();
  XWarpPointer(dpy, 0, Root(), 0, 0, 0, 0, p.X + o.X, p.Y + o.Y);
  XSync(dpy, False);
}

}  // namespace platform
