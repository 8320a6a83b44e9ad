#pragma once
// Internal to the Wayland backend: its answers in the tables of platform/Backend.h.
#include "platform/Backend.h"

namespace platform::wayland {

[[nodiscard]] bool ConnectDisplay(QString* error);
std::vector<TRect> Monitors();
int PrimaryMonitorIndex();
TPoint Origin();
TPoint CursorPos();
[[nodiscard]] bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error);
[[nodiscard]] bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);

}  // namespace platform::wayland
