// TScreenCapture's captures of a caller-given rectangle: no overlay on the
// screen, the live screen's pixels.
#include <memory>

#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "capture/selection/CaptureSpecificRect.h"
#include "capture/selection/ScreenRegion.h"

std::unique_ptr<TBitmap> TScreenCapture::CaptureSpecificRegion(int CaptureX, int CaptureY, int CaptureWidth,
                                                               int CaptureHeight) {
  CheckCaptureSize(CaptureWidth, CaptureHeight);
  CheckedRect(CaptureX, CaptureY, CaptureWidth, CaptureHeight);  // monitor-relative; checked again on it
  CaptureScope scope(this);
  RunBeforeSteps();
  auto form = std::make_unique<TCaptureSpecificRectForm>(fMonitorNum);  // never shown
  form->CaptureWidth = CaptureWidth;
  form->CaptureHeight = CaptureHeight;
  fWidth = CaptureWidth;
  fHeight = CaptureHeight;
  form->ShowHint = fShowHint;
  form->SetRectCoords(CaptureX, CaptureY, CaptureWidth, CaptureHeight);
  form->CaptureScreenRegion();
  fBitmap = form->RectBitmap;
  form.reset();
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureSpecificRegionPure(int CaptureX, int CaptureY,
                                                                   int CaptureWidth, int CaptureHeight) {
  CheckCaptureSize(CaptureWidth, CaptureHeight);
  const TRect r = CheckedRect(CaptureX, CaptureY, CaptureWidth, CaptureHeight);
  CaptureScope scope(this);
  RunBeforeSteps();
  const TRect fg = RecordForeground();
  fObjectLeft = fg.Left - CaptureX;
  fObjectTop = fg.Top - CaptureY;

  // The monitors as they are now, after the wait: a region they no longer show is refused.
  if (!r.IsEmpty()) CheckRegionOnMonitors(r, {CaptureX, CaptureY});
  TBitmap shot = CopyScreenOnMonitors(r);
  shot.SetPixelFormat(TPixelFormat::pf24bit);
  ApplySystemPalette(shot);
  fObjectRLeft = CaptureX;
  fObjectRTop = CaptureY;
  fObjectRWidth = shot.Width();
  fObjectRHeight = shot.Height();
  fBitmap = std::move(shot);
  return RunAfterSteps();
}
