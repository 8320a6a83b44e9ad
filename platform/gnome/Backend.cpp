// The GNOME backend's tables: it answers in a native Wayland session of
// GNOME Shell. The screen is read through the portal without asking; a window
// ("Janela", "Objecto") is whatever the user takes in the portal's chooser.
#include "platform/gnome/Backend.h"

#include <QGuiApplication>

#include "platform/Session.h"
#include "platform/wayland/Backend.h"
#include "platform/wayland/Portal.h"

namespace platform::gnome {
namespace {

bool GnomeAnswers() { return WindowSystem() == TWindowSystem::Wayland && qGuiApp && GnomeSession(); }

TWindowShot ChosenWindow(TBitmap* out, QString* error) {
  QImage picture;
  const TWindowShot shot = wayland::PortalChosenPicture(&picture, error);
  if (shot == TWindowShot::Captured) *out = TBitmap(std::move(picture));
  return shot;
}

const TBackend kGnome{
    .Answers = &GnomeAnswers,
    .ConnectDisplay = &wayland::ConnectDisplay,
    .Monitors = &wayland::Monitors,
    .PrimaryMonitorIndex = &wayland::PrimaryMonitorIndex,
    .Origin = &wayland::Origin,
    .CursorPos = &wayland::CursorPos,
};
// GNOME Shell tells no program which window is active: both window modes open the chooser.
const TBackendCopies kGnomeCopies{.CopyScreen = &wayland::CopyScreen,
                                  .CopyScreenInto = &wayland::CopyScreenInto,
                                  .CaptureActiveWindow = &ChosenWindow,
                                  .CaptureClickedWindow = &ChosenWindow};

}  // namespace

void Register() {
  RegisterBackend(TBackendKind::Gnome, &kGnome);
  RegisterBackendCopies(TBackendKind::Gnome, &kGnomeCopies);
}

}  // namespace platform::gnome
