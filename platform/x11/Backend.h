#pragma once
// Internal to the X11 backend: its answers in the tables of platform/Backend.h
// (Origin() is in Monitors.h).
#include "platform/Backend.h"

namespace platform::x11 {

[[nodiscard]] bool ConnectDisplay(QString* error);
std::vector<TRect> Monitors();
int PrimaryMonitorIndex();
TPoint CursorPos();
[[nodiscard]] bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error);
[[nodiscard]] bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);

}  // namespace platform::x11
