// RandR monitors, read once and again whenever the screen's layout changes.
#include <algorithm>
#include <climits>

#include "platform/Screen.h"
#include "platform/x11/Backend.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/extensions/Xrandr.h>
#include "platform/x11/Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {
namespace x11 {
namespace {

struct MonitorInfo {
  std::vector<TRect> rootRects;  // X root coordinates
  int primary = 0;
  TRect root;  // the root window when they were read
};

TRect QueryRootRect() {
  Display* dpy = Dpy();
  if (!dpy) return {};
  ::Window rootReturn = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy, Root(), &rootReturn, &x, &y, &w, &h, &border, &depth)) return {};
  return TRect::FromSize(0, 0, int(w), int(h));
}

bool HasMonitorRequests(Display* dpy) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 5));
}

MonitorInfo QueryMonitors(const TRect& root) {
  MonitorInfo info;
  info.root = root;
  Display* dpy = Dpy();
  if (dpy && HasMonitorRequests(dpy)) {
    int n = 0;
    XPtr<XRRMonitorInfo> monitors(XRRGetMonitors(dpy, Root(), True, &n));
    for (int i = 0; i < n; ++i) {
      const XRRMonitorInfo& m = monitors.get()[i];
      if (m.width <= 0 || m.height <= 0) continue;
      if (m.primary && info.primary == 0) info.primary = int(info.rootRects.size());
      info.rootRects.push_back(TRect::FromSize(m.x, m.y, m.width, m.height));
    }
  }
  // Without monitor information the whole screen is one monitor.
  if (info.rootRects.empty()) {
    info.rootRects.push_back(root);
    info.primary = 0;
  }
  return info;
}

// Our connection listens to the root window's configuration and RandR
// changes; any event that arrived, or a root of another size, means the
// layout changed: read it again.
bool LayoutChanged(Display* dpy) {
  static bool watching = false;
  if (!watching) {
    watching = true;
    XSelectInput(dpy, Root(), StructureNotifyMask);
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase))
      XRRSelectInput(dpy, Root(),
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return true;
  }
  bool changed = false;
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    changed = true;
  }
  return changed;
}

MonitorInfo& Cache() {
  static MonitorInfo cache;
  return cache;
}

// The monitors as last read; read again once a layout event has arrived.
const MonitorInfo& CachedMonitors() {
  MonitorInfo& cache = Cache();
  Display* dpy = Dpy();
  if (!dpy || LayoutChanged(dpy) || cache.rootRects.empty()) cache = QueryMonitors(QueryRootRect());
  return cache;
}

}  // namespace

TPoint Origin() {
  const MonitorInfo& info = CachedMonitors();
  const TRect& primary = info.rootRects[size_t(info.primary)];
  return {primary.Left, primary.Top};
}

TRect CurrentRootRect() {
  // The reply also brings in every layout event the server sent before it.
  const TRect root = QueryRootRect();
  MonitorInfo& cache = Cache();
  Display* dpy = Dpy();
  if (!dpy || LayoutChanged(dpy) || root != cache.root || cache.rootRects.empty())
    cache = QueryMonitors(root);
  return root;
}

TRect ToRoot(const TRect& screen) {
  const TPoint o = Origin();
  return {screen.Left + o.X, screen.Top + o.Y, screen.Right + o.X, screen.Bottom + o.Y};
}

TRect FromRoot(const TRect& root) {
  const TPoint o = Origin();
  return {root.Left - o.X, root.Top - o.Y, root.Right - o.X, root.Bottom - o.Y};
}

std::vector<TRect> Monitors() {
  std::vector<TRect> out;
  for (const TRect& r : CachedMonitors().rootRects) out.push_back(FromRoot(r));
  return out;
}

int PrimaryMonitorIndex() { return CachedMonitors().primary; }

}  // namespace x11

TRect VirtualScreen() {
  const std::vector<TRect> monitors = Monitors();
  TRect r = monitors.front();
  for (const TRect& m : monitors) {
    r.Left = std::min(r.Left, m.Left);
    r.Top = std::min(r.Top, m.Top);
    r.Right = std::max(r.Right, m.Right);
    r.Bottom = std::max(r.Bottom, m.Bottom);
  }
  return r;
}

int MonitorFromPoint(TPoint p) {
  const std::vector<TRect> monitors = Monitors();
  int best = 0;
  long long bestDistance = LLONG_MAX;
  for (int i = 0; i < int(monitors.size()); ++i) {
    const TRect& m = monitors[size_t(i)];
    if (m.Contains(p)) return i;
    const long long dx = p.X < m.Left ? m.Left - p.X : (p.X >= m.Right ? p.X - (m.Right - 1) : 0);
    const long long dy = p.Y < m.Top ? m.Top - p.Y : (p.Y >= m.Bottom ? p.Y - (m.Bottom - 1) : 0);
    const long long d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace platform
