#pragma once
// Freehand overlay: the user draws an outline with the mouse on a frozen
// picture of the primary monitor. Any press starts (or continues) the stroke,
// which then follows the pointer, button held or not; only the left release
// ends it and cuts the enclosed area (winding rule) out of the frozen picture,
// white outside the outline. The window system's close command cancels.
//
// The outline is an inverted polyline that lives on the window's surface
// only: the frozen picture stays untouched, so the cut never shows it, and a
// move repaints just the new segment.
#include <QCursor>
#include <vector>

#include "capture/SnapshotOverlay.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

class TCaptureFreehandForm : public TSnapshotOverlay {
  Q_OBJECT
 public:
  explicit TCaptureFreehandForm(QWidget* parent = nullptr);
  ~TCaptureFreehandForm() override;

  TBitmap fCapBMP;  // the captured area; 0 x 0 until a capture
  bool fDragging = false;
  TRect fRect;  // Left/Top: the last press; Right/Bottom: the last point
  // Running bounding box of the stroke, for the size readout.
  int fXMin = 1000000, fYMin = 1000000, fXMax = 0, fYMax = 0;
  // The stroke's points in overlay coordinates, one per handled move.
  std::vector<TPoint> Points;

  // The freehand pointer CURSOR_2 (32 x 32, hot spot (6, 0)).
  static QCursor FreehandCursor();

  void FormMouseDown(Qt::MouseButton button, int X, int Y);
  void FormMouseMove(int X, int Y);
  void FormMouseUp(Qt::MouseButton button, int X, int Y);
  void FormKeyDown(int key);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Inverts on the surface the pixels of the line from `from` up to, not
  // including, `to`, and repaints them.
  void InvertSegment(TPoint from, TPoint to);
  // fCapBMP := the bounding box of the points, the polygon of all points but
  // the last filled from the frozen picture, white elsewhere.
  void CutPolygon();

  std::vector<uint8_t> inverted_;  // per monitor pixel: 1 when the surface shows it inverted
  TRect outlineBox_;               // bounds every inverted pixel
};

namespace CaptureFreehand {
// The live overlay, or nullptr.
extern TCaptureFreehandForm* CaptureFreehandForm;
}  // namespace CaptureFreehand
