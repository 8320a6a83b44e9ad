// The X11 backend's table of screen services (its copies' table is in ScreenCopy.cpp).
#include "platform/x11/Backend.h"

#include "platform/x11/Monitors.h"

namespace platform::x11 {

const TBackend kBackend{
    .Answers = [] { return true; },
    .ConnectDisplay = &ConnectDisplay,
    .Monitors = &Monitors,
    .PrimaryMonitorIndex = &PrimaryMonitorIndex,
    .Origin = &Origin,
    .CursorPos = &CursorPos,
};

}  // namespace platform::x11
