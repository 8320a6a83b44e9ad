#pragma once
// Object overlay: a frozen picture of the capture monitor with the object
// pointer; the window or control under the pointer when a mouse button is
// released is what gets captured. Closing it through the window system cancels.
#include "capture/SnapshotOverlay.h"
#include "platform/Windows.h"

class TCaptureObjectForm : public TSnapshotOverlay {
  Q_OBJECT
 public:
  // Takes the snapshot of the capture monitor for requestedMonitor and covers it.
  explicit TCaptureObjectForm(int requestedMonitor, QWidget* parent = nullptr);
  ~TCaptureObjectForm() override;

  // The overlay's outermost window as it was when it ended, so the caller can
  // wait until it is off the screen before asking what lies under the pointer.
  platform::WindowHandle EndedFrame = 0;

  // The object pointer (32 x 32, hot spot (0, 15)).
  static QCursor ObjectCursor();

 protected:
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

namespace CaptureTheObject {
extern TCaptureObjectForm* CaptureObjectForm;
}  // namespace CaptureTheObject
