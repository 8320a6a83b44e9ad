#pragma once
// Icon overlay: a 32 x 32 frame on a frozen picture of the primary monitor.
#include <cstdint>

#include "capture/selection/FixedFrameOverlay.h"

class TCaptureIconForm : public TFixedFrameOverlay {
  Q_OBJECT
 public:
  explicit TCaptureIconForm(QWidget* parent = nullptr);
  ~TCaptureIconForm() override;
};

namespace CaptureIcon {
extern uint8_t FrameMask;
extern uint8_t FramePhase;
// The live overlay, or nullptr.
extern TCaptureIconForm* CaptureIconForm;
}  // namespace CaptureIcon
