// TScreenCapture's fixed-size frame captures: the three icon sizes on the
// primary monitor and a frame of the caller's (or the user's) size on the
// capture monitor.
#include <QLabel>
#include <QWidget>
#include <memory>

#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureIcon.h"
#include "capture/selection/CaptureLargeIcon.h"
#include "capture/selection/CaptureSmallIcon.h"
#include "capture/selection/CaptureSpecificRect.h"
#include "capture/selection/ScreenRegion.h"
#include "capture/selection/SelectionDimensions.h"
#include "capture/selection/UpDown.h"
#include "platform/BusyCursor.h"
#include "platform/FormKit.h"

std::unique_ptr<TBitmap> TScreenCapture::CaptureFixedFrame(
    const std::function<std::unique_ptr<TFixedFrameOverlay>()>& make, const char* infoText) {
  CaptureScope scope(this);  // declared first: the overlay goes before the main window returns
  RunBeforeSteps();

  std::unique_ptr<TFixedFrameOverlay> form;
  {
    TBusyCursor busy;  // while the overlay is prepared
    form = make();
    form->ShowHint = fShowHint;
    if (fShowInfoDialog) OpenInfoWindow(form.get(), QString::fromLatin1(infoText));
  }
  if (form->exec() != QDialog::Accepted) return nullptr;
  fBitmap = form->RectBitmap;
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureSmallIcon() {
  return CaptureFixedFrame([] { return std::make_unique<TCaptureSmallIconForm>(); }, kIconInfo);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureIcon() {
  return CaptureFixedFrame([] { return std::make_unique<TCaptureIconForm>(); }, kIconInfo);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureLargeIcon() {
  return CaptureFixedFrame([] { return std::make_unique<TCaptureLargeIconForm>(); }, kIconInfo);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureSpecificSize(int CaptureWidth, int CaptureHeight) {
  CheckCaptureSize(CaptureWidth, CaptureHeight);
  return CaptureFixedFrame(
      [&] {
        auto form = std::make_unique<TCaptureSpecificRectForm>(fMonitorNum);
        form->CaptureWidth = CaptureWidth;
        form->CaptureHeight = CaptureHeight;
        fWidth = CaptureWidth;
        fHeight = CaptureHeight;
        return form;
      },
      kSpecificSizeInfo);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureSpecificSizeSelection() {
  QWidget* main = MainWindow();
  CaptureScope scope(this);  // declared first: the overlay goes before the main window returns
  RunBeforeSteps();

  std::unique_ptr<TCaptureSpecificRectForm> form;
  {
    TBusyCursor busy;  // the overlay freezes the monitor before the question
    form = std::make_unique<TCaptureSpecificRectForm>(fMonitorNum);
    if (fShowInfoDialog) {
      TfrmPosition* info = OpenInfoWindow(form.get(), QString::fromLatin1(kDimensionsInfo));
      info->setWindowTitle(QStringLiteral("Dimensions"));
    }
  }
  // The question waits for the user: no busy cursor while it is up.
  TSelectionDimensionForm dialog;
  if (dialog.exec() != kModalOk) {
    TSnapshotOverlay::CloseInfoWindow();
    FinishCapture();
    if (main) {
      if (fMinimized) main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
      main->show();
    }
    return nullptr;
  }
  const int width = dialog.UpDown1->Position();
  const int height = dialog.UpDown2->Position();
  if (frmPosition) frmPosition->Label1->setText(QString::fromLatin1(kIconInfo));
  form->CaptureWidth = width;
  fWidth = width;
  form->CaptureHeight = height;
  fHeight = height;
  form->ShowHint = fShowHint;

  if (form->exec() != QDialog::Accepted) return nullptr;
  TSnapshotOverlay::CloseInfoWindow();
  const TRect r = form->fRect;
  fObjectRLeft = r.Left;
  fObjectRTop = r.Top;
  fObjectRWidth = r.Right - r.Left;
  fObjectRHeight = r.Bottom - r.Top;
  fBitmap = form->RectBitmap;
  return RunAfterSteps();
}
