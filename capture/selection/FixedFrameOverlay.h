#pragma once
// The fixed-size frame overlays (icon sizes and the caller's size): a frame of
// one size hangs from the pointer over a frozen picture of the monitor. Any
// press places it, the arrows move frame and pointer by one pixel, and a left
// release or Enter cuts the area inside the frame from the frozen picture and
// ends with OK. The window system's close command cancels; Escape does nothing.
//
// The kinds differ only in the data of TFixedFrameKind; each kind is a small
// class of its own that passes its table and its monitor.
#include <cstdint>

#include "capture/selection/SelectionOverlay.h"

struct TFixedFrameKind {
  const char* ObjectName;
  const char* Title;
  int Size;  // side of the square frame; 0 when the caller sets the size
  bool StayOnTop;
  // The declared depth of the snapshot, of RectBitmap and of a cut made by
  // the mouse (a cut made by Enter always has the device's own).
  TPixelFormat Format;
  uint8_t* FrameMask;  // the kind's shared frame state
  uint8_t* FramePhase;
};

class TFixedFrameOverlay : public TSelectionOverlay {
  Q_OBJECT
 public:
  // The frame's size now.
  virtual int FrameWidth() const { return kind_.Size; }
  virtual int FrameHeight() const { return kind_.Size; }

  void FormMouseDown(Qt::MouseButton button, int X, int Y) override;
  void FormMouseMove(Qt::MouseButtons buttons, int X, int Y) override;
  void FormMouseUp(Qt::MouseButton button, int X, int Y) override;

  // fRect := the frame; when it has an area, RectBitmap := the pixels inside
  // it (from the frozen picture) in the given depth.
  void CaptureTheFrame(TPixelFormat format);

 protected:
  // Covers monitor with its snapshot and hangs the frame from the pointer
  // (with the kind's own size: a size the caller sets later shows from the
  // first move on).
  TFixedFrameOverlay(const TFixedFrameKind& kind, int monitor, QWidget* parent);

  void CaptureByKey(TPixelFormat format) override { CaptureTheFrame(format); }
  // Puts the frame's top-left corner at (X, Y) and draws it.
  void PlaceFrame(int X, int Y);

 private:
  const TFixedFrameKind& kind_;
};
