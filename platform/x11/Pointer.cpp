// The pointer: where it is, moving it, and its current picture (XFixes).
#include "platform/Backend.h"
#include "platform/Screen.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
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

CursorImage CurrentCursor() {
  CursorImage out;
  Display* dpy = Dpy();
  int eventBase = 0, errorBase = 0;
  if (!dpy || !XFixesQueryExtension(dpy, &eventBase, &errorBase)) return out;
  XPtr<XFixesCursorImage> cursor(XFixesGetCursorImage(dpy));
  if (!cursor) return out;
  QImage image(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return out;
  // XFixes hands out 32-bit ARGB values in longs.
  for (int y = 0; y < cursor->height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < cursor->width; ++x) line[x] = QRgb(cursor->pixels[y * cursor->width + x] & 0xffffffffu);
  }
  out.Image = image;
  out.HotSpot = {cursor->xhot, cursor->yhot};
  return out;
}

}  // namespace platform
