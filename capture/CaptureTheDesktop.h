#pragma once
// Desktop overlay: a frozen picture of the capture monitor on which the user
// places the pointer and clicks. Closing it through the window system cancels.
#include "capture/SnapshotOverlay.h"

class TCaptureDesktopForm : public TSnapshotOverlay {
  Q_OBJECT
 public:
  // Takes the monitor snapshot (after letting the screen settle for 500 ms)
  // and covers the capture monitor.
  explicit TCaptureDesktopForm(QWidget* parent = nullptr);
  ~TCaptureDesktopForm() override;


 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

namespace CaptureTheDesktop {
// Monitor index the next overlay captures (set by the component).
extern int RequestedMonitor;
// The live overlay, or nullptr.
extern TCaptureDesktopForm* CaptureDesktopForm;
}  // namespace CaptureTheDesktop
