#pragma once
// Internal to the X11 backend: where the screen coordinate origin lies and
// how large the screen is now. Include only from platform/x11/*.cpp.
#include "platform/Geometry.h"

namespace platform::x11 {

// Root coordinates of the screen coordinate origin (the primary monitor's
// top-left corner).
TPoint Origin();

// The root window's rectangle in root coordinates as the server has it at
// this moment (one round trip): screens grow and shrink while we run.
TRect CurrentRootRect();

// Screen <-> root coordinates.
TRect ToRoot(const TRect& screen);
TRect FromRoot(const TRect& root);

}  // namespace platform::x11
