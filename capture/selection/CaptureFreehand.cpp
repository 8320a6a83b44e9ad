/*
 * Records the pointer's path over a frozen monitor picture and cuts out what it encloses. The Qt
 * mouse handlers turn positions into physical pixels and pass them to the Form methods: a press
 * sets fDragging, later moves append to Points and flip a segment in inverted_, and the left
 * release runs CutPolygon before the dialog closes as accepted. paintEvent merges fBmp with
 * inverted_ while drawing, and outlineBox_ limits that work to the area the stroke has touched.
 */
#include "capture/selection/CaptureFreehand.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QRegion>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "platform/Raster.h"
#include "platform/Screen.h"

namespace CaptureFreehand {
TCaptureFreehandForm* CaptureFreehandForm = nullptr;
}  // namespace CaptureFreehand

namespace {
QString SizeText(int a, int b) { return QStringLiteral("%1 x %2 pixels").arg(a).arg(b); }

// An empty operand is skipped, so its coordinates cannot stretch the result; the first segment's
// box thus becomes outlineBox_ as it is. Otherwise {10, 10, 20, 20} and {15, 5, 30, 12} give {10,
// 5, 30, 20}.
TRect United(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}
}  // namespace

QCursor TCaptureFreehandForm::FreehandCursor() {
  return QCursor(QPixmap(QStringLiteral(":/cursors/CURSOR_2.png")), 6, 0);
}

TCaptureFreehandForm::TCaptureFreehandForm(QWidget* parent)
    : TSnapshotOverlay(platform::PrimaryMonitorIndex(), /*stayOnTop=*/false, /*snapshotWaitMs=*/0, parent) {
  setObjectName(QStringLiteral("CaptureFreehandForm"));
  setWindowTitle(QStringLiteral("Capture Freehand"));
  setCursor(FreehandCursor());
  setMouseTracking(true);  // after a right or middle press the stroke follows the bare pointer
  fCapBMP.SetPixelFormat(TPixelFormat::pf24bit);
  CaptureFreehand::CaptureFreehandForm = this;
}

TCaptureFreehandForm::~TCaptureFreehandForm() {
  // Cleared only while it still points here, so a newer overlay's pointer survives the end of an
  // older one.
  if (CaptureFreehand::CaptureFreehandForm == this) CaptureFreehand::CaptureFreehandForm = nullptr;
}

void TCaptureFreehandForm::showEvent(QShowEvent* event) {
  TSnapshotOverlay::showEvent(event);
  raise();
  activateWindow();
}

// Points is not cleared, so a second press carries on the same stroke. The press position is not
// added to it either: the outline begins at the first move.
void TCaptureFreehandForm::FormMouseDown(Qt::MouseButton, int X, int Y) {
  fDragging = true;
  fRect = {X, Y, X, Y};
  if (ShowHint) QToolTip::showText(platform::ToQtGlobal(platform::CursorPos()), SizeText(X, Y), this);
}

void TCaptureFreehandForm::FormMouseMove(int X, int Y) {
  if (!fDragging) return;
  // The first move has no predecessor to draw from, so the line appears from the second one on.
  if (!Points.empty()) InvertSegment(Points.back(), {X, Y});
  fXMin = std::min(fXMin, X);
  fYMin = std::min(fYMin, Y);
  fXMax = std::max(fXMax, X);
  fYMax = std::max(fYMax, Y);
  Points.push_back({X, Y});
  // Height first.
  if (ShowHint) {
    const QString text = SizeText(fYMax - fYMin, fXMax - fXMin);
    QToolTip::showText(platform::ToQtGlobal(platform::CursorPos()), text, this);
  }
  fRect.Right = X;
  fRect.Bottom = Y;
}

// Other buttons' releases leave fDragging set. A left release without any recorded move still
// accepts, with fCapBMP left as it was.
void TCaptureFreehandForm::FormMouseUp(Qt::MouseButton button, int, int) {
  if (button != Qt::LeftButton) return;
  if (!Points.empty()) CutPolygon();
  fDragging = false;
  done(QDialog::Accepted);
}

void TCaptureFreehandForm::FormKeyDown(int key) {
  if (key == Qt::Key_F8) CloseInfoWindow();
}

void TCaptureFreehandForm::InvertSegment(TPoint from, TPoint to) {
  const int w = fBmp.Width(), h = fBmp.Height();
  if (w <= 0 || h <= 0) return;
  // One byte per pixel in rows of w, allocated at the first segment; with w = 1920, pixel (5, 7)
  // is at 7 * 1920 + 5 = 13445.
  if (inverted_.empty()) inverted_.assign(size_t(w) * size_t(h), 0);
  TRect touched;
  bool any = false;
  LineDDA(from.X, from.Y, to.X, to.Y, [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    // A flip rather than a set: a pixel crossed twice shows the picture again. As each segment
    // omits its end point, a joint is flipped by just the segment that starts there.
    inverted_[size_t(y) * size_t(w) + size_t(x)] ^= 1;
    if (!any) {
      touched = {x, y, x + 1, y + 1};
      any = true;
    } else {
      touched = {std::min(touched.Left, x), std::min(touched.Top, y), std::max(touched.Right, x + 1),
                 std::max(touched.Bottom, y + 1)};
    }
  });
  if (!any) return;
  outlineBox_ = United(outlineBox_, touched);
  RepaintPhysical({touched});
}

void TCaptureFreehandForm::paintEvent(QPaintEvent* event) {
  TSnapshotOverlay::paintEvent(event);
  if (outlineBox_.IsEmpty() || inverted_.empty()) return;
  QPainter p(this);
  const qreal scale = PhysicalScale();
  const int w = fBmp.Width();
  for (const QRect& logical : event->region()) {
    // Rounded outward, so a partly covered pixel is redrawn too: at scale 1.5, logical x 3 with
    // width 1 spans 4.5 to 6 and gives pixels 4 and 5.
    const int l = int(std::floor(logical.x() * scale)), t = int(std::floor(logical.y() * scale));
    const int r = int(std::ceil((logical.x() + logical.width()) * scale));
    const int b = int(std::ceil((logical.y() + logical.height()) * scale));
    const TRect area = TRect{l, t, r, b}.Intersected(outlineBox_);
    if (area.IsEmpty()) continue;
    // The picture of that area with the outline's pixels inverted.
    QImage part = fBmp.Image().copy(area.Left, area.Top, area.Width(), area.Height());
    for (int y = area.Top; y < area.Bottom; ++y) {
      const uint8_t* flags = inverted_.data() + size_t(y) * size_t(w);
      // The mask flips red, green and blue but keeps alpha; this relies on 32-bit pixels in the
      // copied image.
      QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(y - area.Top));
      for (int x = area.Left; x < area.Right; ++x)
        if (flags[x]) line[x - area.Left] ^= 0x00ffffffu;
    }
    p.drawImage(QRectF(area.Left / scale, area.Top / scale, area.Width() / scale, area.Height() / scale),
                part);
  }
}

// Needs at least one point, since it reads front() and subtracts 1 from the unsigned size.
void TCaptureFreehandForm::CutPolygon() {
  int minX = Points.front().X, maxX = minX, minY = Points.front().Y, maxY = minY;
  for (const TPoint& p : Points) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  // The right and bottom edges are exclusive: points from x = 10 to x = 50 give a width of 40. A
  // straight horizontal or vertical stroke has no area, so nothing is copied.
  const int w = maxX - minX, h = maxY - minY;
  TBitmap cut(w, h);
  cut.Image().fill(0xffffffffu);
  cut.SetPixelFormat(TPixelFormat::pf24bit);
  // The last point closes nothing: the polygon is all points but the last,
  // and fewer than three vertices enclose nothing.
  if (Points.size() - 1 >= 3 && !cut.Empty()) {
    QPolygon polygon;
    polygon.reserve(qsizetype(Points.size() - 1));
    for (size_t i = 0; i + 1 < Points.size(); ++i) polygon << QPoint(Points[i].X - minX, Points[i].Y - minY);
    // The polygon is relative to the box's corner; clipping keeps the copy within the bitmap.
    const QRegion inside = QRegion(polygon, Qt::WindingFill) & QRect(0, 0, w, h);
    for (const QRect& r : inside)
      CopyPixels(cut, r.x(), r.y(), fBmp, TRect::FromSize(minX + r.x(), minY + r.y(), r.width(), r.height()));
  }
  fCapBMP = std::move(cut);
  // Emptied so that a further release cannot cut the same stroke again.
  Points = {};
}

void TCaptureFreehandForm::mousePressEvent(QMouseEvent* event) {
  const TPoint p = EventPoint(event->position());
  FormMouseDown(event->button(), p.X, p.Y);
}

void TCaptureFreehandForm::mouseMoveEvent(QMouseEvent* event) {
  const TPoint p = EventPoint(event->position());
  FormMouseMove(p.X, p.Y);
}

void TCaptureFreehandForm::mouseReleaseEvent(QMouseEvent* event) {
  const TPoint p = EventPoint(event->position());
  FormMouseUp(event->button(), p.X, p.Y);
}

// The base handler is not called, and the event is accepted so that it goes no further.
void TCaptureFreehandForm::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event->key());
  event->accept();
}
