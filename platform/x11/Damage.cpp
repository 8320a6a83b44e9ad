// X Damage on the root window reports every drawing on the screen as raw
// rectangles; those that meet the watched rectangle count. The connection is
// our own: the shared one drains its events elsewhere.
#include "platform/Damage.h"

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include "platform/x11/Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {

struct ScreenDamage::Impl {
  x11::DisplayPtr connection;  // closing it destroys the damage object
  Display* dpy = nullptr;
  Damage damage = 0;
  int eventBase = 0;
  TRect root;
};

ScreenDamage::ScreenDamage(const TRect& watched) : d_(std::make_unique<Impl>()) {
  d_->root = x11::ToRoot(watched);
  d_->connection.reset(XOpenDisplay(nullptr));
  d_->dpy = d_->connection.get();
  if (!d_->dpy) return;
  int errorBase = 0;
  if (!XDamageQueryExtension(d_->dpy, &d_->eventBase, &errorBase)) return;
  d_->damage = XDamageCreate(d_->dpy, DefaultRootWindow(d_->dpy), XDamageReportRawRectangles);
  XSync(d_->dpy, False);
}

ScreenDamage::~ScreenDamage() = default;

bool ScreenDamage::Available() const { return d_->damage != 0; }

bool ScreenDamage::Painted() {
  if (!d_->damage) return false;
  bool painted = false;
  XEvent event;
  while (XCheckTypedEvent(d_->dpy, d_->eventBase + XDamageNotify, &event)) {
    const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(event);
    const TRect area = TRect::FromSize(n.area.x, n.area.y, n.area.width, n.area.height);
    if (!area.Intersected(d_->root).IsEmpty()) painted = true;
  }
  return painted;
}

}  // namespace platform
