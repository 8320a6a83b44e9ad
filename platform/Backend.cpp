// The switch between the two backends, asked on every call: before the
// application object exists the answer can still change.
#include "platform/Backend.h"

#include <QCoreApplication>

#include "platform/Screen.h"
#include "platform/Session.h"

namespace platform {
namespace {
const TBackend* waylandBackend = nullptr;
}  // namespace

void RegisterWaylandBackend(const TBackend* backend) { waylandBackend = backend; }

const TBackend* ActiveWaylandBackend() {
  return waylandBackend && WindowSystem() == TWindowSystem::Wayland ? waylandBackend : nullptr;
}

QString ScreenAreaTooLargeText(int width, int height) {
  return QCoreApplication::translate("Screen", "A área a capturar é demasiado grande (%1 × %2 píxeis).")
      .arg(width)
      .arg(height);
}

QString NoMemoryText(int width, int height) {
  return QCoreApplication::translate("Screen", "Não há memória para uma imagem de %1 × %2 píxeis.")
      .arg(width)
      .arg(height);
}

bool ConnectDisplay(QString* error) {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->ConnectDisplay(error) : x11::ConnectDisplay(error);
}
std::vector<TRect> Monitors() {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->Monitors() : x11::Monitors();
}
int PrimaryMonitorIndex() {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->PrimaryMonitorIndex() : x11::PrimaryMonitorIndex();
}
TPoint BackendOrigin() {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->Origin() : x11::Origin();
}
TPoint CursorPos() {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->CursorPos() : x11::CursorPos();
}

}  // namespace platform
