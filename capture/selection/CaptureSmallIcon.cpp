/*
 * Defines the 16-pixel square variant of the fixed-frame overlay by handing kKind and the primary
 * monitor's index to the base class.
 */
#include "capture/selection/CaptureSmallIcon.h"

#include "platform/Screen.h"

namespace CaptureSmallIcon {
uint8_t FrameMask = 0;
uint8_t FramePhase = 128;
TCaptureSmallIconForm* CaptureSmallIconForm = nullptr;
}  // namespace CaptureSmallIcon

namespace {
// The mask and phase are passed by address, so their values outlive any single form.
const TFixedFrameKind kKind{
    .ObjectName = "CaptureSmallIconForm",
    .Title = "Capture Small Icon",
    .Size = 16,
    .StayOnTop = true,
    .Format = TPixelFormat::pfDevice,
    .FrameMask = &CaptureSmallIcon::FrameMask,
    .FramePhase = &CaptureSmallIcon::FramePhase,
};
}  // namespace

TCaptureSmallIconForm::TCaptureSmallIconForm(QWidget* parent)
    : TFixedFrameOverlay(kKind, platform::PrimaryMonitorIndex(), parent) {
  CaptureSmallIcon::CaptureSmallIconForm = this;
}

TCaptureSmallIconForm::~TCaptureSmallIconForm() {
  if (CaptureSmallIcon::CaptureSmallIconForm == this) CaptureSmallIcon::CaptureSmallIconForm = nullptr;
}
