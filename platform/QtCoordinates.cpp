// Screen coordinates <-> Qt's global coordinates. Qt places each screen's
// logical geometry at its physical top-left corner; its size in physical
// pixels is the monitor's there. That is Qt's device-pixel ratio times the
// logical size, except at a fractional Wayland scale, which Qt 6.4 rounds up
// to the next whole one (KWin's 1.5: ratio 2, 1280 logical for 1920 pixels).
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/Backend.h"
#include "platform/Screen.h"

namespace platform {
namespace {

// A screen's place: logical (Qt global) and physical (root: Qt global at
// its top-left corner, screen coordinates plus the origin).
struct TPlace {
  const QScreen* Screen = nullptr;
  QRect Logical;
  QRect Root;
  qreal Scale() const { return Logical.width() > 0 ? qreal(Root.width()) / Logical.width() : 1.0; }
};

// Whether `pixels` is `logical` times one scale, at most Qt's ratio and above
// the whole scale below it: a fractional scale that Qt rounded up. A monitor
// whose new size Qt has not caught up with yet (a screen just resized) is not.
bool FractionOf(QSize pixels, QSize logical, qreal ratio) {
  if (logical.isEmpty()) return false;
  const qreal x = qreal(pixels.width()) / logical.width(), y = qreal(pixels.height()) / logical.height();
  const qreal slack = 2.0 / std::min(logical.width(), logical.height());  // a pixel's rounding either way
  return std::abs(x - y) <= slack && x > ratio - 1 && x >= 1 - slack && x <= ratio + slack;
}

TPlace PlaceOf(const QScreen* s, const std::vector<TRect>& monitors, TPoint origin) {
  const QRect g = s->geometry();
  const qreal ratio = s->devicePixelRatio();
  for (const TRect& m : monitors) {
    const QSize pixels(m.Width(), m.Height());
    if (m.Left + origin.X == g.x() && m.Top + origin.Y == g.y() && FractionOf(pixels, g.size(), ratio))
      return {s, g, QRect(g.topLeft(), pixels)};
  }
  return {s, g, QRect(g.topLeft(), g.size() * ratio)};
}

// The monitors whose sizes can differ from Qt's times its ratio: Wayland's
// outputs at a fractional scale. On X11 Qt's sizes are exact.
std::vector<TRect> ScaledMonitors() {
  return ActiveBackendKind() == TBackendKind::X11 ? std::vector<TRect>{} : Monitors();
}

template <typename Contains>
TPlace FindPlace(Contains contains) {
  const std::vector<TRect> monitors = ScaledMonitors();
  const TPoint origin = BackendOrigin();
  for (QScreen* s : QGuiApplication::screens()) {
    const TPlace place = PlaceOf(s, monitors, origin);
    if (contains(place)) return place;
  }
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? PlaceOf(primary, monitors, origin) : TPlace{};
}

}  // namespace

qreal PhysicalScale(const QScreen* screen) {
  if (!screen) return 1.0;
  return PlaceOf(screen, ScaledMonitors(), BackendOrigin()).Scale();
}

int ToPhysical(qreal logical, qreal scale) { return int(std::lround(logical * scale)); }

QPoint ToQtGlobal(TPoint p) {
  const TPoint o = BackendOrigin();
  const QPoint root(p.X + o.X, p.Y + o.Y);
  const TPlace place = FindPlace([&](const TPlace& at) { return at.Root.contains(root); });
  if (!place.Screen || place.Root.size() == place.Logical.size()) return root;
  const QPoint tl = place.Logical.topLeft();
  const qreal r = place.Scale();
  return tl + QPoint(qRound((root.x() - tl.x()) / r), qRound((root.y() - tl.y()) / r));
}

QRect ToQtGlobal(const TRect& r) {
  const QPoint tl = ToQtGlobal(TPoint{r.Left, r.Top});
  const QPoint br = ToQtGlobal(TPoint{r.Right, r.Bottom});
  return QRect(tl, QSize(br.x() - tl.x(), br.y() - tl.y()));
}

TPoint FromQtGlobal(QPoint p) {
  const TPoint o = BackendOrigin();
  const TPlace place = FindPlace([&](const TPlace& at) { return at.Logical.contains(p); });
  QPoint root = p;
  if (place.Screen && place.Root.size() != place.Logical.size()) {
    const QPoint tl = place.Logical.topLeft();
    const qreal r = place.Scale();
    root = tl + QPoint(ToPhysical(p.x() - tl.x(), r), ToPhysical(p.y() - tl.y(), r));
  }
  return {root.x() - o.X, root.y() - o.Y};
}

TRect FromQtGlobal(const QRect& r) {
  const TPoint tl = FromQtGlobal(r.topLeft());
  const TPoint br = FromQtGlobal(QPoint(r.x() + r.width(), r.y() + r.height()));
  return {tl.X, tl.Y, br.X, br.Y};
}

}  // namespace platform
