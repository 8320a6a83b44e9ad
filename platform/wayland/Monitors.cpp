// Monitors and the pointer as a native Wayland client sees them: the
// compositor's outputs as Qt reports them. Each output keeps its place in
// the compositor's layout (Qt's global coordinates) and spans its size in
// physical pixels (the output's current mode), as the portal's picture lays
// them out.
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "platform/Screen.h"
#include "platform/wayland/Backend.h"
#include "platform/wlroots/ScreenCopy.h"

namespace platform::wayland {
namespace {

constexpr int kOutputsTimeoutMs = 2000;

// The outputs' sizes in pixels as the compositor tells them, asked again
// only when Qt's screens change. At a fractional scale (KWin's 1.5) Qt 6.4
// knows only the whole scale above it and would make the monitor too large.
const std::vector<wlroots::TOutputPixels>& OutputPixels() {
  static QString asked;
  static std::vector<wlroots::TOutputPixels> pixels;
  QString screens;
  for (const QScreen* s : QGuiApplication::screens())
    screens += QStringLiteral("%1 %2,%3 %4x%5 %6;")
                   .arg(s->name())
                   .arg(s->geometry().x())
                   .arg(s->geometry().y())
                   .arg(s->geometry().width())
                   .arg(s->geometry().height())
                   .arg(s->devicePixelRatio());
  if (screens != asked) {
    asked = screens;
    // A compositor that does not tell leaves Qt's sizes.
    if (!wlroots::OutputPixels(kOutputsTimeoutMs, &pixels, nullptr)) pixels.clear();
  }
  return pixels;
}

// A screen's size in pixels: the compositor's output of its name (the only
// one when outputs have no names), else Qt's size times its scale.
QSize PhysicalSize(const QScreen* s, const std::vector<wlroots::TOutputPixels>& outputs) {
  for (const wlroots::TOutputPixels& o : outputs)
    if (o.Name == s->name() || (outputs.size() == 1 && o.Name.isEmpty())) return o.Size;
  return s->geometry().size() * s->devicePixelRatio();
}

// Outputs in Qt's global coordinates, sized in physical pixels.
std::vector<TRect> LayoutRects() {
  std::vector<TRect> out;
  if (!qGuiApp) return out;
  const std::vector<wlroots::TOutputPixels>& outputs = OutputPixels();
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const QSize physical = PhysicalSize(s, outputs);
    out.push_back(TRect::FromSize(g.x(), g.y(), physical.width(), physical.height()));
  }
  return out;
}

}  // namespace

bool ConnectDisplay(QString* error) {
  // Qt ends the program when it cannot connect: look for the socket first.
  const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
  const QString socket = name.startsWith(QLatin1Char('/'))
                             ? name
                             : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + name;
  if (!name.isEmpty() && QFileInfo(socket).exists()) return true;
  if (error)
    *error = name.isEmpty()
                 ? QStringLiteral("não há ecrã Wayland (a variável WAYLAND_DISPLAY não está definida)")
                 : QStringLiteral("não foi possível ligar ao ecrã Wayland %1").arg(name);
  return false;
}

int PrimaryMonitorIndex() {
  if (!qGuiApp) return 0;
  const int i = int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
  return i < 0 ? 0 : i;
}

TPoint Origin() {
  const std::vector<TRect> rects = LayoutRects();
  if (rects.empty()) return {};
  const TRect& primary = rects[size_t(PrimaryMonitorIndex())];
  return {primary.Left, primary.Top};
}

std::vector<TRect> Monitors() {
  std::vector<TRect> out = LayoutRects();
  const TPoint o = Origin();
  for (TRect& r : out) r = {r.Left - o.X, r.Top - o.Y, r.Right - o.X, r.Bottom - o.Y};
  // Without outputs (no application yet) one empty monitor, never none.
  if (out.empty()) out.push_back({});
  return out;
}

// Wayland tells a program where the pointer is only while it is over one of
// its own windows; elsewhere this is where it was last seen.
TPoint CursorPos() { return qGuiApp ? FromQtGlobal(QCursor::pos()) : TPoint{}; }

}  // namespace platform::wayland
