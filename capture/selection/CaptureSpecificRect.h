#pragma once
// Fixed-size overlay of the caller's size on a frozen picture of the capture
// monitor. Also used, never shown, to cut a caller-given region of the monitor
// from the live screen.
#include <cstdint>

#include "capture/selection/FixedFrameOverlay.h"

class TCaptureSpecificRectForm : public TFixedFrameOverlay {
  Q_OBJECT
 public:
  // Takes the snapshot of the capture monitor for requestedMonitor and covers it.
  explicit TCaptureSpecificRectForm(int requestedMonitor, QWidget* parent = nullptr);
  ~TCaptureSpecificRectForm() override;

  // The frame's size; 0 until the caller sets it.
  int CaptureWidth = 0;
  int CaptureHeight = 0;
  int FrameWidth() const override { return CaptureWidth; }
  int FrameHeight() const override { return CaptureHeight; }

  // Sets the size and puts the frame at (CaptureX, CaptureY) without drawing.
  void SetRectCoords(int CaptureX, int CaptureY, int inCaptureWidth, int inCaptureHeight);
  // fRect := the frame; when it has an area, RectBitmap := the live screen
  // under it, 24 bits per pixel, black where no monitor is. Throws
  // ECaptureError when no monitor shows any of it.
  void CaptureScreenRegion();
};

namespace CaptureSpecificRect {
extern uint8_t FrameMask;
extern uint8_t FramePhase;
// The live overlay, or nullptr.
extern TCaptureSpecificRectForm* CaptureSpecificRectForm;
}  // namespace CaptureSpecificRect
