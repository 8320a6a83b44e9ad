// The switch between the two backends, asked on every call: before the
// application object exists the answer can still change.
#include "platform/Backend.h"

#include <QCoreApplication>

#include "platform/Screen.h"
#include "platform/Session.h"

namespace platform {
namespace {
bool OnWayland() { return WindowSystem() == TWindowSystem::Wayland; }
}  // namespace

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
  return OnWayland() ? wayland::ConnectDisplay(error) : x11::ConnectDisplay(error);
}
std::vector<TRect> Monitors() { return OnWayland() ? wayland::Monitors() : x11::Monitors(); }
int PrimaryMonitorIndex() {
  return OnWayland() ? wayland::PrimaryMonitorIndex() : x11::PrimaryMonitorIndex();
}
TPoint BackendOrigin() { return OnWayland() ? wayland::Origin() : x11::Origin(); }
TPoint CursorPos() { return OnWayland() ? wayland::CursorPos() : x11::CursorPos(); }
bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  return OnWayland() ? wayland::CopyScreen(screenRect, out, error) : x11::CopyScreen(screenRect, out, error);
}
bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  return OnWayland() ? wayland::CopyScreenInto(screenRect, dest, at, error)
                     : x11::CopyScreenInto(screenRect, dest, at, error);
}

}  // namespace platform
