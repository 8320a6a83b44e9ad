#include "capture/CaptureMonitor.h"

#include <QThread>
#include <QWidget>

#include "capture/PixelFormatFix.h"
#include "platform/Screen.h"

void (*CaptureWaitHook)(int ms) = nullptr;

void CaptureWait(int ms) {
  if (ms <= 0) return;
  if (CaptureWaitHook) {
    CaptureWaitHook(ms);
    return;
  }
  QThread::msleep(static_cast<unsigned long>(ms));
}

int CaptureMonitor(int requested) {
  const int count = int(platform::Monitors().size());
  if (requested < 0 || requested > count - 1) return platform::MonitorFromPoint(platform::CursorPos());
  return requested;
}

TRect MonitorRect(int m) {
  const std::vector<TRect> monitors = platform::Monitors();
  if (m < 0 || m >= int(monitors.size())) return {};
  return monitors[size_t(m)];
}

void ApplySystemPalette(TBitmap& bmp) {
  QVector<QRgb> palette = platform::SystemPalette();
  if (!palette.isEmpty()) bmp.SetPalette(std::move(palette));
}

void TakeMonitorSnapshot(int m, TBitmap& bmp, int waitBeforeCopyMs) {
  FixPixelFormat(bmp);
  const TRect monitor = MonitorRect(m);
  ApplySystemPalette(bmp);
  CaptureWait(waitBeforeCopyMs);
  bmp.Assign(platform::CopyScreen(monitor).Image());
}

void PlaceOverMonitor(QWidget* overlay, int m) {
  overlay->setGeometry(platform::ToQtGlobal(MonitorRect(m)));
}
