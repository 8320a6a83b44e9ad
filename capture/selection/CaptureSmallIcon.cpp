#include "capture/selection/CaptureSmallIcon.h"

#include "platform/Screen.h"

namespace CaptureSmallIcon {
uint8_t FrameMask = 0;
uint8_t FramePhase = 128;
TCaptureSmallIconForm* CaptureSmallIconForm = nullptr;
}  // namespace CaptureSmallIcon

namespace {
const TFixedFrameKind kKind{
    "CaptureSmallIconForm",       "Capture Small Icon",   16,
    /*StayOnTop=*/true,           TPixelFormat::pfDevice, &CaptureSmallIcon::FrameMask,
    &CaptureSmallIcon::FramePhase};
}  // namespace

TCaptureSmallIconForm::TCaptureSmallIconForm(QWidget* parent)
    : TFixedFrameOverlay(kKind, platform::PrimaryMonitorIndex(), parent) {
  CaptureSmallIcon::CaptureSmallIconForm = this;
}

TCaptureSmallIconForm::~TCaptureSmallIconForm() {
  if (CaptureSmallIcon::CaptureSmallIconForm == this) CaptureSmallIcon::CaptureSmallIconForm = nullptr;
}
