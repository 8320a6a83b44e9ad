#include "app/ImageTab.h"

#include <QMouseEvent>
#include <cmath>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>


namespace {
// The pixels of MoveTo(x1,y1) LineTo(x1,y2) LineTo(x2,y2) LineTo(x2,y1)
// LineTo(x1,y1), each line leaving out its end pixel, as one-pixel-thick
// rectangles. A pixel covered by two of them is inverted twice, i.e. left
// unchanged, exactly as with an inverting pen.
QVector<QRect> BandSegments(int x1, int y1, int x2, int y2) {
  QVector<QRect> rects;
  auto vertical = [&](int x, int from, int to) {
    if (from == to) return;
    const int top = from < to ? from : to + 1;
    rects.append(QRect(x, top, 1, std::abs(to - from)));
  };
  auto horizontal = [&](int y, int from, int to) {
    if (from == to) return;
    const int left = from < to ? from : to + 1;
    rects.append(QRect(left, y, std::abs(to - from), 1));
  };
  vertical(x1, y1, y2);
  horizontal(y2, x1, x2);
  vertical(x2, y2, y1);
  horizontal(y1, x2, x1);
  return rects;
}
}  // namespace

// ---- TImageControl -------------------------------------------------------

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {
  resize(105, 105);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImageControl::SetBand(QPoint start, QPoint end, bool visible) {
  if (start == bandStart_ && end == bandEnd_ && visible == bandVisible_) return;
  bandStart_ = start;
  bandEnd_ = end;
  bandVisible_ = visible;
  update();
}

void TImageControl::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const TBitmap& bitmap = picture_.Bitmap();
  if (picture_.Empty() || bitmap.Empty()) return;
  p.setClipRegion(event->region());
  p.drawImage(rect(), bitmap.Image());
  if (!bandVisible_) return;
  // The band inverts whole picture pixels, scaled with the picture.
  const double sx = double(width()) / bitmap.Width();
  const double sy = double(height()) / bitmap.Height();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  for (const QRect& r : BandSegments(bandStart_.x(), bandStart_.y(), bandEnd_.x(), bandEnd_.y())) {
    const QRect clipped = r.intersected(QRect(0, 0, bitmap.Width(), bitmap.Height()));
    if (clipped.isEmpty()) continue;
    const int left = int(std::lround(clipped.left() * sx));
    const int top = int(std::lround(clipped.top() * sy));
    const int right = std::max(left + 1, int(std::lround((clipped.right() + 1) * sx)));
    const int bottom = std::max(top + 1, int(std::lround((clipped.bottom() + 1) * sy)));
    p.fillRect(QRect(left, top, right - left, bottom - top), Qt::white);
  }
}

void TImageControl::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers(), pos.x(), pos.y());
}

void TImageControl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, e->modifiers(), pos.x(), pos.y());
}

void TImageControl::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), pos.x(), pos.y());
}

void TImageControl::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click is also a press, as for any control.
  mousePressEvent(e);
  if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

// ---- TScrollBox ----------------------------------------------------------

TScrollBox::TScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TScrollBox::SetChild(QWidget* child) {
  child_ = child;
  child_->setParent(viewport());
  child_->installEventFilter(this);
  child_->show();
  updateBars();
}

void TScrollBox::SetHorzRange(int range) {
  horzRange_ = std::max(0, range);
  updateBars();
}

void TScrollBox::SetVertRange(int range) {
  vertRange_ = std::max(0, range);
  updateBars();
}

int TScrollBox::HorzRange() const {
  if (horzRange_ >= 0) return horzRange_;
  return child_ ? child_->width() : 0;
}

int TScrollBox::VertRange() const {
  if (vertRange_ >= 0) return vertRange_;
  return child_ ? child_->height() : 0;
}

void TScrollBox::updateBars() {
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, HorzRange() - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, VertRange() - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  placeChild();
}

void TScrollBox::placeChild() {
  if (child_) child_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateBars();
}

void TScrollBox::scrollContentsBy(int, int) { placeChild(); }

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_ && event->type() == QEvent::Resize && (horzRange_ < 0 || vertRange_ < 0))
    updateBars();
  return QAbstractScrollArea::eventFilter(watched, event);
}
