// The scrolling capture's preparation: the window, the rectangle that holds
// one screenful, the exception line, the pointer parked out of the way and
// what to put back at the end.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWidget>

#include "capture/CaptureError.h"
#include "capture/CaptureGeometry.h"
#include "capture/CaptureMonitor.h"
#include "capture/PixelFormatFix.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/Input.h"
#include "platform/Screen.h"

namespace scrolling {

namespace {
// The rectangle an exception line names must lie inside the window: offsets
// are checked before anything the size of the rectangle is made.
void CheckInsideWindow(const TRect& c, const TRect& window) {
  if (c.IsEmpty()) return;
  if (c.Intersected(window) != c)
    throw ECaptureError(QStringLiteral(
        "A linha de exceção da janela descreve um retângulo que sai da janela; corrija os seus recortes."));
}
}  // namespace

TScrollCapture::TScrollCapture(TScreenCapture& owner) : c_(owner) {}

TScrollCapture::~TScrollCapture() {
  c_.scroll_ = nullptr;
  if (pointerMoved_) platform::SetCursorPos(pointerBefore_);
}

TScrollCapture::Prepared TScrollCapture::Prepare(platform::WindowHandle w, int mode,
                                                 const QString& exceptions) {
  const TRect WR = platform::WindowRect(w);
  const TRect CR = platform::ClientRect(w);
  if (WR.IsEmpty()) return Prepared::NoWindow;

  pointerBefore_ = platform::CursorPos();
  pointerMoved_ = true;
  const TRect desktop = platform::VirtualScreen();
  s_.Window = w;
  s_.Parked = {desktop.Right + 10, desktop.Bottom + 10};
  platform::SetCursorPos(s_.Parked);
  platform::ActivateWindow(w);
  QAbstractScrollArea* own = OwnScrollArea(w);
  if (own) {
    own->window()->activateWindow();
    own->setFocus();
  }
  s_.Foreign = own == nullptr && QWidget::find(WId(w)) == nullptr;
  QCoreApplication::processEvents();

  const int NW = WR.Width() - CR.Width();
  const int NH = WR.Height() - (CR.Height() - 1);
  const QString className = platform::ClassName(w).left(253);
  int x1o = 0, y1o = 0, x2o = 0, y2o = 0;
  bool stoponnochange = false;  // the scan always stops when a step changes nothing
  QString extras;
  const int line =
      c_.CalcWindowExceptions(className, exceptions, x1o, y1o, x2o, y2o, mode, stoponnochange, extras);
  TRect C;
  if (line >= 0) {
    C = {WR.Left + x1o, WR.Top + y1o, WR.Right - x2o, WR.Bottom - y2o};
    CheckInsideWindow(C, WR);
  } else if (className == QLatin1String("Internet Explorer_Server")) {
    C = {WR.Left, WR.Top, WR.Right - TScreenCapture::JR_GetSystemMetrics_XVScroll() - (NW + 2),
         WR.Bottom - TScreenCapture::JR_GetSystemMetrics_YHScroll() - (NH + 1)};
  } else if (className == QLatin1String("MozillaWindowClass")) {
    C = WR;
    mode = 2;
  } else if (own) {
    // A scroll area's client area is its viewport: the frame and the scroll
    // bars stay out.
    const QWidget* vp = own->viewport();
    C = platform::FromQtGlobal(QRect(vp->mapToGlobal(QPoint(0, 0)), vp->size()));
  } else {
    C = CR;
  }
  c_.fObjectRLeft = C.Left;
  c_.fObjectRTop = C.Top;
  c_.fObjectRWidth = C.Width();
  c_.fObjectRHeight = C.Height();
  s_.Capture = C;
  s_.Mode = s_.AskedMode = mode;
  if (C.Width() <= 0 || C.Height() <= 0) return Prepared::EmptyRectangle;
  CheckCaptureSize(C.Width(), C.Height());

  c_.scroll_ = &s_;
  damage_ = std::make_unique<platform::ScreenDamage>(C);
  hPos_ = Position(w, true);
  vPos_ = Position(w, false);
  if (s_.Foreign) shownBefore_ = ReadSettled();
  ApplySystemPalette(c_.fBitmap);
  c_.fRepaintWait = 20;
  return Prepared::Ready;
}

}  // namespace scrolling
