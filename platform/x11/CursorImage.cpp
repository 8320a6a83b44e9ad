// The pointer's current picture (XFixes).
#include <QImage>

#include "platform/Screen.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "platform/x11/X11Connection.h"

namespace platform {
using namespace x11;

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
    for (int x = 0; x < cursor->width; ++x)
      line[x] = QRgb(cursor->pixels[y * cursor->width + x] & 0xffffffffu);
  }
  out.Image = image;
  out.HotSpot = {cursor->xhot, cursor->yhot};
  return out;
}

}  // namespace platform
