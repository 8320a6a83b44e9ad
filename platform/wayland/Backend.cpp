// The Wayland backend's tables, registered with the switch of platform/Backend.cpp.
#include "platform/wayland/Backend.h"

#include "platform/Session.h"
#include "platform/gnome/Backend.h"
#include "platform/kwin/Backend.h"
#include "platform/sway/Backend.h"

namespace platform {
namespace {
const TBackend kWayland{
    .Answers = [] { return WindowSystem() == TWindowSystem::Wayland; },
    .ConnectDisplay = &wayland::ConnectDisplay,
    .Monitors = &wayland::Monitors,
    .PrimaryMonitorIndex = &wayland::PrimaryMonitorIndex,
    .Origin = &wayland::Origin,
    .CursorPos = &wayland::CursorPos,
};
// The portal captures no window for a program.
const TBackendCopies kWaylandCopies{.CopyScreen = &wayland::CopyScreen,
                                    .CopyScreenInto = &wayland::CopyScreenInto,
                                    .CaptureActiveWindow = nullptr};
}  // namespace

void EnableWaylandBackend() {
  RegisterBackend(TBackendKind::WaylandPortal, &kWayland);
  RegisterBackendCopies(TBackendKind::WaylandPortal, &kWaylandCopies);
  kwin::Register();
  sway::Register();
  gnome::Register();
}

}  // namespace platform
