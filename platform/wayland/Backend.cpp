// The Wayland backend's tables, registered with the switch of platform/Backend.cpp.
#include "platform/wayland/Backend.h"

#include "platform/Session.h"

namespace platform {
namespace {
const TBackend kWayland{
    .ConnectDisplay = &wayland::ConnectDisplay,
    .Monitors = &wayland::Monitors,
    .PrimaryMonitorIndex = &wayland::PrimaryMonitorIndex,
    .Origin = &wayland::Origin,
    .CursorPos = &wayland::CursorPos,
};
const TBackendCopies kWaylandCopies{.CopyScreen = &wayland::CopyScreen,
                                    .CopyScreenInto = &wayland::CopyScreenInto};
}  // namespace

void EnableWaylandBackend() {
  RegisterBackend(TBackendKind::Wayland, &kWayland);
  RegisterBackendCopies(TBackendKind::Wayland, &kWaylandCopies);
}

}  // namespace platform
