#pragma once
// The common ground of the selection overlays: a window covering one monitor
// 1:1 that shows a frozen picture of it (fBmp) and an animated dashed frame
// whose dashes travel around the rectangle every 100 ms.
//
// The frame lives only on the window's surface, never in fBmp: drawing it
// repaints its own pixels, erasing it repaints the 2-pixel ring under it from
// fBmp. Nothing else of the window is repainted on a mouse move or a tick.
#include <QImage>
#include <QPoint>
#include <QRgb>
#include <cstdint>
#include <vector>

#include "capture/SnapshotOverlay.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

class QPainter;
class QTimer;

// One pixel of the walk around a frame and the colour it gets.
struct TFramePixel {
  TPoint P;
  QRgb Color;
};

// Steps the dash mask to the next pixel of a frame (one bit left, wrapping
// from 128 to 1); true when that pixel gets the dark colour (32, 64, 128).
inline bool FramePixel(uint8_t& frameMask) {
  frameMask = uint8_t(frameMask << 1);
  if (frameMask == 0) frameMask = 1;
  return frameMask >= 32;
}

// Walks the frame with corners (x1, y1) and (x2, y2); the overlays draw it so:
// the four edges (x1,y1)->(x2,y1)->(x2,y2)->(x1,y2)->(x1,y1) with LineDDA, end
// points excluded, so every perimeter pixel comes once (coinciding corners:
// none). frameMask starts at phase and steps one bit left per pixel (wrapping
// to 1 after 128); bits 1..16 give white, 32..128 give dark. frameMask keeps
// the last value, as a drawing leaves it.
std::vector<TFramePixel> WalkSelectionFrame(int x1, int y1, int x2, int y2, uint8_t phase, uint8_t& frameMask,
                                            QRgb dark);

// A frame as drawn on an overlay's surface: one small image per edge, in
// walking order, so that where edges overlap (a frame of zero width or
// height) the later pixel wins as it would on a canvas set pixel by pixel.
struct TFrameStrip {
  QPoint At;  // physical pixels
  QImage Pixels;
  TRect Box() const { return TRect::FromSize(At.x(), At.y(), Pixels.width(), Pixels.height()); }
};
// The strips of WalkSelectionFrame(x1, y1, x2, y2, phase, frameMask, dark).
std::vector<TFrameStrip> FrameStrips(int x1, int y1, int x2, int y2, uint8_t phase, uint8_t& frameMask,
                                     QRgb dark);
// Draws strips on a surface of `scale` physical pixels per logical unit.
void PaintFrameStrips(QPainter& painter, const std::vector<TFrameStrip>& strips, qreal scale);

// The animation step: 128 -> 32 -> 8 -> 2 -> 128.
uint8_t NextFramePhase(uint8_t phase);

// Pixels repainted to erase the frame with those corners: the normalised
// rectangle grown by 1 on every side, less the rectangle shrunk by 1.
std::vector<TRect> FrameRing(int x1, int y1, int x2, int y2);

class TSelectionOverlay : public TSnapshotOverlay {
  Q_OBJECT
 public:
  ~TSelectionOverlay() override;

  QTimer* Timer1 = nullptr;
  // Frame corners in overlay (= capture monitor) coordinates.
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  TRect fRect;
  TBitmap RectBitmap;  // the captured selection; empty until a capture

  // The animation tick: next phase, frame drawn again over the old one.
  virtual void Timer1Timer();

  // The kinds' mouse handlers, in overlay coordinates (physical pixels).
  virtual void FormMouseDown(Qt::MouseButton button, int X, int Y) = 0;
  virtual void FormMouseMove(Qt::MouseButtons buttons, int X, int Y) = 0;
  virtual void FormMouseUp(Qt::MouseButton button, int X, int Y) = 0;
  // Enter: the kind's capture in the device's pixel format, then OK (also
  // when nothing was cut). Arrows: frame and pointer one pixel that way. F8:
  // closes the info window. Other keys, modifiers included, do nothing.
  void FormKeyDown(int key);

 protected:
  // Covers `monitor` with its snapshot. frameMask / framePhase are the
  // overlay kind's shared frame state; dark is the colour of the dark dashes;
  // stayOnTop as the kind wants it.
  TSelectionOverlay(int monitor, uint8_t& frameMask, uint8_t& framePhase, QRgb dark, bool stayOnTop,
                    QWidget* parent = nullptr);

  void DrawSelectionFrame();
  void EraseSelectionFrame();
  // Enter's capture: the kind's cut into RectBitmap in the given format.
  virtual void CaptureByKey(TPixelFormat format) = 0;

  // RectBitmap := the area of the frozen picture (not of the live screen, so
  // neither the frame nor a window above the overlay can get into the image).
  // Parts of the area outside the monitor come out black.
  void CutSelection(const TRect& area, TPixelFormat format);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Comes up above everything and takes the keyboard.
  void showEvent(QShowEvent* event) override;

  uint8_t& FrameMask_;
  uint8_t& FramePhase_;

 private:
  QRgb dark_;
  std::vector<TFrameStrip> frame_;  // the frame as drawn on the surface now
};
