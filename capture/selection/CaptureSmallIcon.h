#pragma once
// Small Icon overlay: a 16 x 16 frame on a frozen picture of the primary monitor.
#include <cstdint>

#include "capture/selection/FixedFrameOverlay.h"

class TCaptureSmallIconForm : public TFixedFrameOverlay {
  Q_OBJECT
 public:
  explicit TCaptureSmallIconForm(QWidget* parent = nullptr);
  ~TCaptureSmallIconForm() override;
};

namespace CaptureSmallIcon {
extern uint8_t FrameMask;
extern uint8_t FramePhase;
// The live overlay, or nullptr.
extern TCaptureSmallIconForm* CaptureSmallIconForm;
}  // namespace CaptureSmallIcon
