// Selecting a rectangle on an image with the mouse, and cropping it into a new tab.
#include "app/FrmMain.h"
#include "app/ImageList.h"
#include "app/Zoom.h"

// Both points end up equal, and EditCrop1Execute refuses such a selection, so old coordinates
// can't be cropped. closeActiveTab runs this before deleting the page, which keeps bandImage_ from
// pointing at a deleted control.
void TFormMain::dropSelection() {
  if (bandImage_) bandImage_->SetBand({}, {}, false);
  bandImage_ = nullptr;
  RubberbandVisible = false;
  bLeftDown = false;
  pointStart = pointEnd = QPoint(0, 0);
}

// bandImage_ remembers which control shows the band, so hiding it reaches that control and not
// simply the active tab's.
void TFormMain::DrawRubberband(bool visible) {
  TTabSheet* page = ActivePage();
  if (!page) return;
  TImageControl* image = page->Tag;
  if (!visible) {
    if (bandImage_) bandImage_->SetBand({}, {}, false);
    bandImage_ = nullptr;
    return;
  }
  // A picture that holds nothing gets a white bitmap of the control's size
  // the first time something is drawn on it.
  if (image->Picture().GetKind() == TPicture::Kind::None) {
    // An empty bitmap would make the control's painting return early, and the band would not show.
    TBitmap white(image->width(), image->height());
    white.Image().fill(0xffffffffu);
    image->Picture().AssignBitmap(std::move(white));
  }
  // A band left on another control is hidden first, so one control at most shows it.
  if (bandImage_ && bandImage_ != image) bandImage_->SetBand({}, {}, false);
  bandImage_ = image;
  image->SetBand(pointStart, pointEnd, true);
}

void TFormMain::NewImageMouseDown(TImageControl*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                  int y) {
  TTabSheet* page = ActivePage();
  if (!page) return;
  bLeftDown = false;
  if (!crossCursor_) crossCursor_.emplace(Qt::CrossCursor);
  if (RubberbandVisible) {
    DrawRubberband(false);
    RubberbandVisible = false;
  }
  if (button == Qt::LeftButton) {
    bLeftDown = true;
    // Equal points are an empty selection: a click without a drag leaves nothing to crop.
    pointStart = pointEnd = QPoint(x, y);
  }
  if (page->Tag) {
    StatusBar1->SetPanelText(StatusPanel::Pointer, QString("(%1,%2").arg(x).arg(y));
    StatusBar1->SetPanelText(StatusPanel::DragSize, QString());
  }
}

void TFormMain::NewImageMouseMove(TImageControl*, Qt::KeyboardModifiers, int x, int y) {
  if (!ActivePage()) return;
  StatusBar1->SetPanelText(StatusPanel::Pointer, QString("(%1 , %2)").arg(x).arg(y));
  if (!bLeftDown) return;
  pointEnd = QPoint(x, y);
  DrawRubberband(true);
  RubberbandVisible = true;
  // The size is signed: a drag from (50,40) to (20,60) shows (-30 , 20).
  StatusBar1->SetPanelText(StatusPanel::DragSize,
                           QString("(%1 , %2)").arg(x - pointStart.x()).arg(y - pointStart.y()));
}

// The band and its points stay after the release, for EditCrop1Execute to use.
void TFormMain::NewImageMouseUp(TImageControl*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
  if (!ActivePage() || !bLeftDown) return;
  crossCursor_.reset();
  bLeftDown = false;
  pointEnd = QPoint(x, y);
}

void TFormMain::EditCrop1Execute() {
  TTabSheet* source = ActivePage();
  // The end must lie right of and below the start, so a click or a drag up or to the left crops
  // nothing.
  if (!source || pointEnd.x() <= pointStart.x() || pointEnd.y() <= pointStart.y()) return;
  DrawRubberband(false);
  RubberbandVisible = false;
  // Cut from the picture's pixels (decoded ones for a JPEG), clipped to the picture.
  const TBitmap& pixels = source->Tag->Picture().Bitmap();
  // The end point is exclusive: (10,10) to (30,25) is 20 by 15 pixels, and a picture 25 pixels
  // wide clips that to 15 by 15.
  const QRect wanted(pointStart, QSize(pointEnd.x() - pointStart.x(), pointEnd.y() - pointStart.y()));
  const QRect area = wanted.intersected(QRect(0, 0, pixels.Width(), pixels.Height()));
  if (area.isEmpty()) return;
  TBitmap crop(pixels.Image().copy(area));

  // From here the new tab is the active one and the selection points are cleared, so the pixels
  // had to be copied before.
  AddControls();
  // The size is read before crop is moved into the picture.
  StatusBar1->SetPanelText(StatusPanel::PictureSize,
                           QString("A: %1 px L: %2 px").arg(crop.Height()).arg(crop.Width()));
  Image->Picture().AssignBitmap(std::move(crop));
  Image->PictureChanged();
  setScrollRanges(ActivePage());
  bLeftDown = false;
  pointStart = pointEnd = QPoint(0, 0);
  repaint();
  TrackBar1->setToolTip(QString("%1%").arg(TrackBar1->value()));
  PctBtn->setText(QString("%1%").arg(TrackBar1->value()));
  applyZoom();
  SetTabImageIndex(TabSheet, kIconCrop);
}
