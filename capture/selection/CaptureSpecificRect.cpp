/*
 * Provides a fixed-frame overlay whose size is set at run time, and a path that copies a given
 * region without showing it. For the latter, SetRectCoords must come before CaptureScreenRegion,
 * which reads the stored corners and leaves its result in RectBitmap.
 */
#include "capture/selection/CaptureSpecificRect.h"

#include "capture/CaptureMonitor.h"
#include "capture/selection/ScreenRegion.h"

namespace CaptureSpecificRect {
uint8_t FrameMask = 0;
uint8_t FramePhase = 128;
TCaptureSpecificRectForm* CaptureSpecificRectForm = nullptr;
}  // namespace CaptureSpecificRect

namespace {
// Size is 0 here because the FrameWidth and FrameHeight overrides supply the caller's values.
const TFixedFrameKind kKind{
    .ObjectName = "CaptureSpecificRectForm",
    .Title = "Capture Specific Size",
    .Size = 0,
    .StayOnTop = false,
    .Format = TPixelFormat::pf24bit,
    .FrameMask = &CaptureSpecificRect::FrameMask,
    .FramePhase = &CaptureSpecificRect::FramePhase,
};
}  // namespace

TCaptureSpecificRectForm::TCaptureSpecificRectForm(int requestedMonitor, QWidget* parent)
    : TFixedFrameOverlay(kKind, CaptureMonitor(requestedMonitor), parent) {
  CaptureSpecificRect::CaptureSpecificRectForm = this;
}

TCaptureSpecificRectForm::~TCaptureSpecificRectForm() {
  if (CaptureSpecificRect::CaptureSpecificRectForm == this)
    CaptureSpecificRect::CaptureSpecificRectForm = nullptr;
}

void TCaptureSpecificRectForm::SetRectCoords(int CaptureX, int CaptureY, int inCaptureWidth,
                                             int inCaptureHeight) {
  CaptureWidth = inCaptureWidth;
  CaptureHeight = inCaptureHeight;
  X1 = CaptureX;
  Y1 = CaptureY;
  X2 = CaptureX + inCaptureWidth;
  Y2 = CaptureY + inCaptureHeight;
}

void TCaptureSpecificRectForm::CaptureScreenRegion() {
  // An empty frame still updates fRect but leaves RectBitmap alone.
  fRect = {X1, Y1, X2, Y2};
  if (fRect.IsEmpty()) return;
  const TRect monitor = MonitorRect(M);
  // From monitor to screen coordinates, added in 64 bits so the sum cannot overflow before
  // CheckedRect sees it: left 100 on a monitor starting at 1920 becomes 2020.
  const TRect screenRect = CheckedRect(int64_t(monitor.Left) + fRect.Left, int64_t(monitor.Top) + fRect.Top,
                                       fRect.Width(), fRect.Height());
  CheckRegionOnMonitors(screenRect, {fRect.Left, fRect.Top});
  TBitmap cut = CopyScreenOnMonitors(screenRect);
  cut.SetPixelFormat(TPixelFormat::pf24bit);
  RectBitmap = std::move(cut);
}
