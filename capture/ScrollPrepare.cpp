// The scrolling capture's preparation: the window, the rectangle that holds
// one screenful, the exception line, the pointer parked out of the way and
// what to put back at the end.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWidget>
#include <cstdint>

#include "capture/CaptureError.h"
#include "capture/CaptureGeometry.h"
#include "capture/CaptureMonitor.h"
#include "capture/PixelFormatFix.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Windows.h"

namespace scrolling {

// Prepare cuts it before anything the size of the rectangle is made.
TRect ExceptionRect(const TRect& window, int x1o, int y1o, int x2o, int y2o) {
  // The sums are made in 64 bits, so a huge offset cannot wrap an int and slip past the checks
  // below.
  const int64_t left = int64_t(window.Left) + x1o, top = int64_t(window.Top) + y1o;
  const int64_t right = int64_t(window.Right) - x2o, bottom = int64_t(window.Bottom) - y2o;
  // Offsets cut inwards from each edge, so a negative one fails here: with a window from 100 to
  // 500, 50 and 30 give 150 to 470, but -1 on the left gives 99.
  if (left < window.Left || top < window.Top || right > window.Right || bottom > window.Bottom)
    throw ECaptureError(QStringLiteral(
        "A linha de exceção da janela descreve um retângulo que sai da janela; corrija os seus recortes."));
  // Cuts that meet or cross pass the check above: 250 and 200 on that window give 350 and 300.
  if (left >= right || top >= bottom)
    throw ECaptureError(QStringLiteral(
        "A linha de exceção da janela não deixa nada da janela para capturar; corrija os seus recortes."));
  return {int(left), int(top), int(right), int(bottom)};
}

TScrollCapture::TScrollCapture(TScreenCapture& owner) : c_(owner) {}

TScrollCapture::~TScrollCapture() {
  // The owner's pointer leads into this object's s_, so it must not outlive it.
  c_.scroll_ = nullptr;
  if (pointerMoved_) platform::SetCursorPos(pointerBefore_);
}

TScrollCapture::Prepared TScrollCapture::Prepare(platform::WindowHandle w, int mode,
                                                 const QString& exceptions) {
  const TRect WR = platform::WindowRect(w);
  const TRect CR = platform::ClientRect(w);
  if (WR.IsEmpty()) return Prepared::NoWindow;

  // Saved before the pointer is parked, so the destructor puts it back even when a later step here
  // throws.
  pointerBefore_ = platform::CursorPos();
  pointerMoved_ = true;
  const TRect desktop = platform::VirtualScreen();
  s_.Window = w;
  s_.TopLevel = platform::TopLevelWindow(w);
  s_.Parked = {desktop.Right + 10, desktop.Bottom + 10};
  platform::SetCursorPos(s_.Parked);
  platform::ActivateWindow(w);
  QAbstractScrollArea* own = OwnScrollArea(w);
  if (own) {
    own->window()->activateWindow();
    own->setFocus();
  }
  // Decides how later reads settle and how Restore finds the old position: by scroll bar values,
  // or by comparing screenfuls.
  s_.Foreign = own == nullptr && QWidget::find(WId(w)) == nullptr;
  QCoreApplication::processEvents();

  const int NW = WR.Width() - CR.Width();
  // One more than the plain difference: heights of 600 and 561 give 40.
  const int NH = WR.Height() - (CR.Height() - 1);
  const QString className = platform::ClassName(w).left(253);
  int x1o = 0, y1o = 0, x2o = 0, y2o = 0;
  bool stoponnochange = false;  // the scan always stops when a step changes nothing
  QString extras;
  const int line =
      c_.CalcWindowExceptions(className, exceptions, x1o, y1o, x2o, y2o, mode, stoponnochange, extras);
  TRect C;
  if (line >= 0) {
    C = ExceptionRect(WR, x1o, y1o, x2o, y2o);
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
  // A window smaller than the margins taken off it ends here, before any bitmap is made.
  if (C.Width() <= 0 || C.Height() <= 0) return Prepared::EmptyRectangle;
  CheckCaptureSize(C.Width(), C.Height());

  c_.scroll_ = &s_;
  // Must exist before the first settled read or step, which use it unchecked on another program's
  // window.
  damage_ = std::make_unique<platform::ScreenDamage>(C);
  hPos_ = Position(w, true);
  vPos_ = Position(w, false);
  // Taken before anything scrolls; Restore walks down until the window shows this again.
  if (s_.Foreign) shownBefore_ = ReadSettled();
  ApplySystemPalette(c_.fBitmap);
  c_.fRepaintWait = 20;
  return Prepared::Ready;
}

}  // namespace scrolling
