/*
 * Reads screen pixels into bitmaps and lays overlays over a monitor. TakeMonitorSnapshot chains
 * the helpers: pixel format, colour table, wait, then GrabScreen. Both grab functions turn a
 * failed platform copy into an ECaptureError that carries the platform's reason. The one piece of
 * shared state is CaptureWaitHook, which replaces the sleep while it is set.
 */
#include "capture/CaptureMonitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "capture/CaptureError.h"
#include "capture/PixelFormatFix.h"
#include "platform/Screen.h"
#include "platform/Session.h"

void (*CaptureWaitHook)(int ms) = nullptr;

void CaptureWait(int ms) {
  if (ms <= 0) return;
  if (CaptureWaitHook) {
    CaptureWaitHook(ms);
    return;
  }
  QThread::msleep(static_cast<unsigned long>(ms));
}

void ApplySystemPalette(TBitmap& bmp) {
  QVector<QRgb> palette = platform::SystemPalette();
  if (!palette.isEmpty()) bmp.SetPalette(std::move(palette));
}

TBitmap GrabScreen(const TRect& screenRect) {
  TBitmap out;
  QString error;
  if (!platform::CopyScreen(screenRect, &out, &error)) throw ECaptureError(error);
  return out;
}

void GrabScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at) {
  QString error;
  if (!platform::CopyScreenInto(screenRect, dest, at, &error)) throw ECaptureError(error);
}

void TakeMonitorSnapshot(int m, TBitmap& bmp, int waitBeforeCopyMs) {
  FixPixelFormat(bmp);
  const TRect monitor = MonitorRect(m);
  ApplySystemPalette(bmp);
  // The wait must come before the grab, or the picture would show the screen before it settled.
  CaptureWait(waitBeforeCopyMs);
  bmp.Assign(GrabScreen(monitor).Image());
}

void PlaceOverMonitor(QWidget* overlay, int m) {
  const QRect area = platform::ToQtGlobal(MonitorRect(m));
  overlay->setGeometry(area);
  if (platform::WindowSystem() != platform::TWindowSystem::Wayland) return;
  // Wayland lets no program place its windows (Qt still picks the screen from
  // the geometry): full screen on the monitor's output.
  if (QScreen* screen = QGuiApplication::screenAt(area.center()); screen && overlay->screen() != screen)
    overlay->setScreen(screen);
  // Adds full screen to the other state flags, and leaves a window already full screen alone.
  if (!(overlay->windowState() & Qt::WindowFullScreen))
    overlay->setWindowState(overlay->windowState() | Qt::WindowFullScreen);
}
