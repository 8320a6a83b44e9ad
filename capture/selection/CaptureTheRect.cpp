/*
 * Turns a left-button drag over the frozen monitor picture into a bitmap. A press collapses the
 * frame to one point, moves with the left button held stretch it from there, and the left release
 * cuts the area and ends the dialog. X1 to Y2 keep the corners as dragged and are the source of
 * the cut. fRect follows the drag unsorted for the size readout and is sorted only at the cut.
 */
#include "capture/selection/CaptureTheRect.h"

#include <QEvent>
#include <QFontMetrics>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "capture/CaptureMonitor.h"
#include "capture/PixelFormatFix.h"
#include "capture/promptdialog.h"
#include "platform/Screen.h"

namespace CaptureTheRect {
uint8_t FrameMask = 0;
uint8_t FramePhase = 128;
TCaptureRectForm* CaptureRectForm = nullptr;
}  // namespace CaptureTheRect

namespace {
QString SizeText(int a, int b) { return QStringLiteral("%1 x %2 pixels").arg(a).arg(b); }
}  // namespace

TCaptureRectForm::TCaptureRectForm(int requestedMonitor, QWidget* parent)
    : TSelectionOverlay(CaptureMonitor(requestedMonitor), CaptureTheRect::FrameMask,
                        CaptureTheRect::FramePhase, qRgb(0, 0, 0), /*stayOnTop=*/true, parent) {
  setObjectName(QStringLiteral("CaptureRectForm"));
  setWindowTitle(QStringLiteral("Capture Selection"));
  setCursor(Qt::CrossCursor);
  FixPixelFormat(RectBitmap);
}

TCaptureRectForm::~TCaptureRectForm() {
  // The comparison keeps a dying overlay from clearing the pointer when it already names another
  // one.
  if (CaptureTheRect::CaptureRectForm == this) CaptureTheRect::CaptureRectForm = nullptr;
}

// With the monitor's left edge at 1920 and fRect.Left at 100, screen X 2050 gives 30. Before the
// cut fRect.Left is where the drag began, even when it runs leftwards.
int TCaptureRectForm::ScreenToBitmapX(int SX) const { return SX - (MonitorRect(M).Left + fRect.Left); }

int TCaptureRectForm::ScreenToBitmapY(int SY) const { return SY - (MonitorRect(M).Top + fRect.Top); }

// A press of any button restarts the selection, but only a left release ends it.
void TCaptureRectForm::FormMouseDown(Qt::MouseButton, int X, int Y) {
  if (ShowHint) QToolTip::showText(platform::ToQtGlobal(platform::CursorPos()), SizeText(X, Y), this);
  EraseSelectionFrame();
  X1 = X2 = X;
  Y1 = Y2 = Y;
  fRect = {X, Y, X, Y};
}

void TCaptureRectForm::FormMouseMove(Qt::MouseButtons buttons, int X, int Y) {
  if (!(buttons & Qt::LeftButton)) return;
  EraseSelectionFrame();
  X2 = X;
  Y2 = Y;
  DrawSelectionFrame();
  fRect.Right = X;
  fRect.Bottom = Y;
  if (ShowHint) ShowSizeReadout(X, Y);
}

void TCaptureRectForm::ShowSizeReadout(int X, int Y) {
  const QString text = SizeText(std::abs(fRect.Right - fRect.Left), std::abs(fRect.Bottom - fRect.Top));
  const QFontMetrics metrics = fontMetrics();
  const int w = metrics.horizontalAdvance(text);
  const int h = metrics.height();
  const TRect primary = MonitorRect(platform::PrimaryMonitorIndex());
  if (std::abs(X) > primary.Width() - (w + 8) || std::abs(Y) > primary.Height() - 2 * h) {
    QToolTip::hideText();
    return;
  }
  // Just below the selection's lower right corner.
  TPoint at;
  // On a drag down and to the right the pointer itself is at that corner; otherwise the corner is
  // built from the larger coordinates and moved from monitor to screen coordinates.
  if (fRect.Left < fRect.Right && fRect.Top < fRect.Bottom) {
    at = platform::CursorPos();
    at.Y += h + 2;
  } else {
    const TRect monitor = MonitorRect(M);
    at = {monitor.Left + std::max(fRect.Left, fRect.Right),
          monitor.Top + std::max(fRect.Top, fRect.Bottom) + h + 2};
  }
  QToolTip::showText(platform::ToQtGlobal(at), text, this);
}

void TCaptureRectForm::FormMouseUp(Qt::MouseButton button, int, int) {
  if (button != Qt::LeftButton) return;
  CaptureTheSelection(TPixelFormat::pf24bit);
  done(QDialog::Accepted);
}

void TCaptureRectForm::CaptureTheSelection(TPixelFormat format) {
  // Built from X1 to Y2 because the arrow keys move only those, not fRect. A drag from (300, 200)
  // to (100, 50) gives {100, 50, 300, 200}.
  fRect = {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  if (fRect.IsEmpty()) return;
  EraseSelectionFrame();
  CutSelection(fRect, format);
}
