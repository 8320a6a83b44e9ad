#pragma once
// Internal to platform/: the KWin backend, a Wayland backend whose pictures
// come from KWin's screenshot interface. Its screen services are the Wayland
// ones (Qt knows the outputs).
namespace platform::kwin {

// Registers its tables with the switch (platform/Backend.h).
void Register();

}  // namespace platform::kwin
