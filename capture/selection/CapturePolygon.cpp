// TScreenCapture::CapturePolygon: a freehand outline on a frozen picture of
// the primary monitor.
#include <memory>

#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureFreehand.h"
#include "platform/BusyCursor.h"

std::unique_ptr<TBitmap> TScreenCapture::CapturePolygon() {
  CaptureScope scope(this);  // declared first: the overlay goes before the main window returns
  RunBeforeSteps();

  std::unique_ptr<TCaptureFreehandForm> form;
  {
    TBusyCursor busy;  // while the overlay is prepared
    form = std::make_unique<TCaptureFreehandForm>();
    form->ShowHint = fShowHint;
    if (fShowInfoDialog) OpenInfoWindow(form.get(), QString::fromLatin1(kPolygonInfo));
  }
  if (form->exec() != QDialog::Accepted) return nullptr;
  fBitmap = form->fCapBMP;
  return RunAfterSteps();
}
