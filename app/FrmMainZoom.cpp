// The main window's zoom: the track bar and its percentage button size the
// active tab's image control.
#include "app/FrmMain.h"
#include "app/ImageTab.h"
#include "app/Zoom.h"

void TFormMain::applyZoom() {
  TTabSheet* page = ActivePage();
  if (!page) return;
  const TPicture& picture = page->Tag->Picture();
  const int zoom = TrackBar1->value();
  page->Tag->resize(ZoomSize(picture.Empty() ? 0 : picture.Width(), zoom),
                    ZoomSize(picture.Empty() ? 0 : picture.Height(), zoom));
}

void TFormMain::TrackBar1Change() {
  TrackBar1->setToolTip(QString("%1% - F12 Reiniciar").arg(TrackBar1->value()));
  PctBtn->setText(QString("%1%").arg(TrackBar1->value()));
  applyZoom();
}

void TFormMain::PctBtnClick() {
  TrackBar1->setValue(100);
  PctBtn->setText(QString("%1%").arg(TrackBar1->value()));
  applyZoom();
}
