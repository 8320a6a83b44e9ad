#pragma once
// Large Icon overlay: a 48 x 48 frame on a frozen picture of the primary monitor.
#include <cstdint>

#include "capture/selection/FixedFrameOverlay.h"

class TCaptureLargeIconForm : public TFixedFrameOverlay {
  Q_OBJECT
 public:
  explicit TCaptureLargeIconForm(QWidget* parent = nullptr);
  ~TCaptureLargeIconForm() override;
};

namespace CaptureLargeIcon {
extern uint8_t FrameMask;
extern uint8_t FramePhase;
// The live overlay, or nullptr.
extern TCaptureLargeIconForm* CaptureLargeIconForm;
}  // namespace CaptureLargeIcon
