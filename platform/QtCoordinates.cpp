// Screen coordinates <-> Qt's global coordinates. Qt places each screen's
// logical geometry at its physical top-left corner and scales its size by
// the device-pixel ratio.
#include <QGuiApplication>
#include <QScreen>

#include "platform/Backend.h"
#include "platform/Screen.h"

namespace platform {
namespace {

QScreen* ScreenAtRoot(QPoint root) {
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    if (QRect(g.topLeft(), g.size() * s->devicePixelRatio()).contains(root)) return s;
  }
  return QGuiApplication::primaryScreen();
}

QScreen* ScreenAtLogical(QPoint p) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry().contains(p)) return s;
  return QGuiApplication::primaryScreen();
}

}  // namespace

QPoint ToQtGlobal(TPoint p) {
  const TPoint o = BackendOrigin();
  const QPoint root(p.X + o.X, p.Y + o.Y);
  QScreen* s = ScreenAtRoot(root);
  if (!s || s->devicePixelRatio() == 1.0) return root;
  const QPoint tl = s->geometry().topLeft();
  const qreal r = s->devicePixelRatio();
  return tl + QPoint(qRound((root.x() - tl.x()) / r), qRound((root.y() - tl.y()) / r));
}

QRect ToQtGlobal(const TRect& r) {
  const QPoint tl = ToQtGlobal(TPoint{r.Left, r.Top});
  const QPoint br = ToQtGlobal(TPoint{r.Right, r.Bottom});
  return QRect(tl, QSize(br.x() - tl.x(), br.y() - tl.y()));
}

TPoint FromQtGlobal(QPoint p) {
  const TPoint o = BackendOrigin();
  QScreen* s = ScreenAtLogical(p);
  QPoint root = p;
  if (s && s->devicePixelRatio() != 1.0) {
    const QPoint tl = s->geometry().topLeft();
    const qreal r = s->devicePixelRatio();
    root = tl + QPoint(qRound((p.x() - tl.x()) * r), qRound((p.y() - tl.y()) * r));
  }
  return {root.x() - o.X, root.y() - o.Y};
}

TRect FromQtGlobal(const QRect& r) {
  const TPoint tl = FromQtGlobal(r.topLeft());
  const TPoint br = FromQtGlobal(QPoint(r.x() + r.width(), r.y() + r.height()));
  return {tl.X, tl.Y, br.X, br.Y};
}

}  // namespace platform
