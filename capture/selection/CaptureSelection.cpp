// TScreenCapture::CaptureSelection: a rectangle dragged on a frozen picture
// of the capture monitor.
#include <memory>

#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureTheRect.h"
#include "platform/BusyCursor.h"

std::unique_ptr<TBitmap> TScreenCapture::CaptureSelection() {
  CaptureScope scope(this);  // declared first: the overlay goes before the main window returns
  RunBeforeSteps();

  std::unique_ptr<TCaptureRectForm> form;
  {
    TBusyCursor busy;  // while the overlay is prepared
    RecordForeground();
    form = std::make_unique<TCaptureRectForm>(fMonitorNum);
    CaptureTheRect::CaptureRectForm = form.get();
    form->ShowHint = fShowHint;
    if (fShowInfoDialog) OpenInfoWindow(form.get(), QString::fromLatin1(kSelectionInfo));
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
