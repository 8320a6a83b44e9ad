#pragma once
// Object overlay: a frozen picture of the capture monitor with the object
// pointer; the window or control under the pointer when a mouse button is
// released is what gets captured. Closing it through the window system cancels.
#include <QDialog>

#include "platform/Bitmap.h"
#include "platform/Windows.h"

class TCaptureObjectForm : public QDialog {
  Q_OBJECT
 public:
  // Takes the monitor snapshot and covers the capture monitor.
  explicit TCaptureObjectForm(QWidget* parent = nullptr);
  ~TCaptureObjectForm() override;

  int M = 0;     // index of the capture monitor
  TBitmap fBmp;  // the monitor snapshot
  bool ShowHint = true;

  // The overlay's outermost window as it was when it ended, so the caller can
  // wait until it is off the screen before asking what lies under the pointer.
  platform::WindowHandle EndedFrame = 0;

  // The object pointer (32 x 32, hot spot (0, 15)).
  static QCursor ObjectCursor();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

namespace CaptureTheObject {
extern int RequestedMonitor;
extern TCaptureObjectForm* CaptureObjectForm;
}  // namespace CaptureTheObject
