#pragma once
// Desktop overlay: a frozen picture of the capture monitor on which the user
// places the pointer and clicks. Closing it through the window system cancels.
#include "capture/SnapshotOverlay.h"

class TCaptureDesktopForm : public TSnapshotOverlay {
  Q_OBJECT
 public:
  // Takes the snapshot of the capture monitor for requestedMonitor (after
  // letting the screen settle) and covers it.
  explicit TCaptureDesktopForm(int requestedMonitor, QWidget* parent = nullptr);
  ~TCaptureDesktopForm() override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

namespace CaptureTheDesktop {
// The live overlay, or nullptr.
extern TCaptureDesktopForm* CaptureDesktopForm;
}  // namespace CaptureTheDesktop
