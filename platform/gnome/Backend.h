#pragma once
// Internal to platform/: the GNOME backend, a Wayland backend for GNOME
// Shell, which gives a program no window of another: the user chooses the
// window in the portal's own chooser. Its screen services are the Wayland ones.
namespace platform::gnome {

// Registers its tables with the switch (platform/Backend.h).
void Register();

}  // namespace platform::gnome
