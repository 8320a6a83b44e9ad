// The switch between the two backends, asked on every call: before the
// application object exists the answer can still change.
#include "platform/Backend.h"

#include <QCoreApplication>

#include "platform/Screen.h"
#include "platform/Session.h"

namespace platform {
namespace {
const TBackend kX11{&x11::ConnectDisplay, &x11::Monitors, &x11::PrimaryMonitorIndex, &x11::Origin,
                    &x11::CursorPos,      &x11::CopyScreen, &x11::CopyScreenInto};
const TBackend* waylandBackend = nullptr;

// Wayland's answers when the program carries them and runs as a native
// Wayland client; X11's otherwise.
const TBackend& Current() {
  return waylandBackend && WindowSystem() == TWindowSystem::Wayland ? *waylandBackend : kX11;
}
}  // namespace

void RegisterWaylandBackend(const TBackend* backend) { waylandBackend = backend; }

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

bool ConnectDisplay(QString* error) { return Current().ConnectDisplay(error); }
std::vector<TRect> Monitors() { return Current().Monitors(); }
int PrimaryMonitorIndex() { return Current().PrimaryMonitorIndex(); }
TPoint BackendOrigin() { return Current().Origin(); }
TPoint CursorPos() { return Current().CursorPos(); }
bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  return Current().CopyScreen(screenRect, out, error);
}
bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  return Current().CopyScreenInto(screenRect, dest, at, error);
}

}  // namespace platform
