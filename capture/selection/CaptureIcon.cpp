/*
 * Defines the 32-pixel square variant of the fixed-frame overlay by handing kKind and the primary
 * monitor's index to the base class.
 */
#include "capture/selection/CaptureIcon.h"

#include "platform/Screen.h"

namespace CaptureIcon {
uint8_t FrameMask = 0;
uint8_t FramePhase = 128;
TCaptureIconForm* CaptureIconForm = nullptr;
}  // namespace CaptureIcon

namespace {
const TFixedFrameKind kKind{
    .ObjectName = "CaptureIconForm",
    .Title = "Capture Icon",
    .Size = 32,
    .StayOnTop = true,
    .Format = TPixelFormat::pfDevice,
    .FrameMask = &CaptureIcon::FrameMask,
    .FramePhase = &CaptureIcon::FramePhase,
};
}  // namespace

TCaptureIconForm::TCaptureIconForm(QWidget* parent)
    : TFixedFrameOverlay(kKind, platform::PrimaryMonitorIndex(), parent) {
  CaptureIcon::CaptureIconForm = this;
}

TCaptureIconForm::~TCaptureIconForm() {
  // An older form's end must not clear the pointer to a newer one.
  if (CaptureIcon::CaptureIconForm == this) CaptureIcon::CaptureIconForm = nullptr;
}
