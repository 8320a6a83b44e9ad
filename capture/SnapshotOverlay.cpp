/*
 * Shows a frozen picture of one monitor in a dialog placed over it, and repaints chosen parts on
 * request. The constructor takes the picture before any painting; paintEvent then copies from it.
 * Callers' rectangles and the picture are in physical pixels while Qt paints in logical ones, so
 * PhysicalScale links the two in both directions.
 */
#include "capture/SnapshotOverlay.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>

#include "capture/CaptureMonitor.h"
#include "capture/promptdialog.h"
#include "platform/Screen.h"

TSnapshotOverlay::TSnapshotOverlay(int monitor, bool stayOnTop, int snapshotWaitMs, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::FramelessWindowHint | (stayOnTop ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      M(monitor) {
  // Every paint covers its area with the frozen picture: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  TakeMonitorSnapshot(M, fBmp, snapshotWaitMs);
  PlaceOverMonitor(this, M);
}

void TSnapshotOverlay::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const qreal scale = PhysicalScale();
  const QImage& picture = fBmp.Image();
  const QRect pictureRect(0, 0, fBmp.Width(), fBmp.Height());
  for (const QRect& r : event->region()) {
    const QRectF source(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    // With no background erase, an area reaching past the picture, or a missing picture, must be
    // blacked first or it would keep stale pixels.
    if (!pictureRect.contains(source.toAlignedRect())) p.fillRect(r, Qt::black);
    if (!picture.isNull()) p.drawImage(QRectF(r), picture, source);
    paintedPixels_ += qint64(std::llround(r.width() * scale * r.height() * scale));
  }
}

void TSnapshotOverlay::showEvent(QShowEvent* event) {
  PlaceOverMonitor(this, M);
  QDialog::showEvent(event);
}

bool TSnapshotOverlay::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) PlaceOverMonitor(this, M);
  return QDialog::event(event);
}

void TSnapshotOverlay::CloseInfoWindow() {
  if (frmPosition) delete frmPosition.data();  // a child: its overlay forgets it at once
}

// Keys stop here without reaching QDialog, whose own handler would close the dialog on Escape.
void TSnapshotOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }

qreal TSnapshotOverlay::PhysicalScale() const { return platform::PhysicalScale(screen()); }

TPoint TSnapshotOverlay::EventPoint(const QPointF& logical) const {
  const qreal scale = PhysicalScale();
  return {platform::ToPhysical(logical.x(), scale), platform::ToPhysical(logical.y(), scale)};
}

void TSnapshotOverlay::RepaintPhysical(const std::vector<TRect>& rects) {
  const qreal scale = PhysicalScale();
  QRegion region;
  for (const TRect& r : rects) {
    if (r.IsEmpty()) continue;
    if (scale == 1.0) {
      region += QRect(r.Left, r.Top, r.Width(), r.Height());
    } else {
      // Rounding outwards keeps partly covered edge pixels: at scale 1.5, physical 10 to 20
      // becomes logical 6 to 14, which covers physical 9 to 21.
      const int l = int(std::floor(r.Left / scale)), t = int(std::floor(r.Top / scale));
      const int rr = int(std::ceil(r.Right / scale)), b = int(std::ceil(r.Bottom / scale));
      region += QRect(l, t, rr - l, b - t);
    }
  }
  // Rectangle by rectangle: a thin ring painted as one region costs about
  // twice as much in Qt's clipping as its four sides painted separately.
  region &= rect();
  // repaint() paints before it returns, so the picture must already be up to date; an empty region
  // paints nothing.
  for (const QRect& r : region) repaint(r);
}
