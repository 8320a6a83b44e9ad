// TScreenCapture::CaptureSelection: a rectangle dragged on a frozen picture
// of the capture monitor.
#include <QApplication>
#include <QCursor>
#include <memory>

#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureTheRect.h"

namespace {

const char* const kSelectionInfo =
    "Click the left mouse button and hold the left mouse button down and position the "
    "selection with the mouse by dragging a rectangle, then release the left mouse button to "
    "capture an image of the selection.";

// The hourglass while the overlay is prepared; back to normal on every way out.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { Restore(); }
  void Restore() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

}  // namespace

std::unique_ptr<TBitmap> TScreenCapture::CaptureSelection() {
  CaptureScope scope(this);  // declared first: the overlay goes before the main window returns
  RunBeforeSteps();

  std::unique_ptr<TCaptureRectForm> form;
  {
    BusyCursor busy;
    RecordForeground();
    CaptureTheRect::RequestedMonitor = fMonitorNum;
    form = std::make_unique<TCaptureRectForm>();
    CaptureTheRect::CaptureRectForm = form.get();
    form->ShowHint = fShowHint;
    if (fShowInfoDialog)
      OpenInfoWindow(form.get(), form->M, QString::fromLatin1(kSelectionInfo), /*stayOnTop=*/true);
  }

  if (form->exec() != QDialog::Accepted) return nullptr;

  const TRect r = form->fRect;
  fObjectRLeft = r.Left;
  fObjectRTop = r.Top;
  fObjectRWidth = r.Right - r.Left;
  fObjectRHeight = r.Bottom - r.Top;
  // Where the previously active window's corner lies in the captured image.
  fObjectLeft = form->ScreenToBitmapX(fObjectLeft);
  fObjectTop = form->ScreenToBitmapY(fObjectTop);
  fBitmap = form->RectBitmap;
  return RunAfterSteps();
}
