#include "capture/selection/ScreenRegion.h"

#include <QPainter>
#include <QRegion>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"

TBitmap CopyScreenOnMonitors(const TRect& r) {
  TBitmap bmp = GrabScreen(r);
  if (bmp.Empty()) return bmp;
  // The screen may hold pixels that no monitor shows; those count as off-screen.
  QRegion off(QRect(0, 0, r.Width(), r.Height()));
  for (const TRect& m : platform::Monitors())
    off -= QRect(m.Left - r.Left, m.Top - r.Top, m.Width(), m.Height());
  if (!off.isEmpty()) {
    QPainter p(&bmp.Image());
    for (const QRect& part : off) p.fillRect(part, Qt::black);
  }
  return bmp;
}

void CheckCaptureSize(int64_t width, int64_t height) {
  if (width > 0 && height > 0 && width * height > kMaxPicturePixels)
    throw ECaptureError(
        QStringLiteral("A área a capturar é demasiado grande: %1 x %2 píxeis (o máximo é %3 píxeis).")
            .arg(width)
            .arg(height)
            .arg(kMaxPicturePixels));
}
