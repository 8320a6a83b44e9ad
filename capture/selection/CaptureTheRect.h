#pragma once
// Rectangle selection overlay: the user drags a rectangle with the left
// button on a frozen picture of the capture monitor. A left release or Enter
// captures it and ends the overlay with OK (also when it is empty); the
// window system's close command cancels. Escape does nothing.
#include <cstdint>

#include "capture/selection/SelectionOverlay.h"

class TCaptureRectForm : public TSelectionOverlay {
  Q_OBJECT
 public:
  // Takes the snapshot of the capture monitor for requestedMonitor (see
  // CaptureMonitor) and covers that monitor.
  explicit TCaptureRectForm(int requestedMonitor, QWidget* parent = nullptr);
  ~TCaptureRectForm() override;

  // A screen coordinate relative to the top-left corner of the selection.
  int ScreenToBitmapX(int SX) const;
  int ScreenToBitmapY(int SY) const;

  void FormMouseDown(Qt::MouseButton button, int X, int Y) override;
  void FormMouseMove(Qt::MouseButtons buttons, int X, int Y) override;
  void FormMouseUp(Qt::MouseButton button, int X, int Y) override;

 protected:
  void CaptureByKey(TPixelFormat format) override { CaptureTheSelection(format); }

 private:
  // Cuts the normalised selection into RectBitmap (nothing when it is empty).
  void CaptureTheSelection(TPixelFormat format);
  void ShowSizeReadout(int X, int Y);
};

namespace CaptureTheRect {
// The dash position of the pixel being drawn, and where a frame drawing starts.
extern uint8_t FrameMask;
extern uint8_t FramePhase;
// The live overlay, or nullptr.
extern TCaptureRectForm* CaptureRectForm;
}  // namespace CaptureTheRect
