// The Wayland backend's entry in the switch of platform/Backend.cpp.
#include "platform/Backend.h"
#include "platform/Session.h"

namespace platform {
namespace {
const TBackend kWayland{&wayland::ConnectDisplay, &wayland::Monitors,  &wayland::PrimaryMonitorIndex,
                        &wayland::Origin,         &wayland::CursorPos, &wayland::CopyScreen,
                        &wayland::CopyScreenInto};
}  // namespace

void EnableWaylandBackend() { RegisterWaylandBackend(&kWayland); }

}  // namespace platform
