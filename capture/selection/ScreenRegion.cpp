#include "capture/selection/ScreenRegion.h"

#include <algorithm>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"

TBitmap CopyScreenOnMonitors(const TRect& r) {
  TBitmap bmp = GrabScreen(r);
  if (bmp.Empty()) return bmp;
  // The screen may hold pixels that no monitor shows; those count as off-screen.
  for (const TRect& part : OffMonitorParts(r))
    for (int y = part.Top; y < part.Bottom; ++y)
      std::fill_n(bmp.ScanLine(y) + part.Left, part.Width(), 0xff000000u);
  return bmp;
}
