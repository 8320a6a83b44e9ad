#pragma once
// Internal to platform/: the sway backend, a Wayland backend that also knows
// the windows (sway's tree, over its IPC) and cuts them from the screen copies.
namespace platform::sway {

// Registers its tables with the switch (platform/Backend.h).
void Register();

}  // namespace platform::sway
