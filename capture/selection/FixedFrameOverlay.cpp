/*
 * Moves a frame of given size with the pointer and cuts what it encloses from the frozen picture.
 * PlaceFrame derives the far corners from the near one, so each handler erases the old frame
 * first, while the old corners still stand.
 */
#include "capture/selection/FixedFrameOverlay.h"

#include "capture/CaptureMonitor.h"
#include "platform/Screen.h"

namespace {
constexpr QRgb kRed = qRgb(255, 0, 0);
}

TFixedFrameOverlay::TFixedFrameOverlay(const TFixedFrameKind& kind, int monitor, QWidget* parent)
    : TSelectionOverlay(monitor, *kind.FrameMask, *kind.FramePhase, kRed, kind.StayOnTop, parent),
      kind_(kind) {
  setObjectName(QString::fromLatin1(kind.ObjectName));
  setWindowTitle(QString::fromLatin1(kind.Title));
  setCursor(Qt::SizeAllCursor);
  setMouseTracking(true);  // the frame follows the pointer without a button held
  fBmp.SetPixelFormat(kind.Format);
  RectBitmap.SetPixelFormat(kind.Format);
  const TRect area = MonitorRect(M);
  const TPoint p = platform::CursorPos();
  // The pointer comes in screen coordinates: at X 2000 on a monitor starting at 1920 the frame
  // starts at 80.
  PlaceFrame(p.X - area.Left, p.Y - area.Top);
}

void TFixedFrameOverlay::PlaceFrame(int X, int Y) {
  X1 = X;
  Y1 = Y;
  // During the constructor this virtual call reaches only this class's version, the kind's own
  // size.
  X2 = X1 + FrameWidth();
  Y2 = Y1 + FrameHeight();
  DrawSelectionFrame();
}

void TFixedFrameOverlay::FormMouseDown(Qt::MouseButton, int X, int Y) {
  EraseSelectionFrame();
  PlaceFrame(X, Y);
  fRect = {X1, Y1, X2, Y2};
}

void TFixedFrameOverlay::FormMouseMove(Qt::MouseButtons buttons, int X, int Y) {
  EraseSelectionFrame();
  PlaceFrame(X, Y);
  if (buttons & Qt::LeftButton) fRect = {X1, Y1, X2, Y2};
}

void TFixedFrameOverlay::FormMouseUp(Qt::MouseButton button, int, int) {
  if (button != Qt::LeftButton) return;
  CaptureTheFrame(kind_.Format);
  done(QDialog::Accepted);
}

void TFixedFrameOverlay::CaptureTheFrame(TPixelFormat format) {
  // Taken afresh from the corners, so that arrow-key moves since the last press count.
  fRect = {X1, Y1, X2, Y2};
  if (fRect.IsEmpty()) return;
  EraseSelectionFrame();
  CutSelection(fRect, format);
}
