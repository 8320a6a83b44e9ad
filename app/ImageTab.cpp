/*
 * Shows a tab's picture: one widget paints the bitmap stretched to its own size, with the
 * selection band over it, and the other scrolls that widget. Mouse events leave through the
 * handlers the main window sets, and the band comes back through SetBand. Painting takes the
 * band's points as picture pixels and scales them to the control. In the scroll box, a change of
 * range or view size goes through updateBars, which sets the bars and then moves the child to
 * match.
 */
#include "app/ImageTab.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "platform/Raster.h"

// ---- TImageControl -------------------------------------------------------

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {
  resize(105, 105);
  // The status bar follows the pointer on every move, button held or not.
  setMouseTracking(true);
}

void TImageControl::SetBand(QPoint start, QPoint end, bool visible) {
  if (start == bandStart_ && end == bandEnd_ && visible == bandVisible_) return;
  // Repaint only the strips under the old and the new outline.
  QRegion dirty;
  // The old outline is collected before the fields change; otherwise its inverted pixels would
  // stay on screen.
  if (bandVisible_) dirty += bandRegion(bandStart_, bandEnd_);
  bandStart_ = start;
  bandEnd_ = end;
  bandVisible_ = visible;
  if (bandVisible_) dirty += bandRegion(bandStart_, bandEnd_);
  update(dirty);
}

// Covers the four edges in control coordinates and leaves out the inside, so a drag over a large
// picture repaints little.
QRegion TImageControl::bandRegion(QPoint a, QPoint b) const {
  const TBitmap& bitmap = picture_.Bitmap();
  // This also keeps the divisions below from dividing by zero.
  if (bitmap.Empty()) return {};
  const double sx = double(width()) / bitmap.Width();
  const double sy = double(height()) / bitmap.Height();
  auto strip = [&](int x1, int y1, int x2, int y2) {
    const QRect r =
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
    // The margins absorb rounding. At 200%, an edge at picture column 10 is painted on control
    // columns 20 and 21, and its strip covers 19 to 24.
    return QRect(int(std::floor(r.left() * sx)) - 1, int(std::floor(r.top() * sy)) - 1,
                 int(std::ceil((r.width() + 1) * sx)) + 2, int(std::ceil((r.height() + 1) * sy)) + 2);
  };
  QRegion region;
  region += strip(a.x(), a.y(), a.x(), b.y());
  region += strip(a.x(), b.y(), b.x(), b.y());
  region += strip(b.x(), b.y(), b.x(), a.y());
  region += strip(b.x(), a.y(), a.x(), a.y());
  return region & rect();
}

void TImageControl::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const TBitmap& bitmap = picture_.Bitmap();
  if (picture_.Empty() || bitmap.Empty()) return;
  p.setClipRegion(event->region());
  // The picture is drawn again before the band inverts it, so the inversion starts from the
  // picture's own colours.
  p.drawImage(rect(), bitmap.Image());
  if (!bandVisible_) return;
  // The band inverts whole picture pixels, scaled with the picture; only
  // the pixels inside the repainted area are visited.
  const double sx = double(width()) / bitmap.Width();
  const double sy = double(height()) / bitmap.Height();
  const QRect dirty = event->rect();
  // Converts the repainted area back to picture pixels, widened at the far side: at 200%, control
  // columns 19 to 24 give a left of 9 and a right of 13.
  const TRect clip{int(dirty.left() / sx), int(dirty.top() / sy), int((dirty.right() + 1) / sx) + 1,
                   int((dirty.bottom() + 1) / sy) + 1};
  // This mode flips what is already painted and ignores the fill colour, so the white below has no
  // effect of its own.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  const TRect picture{0, 0, bitmap.Width(), bitmap.Height()};
  for (const TPoint& px : InvertedRectOutlinePixels(
           {bandStart_.x(), bandStart_.y()}, {bandEnd_.x(), bandEnd_.y()}, clip.Intersected(picture))) {
    const int left = int(std::lround(px.X * sx));
    const int top = int(std::lround(px.Y * sy));
    // The far edge is rounded just as the next pixel's near edge is. At 150%, pixel 1 fills column
    // 2 and pixel 2 fills columns 3 and 4, without a gap or an overlap that would invert twice.
    const int right = std::max(left + 1, int(std::lround((px.X + 1) * sx)));
    const int bottom = std::max(top + 1, int(std::lround((px.Y + 1) * sy)));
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
  // The press handler has already run, and NewImageDblClick counts on that order when it drops the
  // cross cursor the press set.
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
  // The viewport becomes the child's owner. Changing the parent hides a widget, hence the show()
  // below.
  child_->setParent(viewport());
  child_->installEventFilter(this);
  child_->show();
  updateBars();
}

void TScrollBox::SetHorzRange(int range) {
  // A negative range means that none is set, so a caller's negative value becomes 0.
  horzRange_ = std::max(0, range);
  updateBars();
}

void TScrollBox::SetVertRange(int range) {
  vertRange_ = std::max(0, range);
  updateBars();
}

int TScrollBox::HorzRange() const {
  // Until a range is set, the child's own size counts.
  if (horzRange_ >= 0) return horzRange_;
  return child_ ? child_->width() : 0;
}

int TScrollBox::VertRange() const {
  if (vertRange_ >= 0) return vertRange_;
  return child_ ? child_->height() : 0;
}

void TScrollBox::updateBars() {
  const QSize view = viewport()->size();
  // The bar covers what does not fit: a range of 800 in a view of 300 scrolls from 0 to 500, and a
  // range that fits gives 0.
  horizontalScrollBar()->setRange(0, std::max(0, HorzRange() - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, VertRange() - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  placeChild();
}

void TScrollBox::placeChild() {
  // The child moves against the bars: at a value of 120 its left edge is at -120.
  if (child_) child_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateBars();
}

void TScrollBox::scrollContentsBy(int, int) { placeChild(); }

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
  // The child's resizing matters only while a range still follows its size. The event is watched
  // here, then passed on.
  if (watched == child_ && event->type() == QEvent::Resize && (horzRange_ < 0 || vertRange_ < 0))
    updateBars();
  return QAbstractScrollArea::eventFilter(watched, event);
}
