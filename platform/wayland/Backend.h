#pragma once
// Internal to the Wayland backend: its answers in the tables of platform/Backend.h.
#include <QImage>

#include "platform/Backend.h"

namespace platform::wayland {

[[nodiscard]] bool ConnectDisplay(QString* error);
std::vector<TRect> Monitors();
int PrimaryMonitorIndex();
TPoint Origin();
TPoint CursorPos();
[[nodiscard]] bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error);
[[nodiscard]] bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);

// The screen copies from another source of whole-screen pictures (KWin's).
using TWholeScreenshot = bool (*)(QImage* out, QString* error);
[[nodiscard]] bool CopyScreenFrom(TWholeScreenshot whole, const TRect& screenRect, TBitmap* out,
                                  QString* error);
[[nodiscard]] bool CopyScreenFromInto(TWholeScreenshot whole, const TRect& screenRect, TBitmap& dest,
                                      TPoint at, QString* error);

}  // namespace platform::wayland
