#pragma once
// The common ground of every capture overlay: a frameless window covering one
// monitor exactly, 1:1 in physical pixels, that shows a frozen picture of that
// monitor (fBmp) taken when the overlay is made. It stays a managed window, so
// the window system's close command reaches it and cancels; keys do not
// (Escape does nothing but in the window picker).
#include <QDialog>
#include <QPointF>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

class TSnapshotOverlay : public QDialog {
  Q_OBJECT
 public:
  int M = 0;             // index of the capture monitor
  TBitmap fBmp;          // the frozen picture of the monitor
  bool ShowHint = true;  // the overlay's hint display

  // Pixels repainted since the overlay was made (what its drawing costs).
  qint64 PaintedPixels() const { return paintedPixels_; }

  // F8: closes the info window when one is open; nothing otherwise.
  static void CloseInfoWindow();

 protected:
  // Takes the snapshot of `monitor` (after letting the screen settle for
  // snapshotWaitMs) and covers that monitor.
  TSnapshotOverlay(int monitor, bool stayOnTop, int snapshotWaitMs, QWidget* parent);

  // Physical pixels per logical unit of the window: the monitor's pixels
  // over Qt's size of it, which at a fractional Wayland scale is not Qt's
  // device-pixel ratio (KWin's 1.5: Qt draws at 2, KWin shrinks the window).
  qreal PhysicalScale() const;
  // Overlay coordinates of a mouse event, in physical pixels.
  TPoint EventPoint(const QPointF& logical) const;
  // Repaints at once the given rectangles (physical pixels, overlay
  // coordinates), one by one.
  void RepaintPhysical(const std::vector<TRect>& rects);

  // Paints the snapshot's pixels of the repainted region (black beyond them).
  void paintEvent(QPaintEvent* event) override;
  // The window manager may nudge the window while mapping or activating it.
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  qint64 paintedPixels_ = 0;
};
