// The capture commands: each opens a new tab and fills it with what the
// capture component returns.
#include "app/AppError.h"
#include "app/FrmMain.h"
#include "app/ImageList.h"
#include "app/Zoom.h"
#include "capture/ScreenCapture.h"
#include "platform/CompositorWindows.h"
#include "platform/Session.h"

void TFormMain::finishCapture(std::unique_ptr<TBitmap> result, int imageIndex, const QString& heightLabel) {
  TTabSheet* page = ActivePage();
  TPicture& picture = page->Tag->Picture();
  // A cancelled capture leaves an empty bitmap.
  picture.AssignBitmap(result ? std::move(*result) : TBitmap());
  result.reset();
  page->Tag->PictureChanged();
  setScrollRanges(page);
  StatusBar1->SetPanelText(StatusPanel::PictureSize, PictureSizeText(heightLabel, picture));
  TrackBar1->setValue(100);
  PctBtn->setText(QString("%1%").arg(TrackBar1->value()));
  applyZoom();
  SetTabImageIndex(TabSheet, imageIndex);
}

void TFormMain::OpenCapture(std::unique_ptr<TBitmap> picture) {
  AddControls();
  finishCapture(std::move(picture), kIconDesktop, " A: ");
}

void TFormMain::CaptureDesktop1Execute() {
  AddControls();
  finishCapture(ScreenCapture1->CaptureDesktop(), kIconDesktop, " A: ");
}

void TFormMain::CaptureArea1Execute() {
  AddControls();
  finishCapture(ScreenCapture1->CaptureSelection(), kIconArea, " A: ");
}

namespace {
// Wayland gives no program the other programs' windows: say so, open no tab.
void RequireWindowServices() {
  QString error;
  if (!platform::WindowServicesAvailable(&error)) throw EAppError(error);
}
}  // namespace

void TFormMain::CaptureActive1Execute() {
  // Unless the compositor captures the active window for us (KWin).
  if (!platform::CompositorCapturesWindows()) RequireWindowServices();
  AddControls();
  finishCapture(ScreenCapture1->CaptureActiveWindow(), kIconWindow, " Alrura: ");
}

void TFormMain::CaptureObject1Execute() {
  // Unless the compositor lists the windows (sway) or has a picker of its own (KWin, GNOME).
  if (!platform::CompositorListsWindows() && !platform::CompositorPicksWindows()) RequireWindowServices();
  AddControls();
  finishCapture(ScreenCapture1->CaptureObject(), kIconObject, " A: ");
}
