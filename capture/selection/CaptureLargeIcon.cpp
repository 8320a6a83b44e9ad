/*
 * Defines the 48-pixel square variant of the fixed-frame overlay by handing kKind and the primary
 * monitor's index to the base class.
 */
#include "capture/selection/CaptureLargeIcon.h"

#include "platform/Screen.h"

namespace CaptureLargeIcon {
uint8_t FrameMask = 0;
uint8_t FramePhase = 128;
TCaptureLargeIconForm* CaptureLargeIconForm = nullptr;
}  // namespace CaptureLargeIcon

namespace {
// Holds addresses, not copies, of the mask and phase, so successive forms share their values.
const TFixedFrameKind kKind{
    .ObjectName = "CaptureLargeIconForm",
    .Title = "Capture Large Icon",
    .Size = 48,
    .StayOnTop = true,
    .Format = TPixelFormat::pfDevice,
    .FrameMask = &CaptureLargeIcon::FrameMask,
    .FramePhase = &CaptureLargeIcon::FramePhase,
};
}  // namespace

TCaptureLargeIconForm::TCaptureLargeIconForm(QWidget* parent)
    : TFixedFrameOverlay(kKind, platform::PrimaryMonitorIndex(), parent) {
  CaptureLargeIcon::CaptureLargeIconForm = this;
}

TCaptureLargeIconForm::~TCaptureLargeIconForm() {
  if (CaptureLargeIcon::CaptureLargeIconForm == this) CaptureLargeIcon::CaptureLargeIconForm = nullptr;
}
