// The scrolling capture: scrolls a window step by step, confirms how far
// each step moved its content, and stitches what each step uncovered. This
// file holds the public helpers (exception lines, the marker, the scroll
// steps and waits) and the capture's outline; its steps live in
// ScrollPrepare, ScrollScan, ScrollStitch and ScrollRestore.
//
// Windows of our own process are scrolled through their scroll bars; other
// programs' windows with the wheel, and with keys only in mode 2, which asks
// for them by name: a terminal would take Page Down as input to the program
// running in it.
#include "capture/ScrollCapture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/PixelFormatFix.h"
#include "capture/ScreenCapture.h"
#include "platform/ContentShift.h"
#include "platform/Input.h"
#include "platform/Raster.h"
#include "platform/Screen.h"
#include "platform/Windows.h"

using platform::WindowHandle;

namespace scrolling {

long long RepaintWaitTotalMs = 0;
long long SettleTotalMs = 0;
long long LongestPaintGapMs = 0;
TimeSpent Spent;
void (*AfterStepHook)(int) = nullptr;

namespace {
const QString& TraceFolder() {
  static const QString folder = qEnvironmentVariable("LUMEDA_SCROLL_TRACE");
  return folder;
}
QElapsedTimer& TraceClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}
}  // namespace

bool Tracing() { return !TraceFolder().isEmpty(); }

void Trace(const char* format, ...) {
  if (!Tracing()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "scroll %6lld %s\n", TraceClock().elapsed(), text);
}

void TraceScreen(const char* what, const TBitmap& screen) {
  if (!Tracing()) return;
  static int n = 0;
  const QString name = QStringLiteral("%1/%2-%3.png")
                           .arg(TraceFolder())
                           .arg(++n, 4, 10, QLatin1Char('0'))
                           .arg(QLatin1String(what));
  screen.Image().save(name);
  Trace("screen %s -> %s", what, qPrintable(name));
}

int LinesOf(const TBitmap& b, bool horizontal) { return horizontal ? b.Width() : b.Height(); }

QAbstractScrollArea* OwnScrollArea(WindowHandle w) {
  QWidget* widget = w ? QWidget::find(WId(w)) : nullptr;
  if (!widget) return nullptr;
  for (QWidget* p = widget; p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
    if (p->isWindow()) break;
  }
  QAbstractScrollArea* best = nullptr;
  long long bestSize = 0;
  for (QAbstractScrollArea* area : widget->findChildren<QAbstractScrollArea*>()) {
    const long long size = (long long)area->width() * area->height();
    if (area->isVisible() && size > bestSize) {
      best = area;
      bestSize = size;
    }
  }
  return best;
}

std::optional<int> Position(WindowHandle w, bool horizontal) {
  if (QAbstractScrollArea* area = OwnScrollArea(w))
    return (horizontal ? area->horizontalScrollBar() : area->verticalScrollBar())->value();
  return std::nullopt;
}

}  // namespace scrolling

using scrolling::MarkerBand;
using scrolling::MarkerBandAcross;
using scrolling::OwnScrollArea;

namespace {
constexpr unsigned VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_HOME = 0x24, VK_LEFT = 0x25, VK_RIGHT = 0x27;

// Exception texts longer than this are refused: they are lines a user wrote.
constexpr qsizetype kMaxExceptionText = 1 << 20;

enum class Dir { Down, Up, Right, Left };

Qt::Key QtKey(unsigned vk) {
  switch (vk) {
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    default: return Qt::Key_Right;
  }
}

void SendOwnKey(QWidget* target, unsigned vk, bool release = true) {
  QKeyEvent press(QEvent::KeyPress, QtKey(vk), Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  if (!release) return;
  QKeyEvent up(QEvent::KeyRelease, QtKey(vk), Qt::NoModifier);
  QCoreApplication::sendEvent(target, &up);
}

// Runs pending events for about ms milliseconds.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, std::max(1, ms - int(t.elapsed())));
    if (t.elapsed() < ms) QThread::usleep(500);
  } while (t.elapsed() < ms);
}

// The window of a run of wheel clicks under way (to the top or the left),
// and its top-level window: the pointer is placed once for all the clicks.
WindowHandle gBurstWindow = 0, gBurstTop = 0;

// The top-level window holding w: the capture's, found once.
WindowHandle TopOf(const TScrollSession* session, WindowHandle w) {
  return session && session->Window == w ? session->TopLevel : platform::TopLevelWindow(w);
}

// Whether w still exists; a window gone ends the capture under way.
bool Exists(const TScrollSession* session, WindowHandle w) {
  if (platform::IsWindow(w)) return true;
  if (session) scrolling::LostWindow(w);
  return false;
}

// The wheel is read where the pointer is. During a scrolling capture the
// pointer enters the capture rectangle once and stays there until the end:
// toolkits reset their scrolling state when the pointer enters a window and
// may drop the first wheel event after it (GTK 3 with XInput 2), so entering
// for every click would lose clicks. Outside a capture it goes back at once.
// Every click is sent only while w exists and the window under the pointer
// is its top-level window's: a window that closed, hid or was covered gets
// nothing, and the click would land on another one. That ends the capture
// under way; outside one the click is dropped.
void WheelOver(const TScrollSession* session, WindowHandle w, platform::WheelDirection direction) {
  const bool burst = w == gBurstWindow;
  if (!burst && !Exists(session, w)) return;
  std::optional<TPoint> back;
  if (!burst) {
    const TRect c = session ? session->Capture : platform::ClientRect(w);
    const TPoint before = platform::CursorPos();
    const TPoint inside{c.Left + c.Width() / 2, c.Top + c.Height() / 2};
    if (before != inside) platform::SetCursorPos(inside);
    if (!session) back = before;
  }
  const WindowHandle top = burst ? gBurstTop : TopOf(session, w);
  // A burst looks again for w on every click; a single click has just looked.
  const bool sent =
      (!burst || w == top || platform::IsWindow(w)) && platform::SimulateWheelInside(top, direction);
  if (back) platform::SetCursorPos(*back);
  // Each click reaches the server before the next: GTK loses clicks that
  // arrive in one heap.
  platform::FlushInput();
  if (!sent && session) scrolling::LostWindow(w);
}

// A run of steps without repaint over another program's window, sent by
// the wheel: the pointer placed and the top-level window found once, not
// for every click.
class TWheelBurst {
 public:
  TWheelBurst(const TScrollSession* session, WindowHandle w, int mode) {
    if (mode == 2 || OwnScrollArea(w) || !platform::IsWindow(w)) return;
    const TRect c = session ? session->Capture : platform::ClientRect(w);
    if (!session) pointerBack_ = platform::CursorPos();
    platform::SetCursorPos({c.Left + c.Width() / 2, c.Top + c.Height() / 2});
    gBurstWindow = w;
    gBurstTop = TopOf(session, w);
  }
  ~TWheelBurst() {
    if (!gBurstWindow) return;
    gBurstWindow = gBurstTop = 0;
    platform::FlushInput();
    if (pointerBack_) platform::SetCursorPos(*pointerBack_);
  }
  TWheelBurst(const TWheelBurst&) = delete;
  TWheelBurst& operator=(const TWheelBurst&) = delete;

 private:
  std::optional<TPoint> pointerBack_;
};

// Modes outside 0 to 3 step vertically as mode 3 and not at all sideways.
bool SendsSideways(int mode) { return mode >= 0 && mode <= 2; }

// One step of our own scroll area through its scroll bar. A page step keeps a
// quarter of the view, so that the step can be confirmed on what both show.
void StepOwn(QAbstractScrollArea* area, bool vertical, bool forward, int mode) {
  QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
  const int sign = forward ? 1 : -1;
  switch (mode) {
    case 0: bar->setValue(bar->value() + sign * std::max(bar->singleStep(), bar->pageStep() * 3 / 4)); return;
    case 1:
      bar->triggerAction(forward ? QAbstractSlider::SliderSingleStepAdd
                                 : QAbstractSlider::SliderSingleStepSub);
      return;
    case 2:
      SendOwnKey(area, vertical ? (forward ? VK_NEXT : VK_PRIOR) : (forward ? VK_RIGHT : VK_LEFT));
      return;
    default: {
      const QPointF at(area->viewport()->width() / 2.0, area->viewport()->height() / 2.0);
      QWheelEvent e(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, forward ? -120 : 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(area->viewport(), &e);
    }
  }
}

// Sends one scroll step; false when the mode has nothing to send.
bool SendStep(const TScrollSession* session, WindowHandle w, Dir dir, int mode) {
  const bool vertical = dir == Dir::Down || dir == Dir::Up;
  const bool forward = dir == Dir::Down || dir == Dir::Right;
  if (!vertical && !SendsSideways(mode)) return false;
  if (QAbstractScrollArea* area = OwnScrollArea(w)) {
    StepOwn(area, vertical, forward, mode);
    return true;
  }
  if (mode == 2) {
    // Keys go to the window itself, wherever the pointer is.
    if (!Exists(session, w)) return true;
    const unsigned key = vertical ? (forward ? VK_NEXT : VK_PRIOR) : (forward ? VK_RIGHT : VK_LEFT);
    platform::SendKey(w, key, true);
    platform::SendKey(w, key, false);
    platform::FlushInput();
    return true;
  }
  using platform::WheelDirection;
  WheelOver(session, w,
            vertical ? (forward ? WheelDirection::Down : WheelDirection::Up)
                     : (forward ? WheelDirection::Right : WheelDirection::Left));
  return true;
}
}  // namespace

// ---- exception lines ----

void TScreenCapture::ParseDelimited(QStringList& sl, const QString& Value, const QString& delimiter) {
  sl.clear();
  if (delimiter.isEmpty()) {
    sl.append(Value);
    return;
  }
  // One pass over the text: each field is cut once.
  qsizetype from = 0;
  for (;;) {
    const qsizetype p = Value.indexOf(delimiter, from);
    if (p < 0) break;
    sl.append(Value.mid(from, p - from));
    from = p + delimiter.size();
  }
  sl.append(Value.mid(from));
}

int TScreenCapture::CalcWindowExceptions(const QString& windowclassname, const QString& Exceptionstrings,
                                         int& x1o, int& y1o, int& x2o, int& y2o, int& scrollmode,
                                         bool& stoponnochange, QString& extras) {
  if (Exceptionstrings.size() > kMaxExceptionText)
    throw ECaptureError(
        QStringLiteral("As linhas de exceção de janela são longas de mais (mais de %1 caracteres).")
            .arg(kMaxExceptionText));
  const int a = JR_GetSystemMetrics_YHScroll();
  const int b = JR_GetSystemMetrics_XVScroll();
  const auto offset = [](const QString& field, int metric) {
    if (field == QLatin1String("s")) return metric;
    bool ok = false;
    const int v = field.toInt(&ok);
    if (!ok)
      throw EConvertError(QStringLiteral("Linha de exceção de janela: \"%1\" não é um número inteiro válido.")
                              .arg(field.left(40))
                              .toStdString());
    return v;
  };
  const QStringList lines = Exceptionstrings.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (int i = 0; i < lines.size(); ++i) {
    // Only the class name decides whether the line is read at all.
    if (!lines[i].startsWith(windowclassname + QLatin1Char(';'))) continue;
    QStringList fields;
    ParseDelimited(fields, lines[i], QStringLiteral(";"));
    if (fields.size() < 5 || fields[0] != windowclassname) continue;
    x1o = offset(fields[1], b);
    y1o = offset(fields[2], a);
    x2o = offset(fields[3], b);
    y2o = offset(fields[4], a);
    if (fields.size() >= 6) {
      extras = fields.mid(5).join(QLatin1Char(';'));
      if (extras.contains(QLatin1String("bylines"))) scrollmode = 1;
      if (extras.contains(QLatin1String("sendkeys"))) scrollmode = 2;
      if (extras.contains(QLatin1String("blankstop"))) stoponnochange = true;
      if (extras.contains(QLatin1String("debug"))) fRepaintWait = 1000;
    }
    return i;
  }
  return -1;
}

// ---- marker ----

int TScreenCapture::MarkDc(int Left, int Top, int CapW, int CapH) {
  platform::PaintScreenBlack(TRect::FromSize(Left, Top, CapW, CapH));
  return 1;
}

namespace {
bool Black(const TBitmap& b, int x, int y) { return (b.Pixel(x, y) & 0xffffffu) == 0; }

// The first line (a row, or a column when horizontal) from `first` on with a
// pixel that is not black inside the marker band across it; `lines` when none.
int FirstPaintedLine(const TBitmap& b, int lines, int across, int first, int bandStart, bool horizontal) {
  const MarkerBand band = MarkerBandAcross(across, bandStart);
  const int to = std::min(band.To, (horizontal ? b.Height() : b.Width()) - 1);
  const int end = std::min(lines, horizontal ? b.Width() : b.Height());
  for (int line = std::max(first, 0); line < end; ++line)
    for (int a = std::max(band.From, 0); a <= to; ++a)
      if (!(horizontal ? Black(b, line, a) : Black(b, a, line))) return line;
  return lines;
}
}  // namespace

MarkerBand scrolling::MarkerBandAcross(int across, int start) {
  if (across > 110) return {50, across - 51};
  if (across > 50) return {20, across - 21};
  return {start, across - 1};
}

int TScreenCapture::LocateMarkerOffsetVertical(const TBitmap& abitmap, int CapW, int CapH, int Left,
                                               int Top) {
  return FirstPaintedLine(abitmap, CapH, CapW, Top, Left, false);
}

int TScreenCapture::LocateMarkerOffsetHorizontal(const TBitmap& abitmap, int CapW, int CapH, int Left,
                                                 int Top) {
  return FirstPaintedLine(abitmap, CapW, CapH, Left, Top, true);
}

bool TScreenCapture::IsBlankBitmap(const TBitmap& abitmap, int CapW, int CapH) {
  for (int y = 0; y < std::min(CapH, abitmap.Height()); ++y)
    for (int x = 0; x < std::min(CapW, abitmap.Width()); ++x)
      if (!Black(abitmap, x, y)) return false;
  return true;
}

// ---- scroll steps ----

void TScreenCapture::ScrollWindow_OneDown(WindowHandle Handles, int scrollmode, bool dorepaint) {
  if (SendStep(scroll_, Handles, Dir::Down, scrollmode) && dorepaint) InducePartialRepaint(Handles);
}
void TScreenCapture::ScrollWindow_OneUp(WindowHandle Handles, int scrollmode, bool dorepaint) {
  if (SendStep(scroll_, Handles, Dir::Up, scrollmode) && dorepaint) InducePartialRepaint(Handles);
}
void TScreenCapture::ScrollWindow_OneRight(WindowHandle Handles, int scrollmode, bool dorepaint) {
  if (SendStep(scroll_, Handles, Dir::Right, scrollmode) && dorepaint) InducePartialRepaint(Handles);
}
void TScreenCapture::ScrollWindow_OneLeft(WindowHandle Handles, int scrollmode, bool dorepaint) {
  if (SendStep(scroll_, Handles, Dir::Left, scrollmode) && dorepaint) InducePartialRepaint(Handles);
}

void TScreenCapture::ScrollWindow_FullTop(WindowHandle Handles, int scrollmode, bool) {
  {
    TWheelBurst burst(scroll_, Handles, scrollmode);
    for (int i = 0; i < 100; ++i) ScrollWindow_OneUp(Handles, scrollmode, false);
  }
  QAbstractScrollArea* area = OwnScrollArea(Handles);
  if (area) area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  if (scrollmode == 2) {
    if (area)
      SendOwnKey(area, VK_HOME, /*release=*/false);
    else if (Exists(scroll_, Handles))
      platform::SendKey(Handles, VK_HOME, true);
  }
  platform::FlushInput();
}

void TScreenCapture::ScrollWindow_FullLeft(WindowHandle Handles, int scrollmode, bool) {
  {
    TWheelBurst burst(scroll_, Handles, scrollmode);
    for (int i = 0; i < 100; ++i) ScrollWindow_OneLeft(Handles, scrollmode, false);
  }
  if (QAbstractScrollArea* area = OwnScrollArea(Handles))
    area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  platform::FlushInput();
}

void TScreenCapture::RepaintWait() {
  Pump(fRepaintWait);
  scrolling::RepaintWaitTotalMs += fRepaintWait;
}

void TScreenCapture::InducePartialRepaint(WindowHandle) {
  platform::FlushInput();
  QCoreApplication::processEvents();
  RepaintWait();
}

void TScreenCapture::ForceWinRectRedraw(WindowHandle Handles) {
  if (QWidget* w = QWidget::find(WId(Handles)))
    w->repaint();
  else  // the frame too, when the window manager gave it one
    platform::RequestRedraw(platform::TopLevelWindow(Handles) == Handles ? platform::FrameWindow(Handles)
                                                                         : Handles);
  QCoreApplication::processEvents();
  RepaintWait();
}

void TScreenCapture::SimulateKeyDown(unsigned MyKey) { platform::SimulateKey(MyKey, true); }
void TScreenCapture::SimulateKeyUp(unsigned MyKey) { platform::SimulateKey(MyKey, false); }

void TScreenCapture::SimulateMouseEvent(unsigned MyKey) {
  if (MyKey == VK_NEXT) platform::SimulateWheel(platform::WheelDirection::Down);
  if (MyKey == VK_PRIOR) platform::SimulateWheel(platform::WheelDirection::Up);
}

int TScreenCapture::JR_GetSystemMetrics_YHScroll() {
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}
int TScreenCapture::JR_GetSystemMetrics_XVScroll() {
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// ---- the capture ----

std::unique_ptr<TBitmap> TScreenCapture::CaptureObjectByTControlp_AutoScroll(
    QWidget* tcontrolp, int scrollmode, const QString& Exceptionstrings) {
  WindowHandle h = 0;
  if (tcontrolp) h = platform::WindowFromPoint(platform::FromQtGlobal(tcontrolp->mapToGlobal(QPoint(0, 0))));
  return CaptureObjectByHWND_AutoScroll(h, scrollmode, Exceptionstrings);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureObjectByHWND_AutoScroll(WindowHandle Handles, int scrollmode,
                                                                        const QString& Exceptionstrings) {
  CaptureScope scope(this);
  if (fOnBeforeCapture) fOnBeforeCapture(this);
  if (fDelay < 1000) fDelay = 1000;
  RunBeforeSteps(/*callBeforeEvent=*/false);
  const auto empty = [] {
    auto bmp = std::make_unique<TBitmap>();
    FixPixelFormat(*bmp);
    return bmp;
  };
  if (Handles == 0) Handles = LetUserPicksWindowHandle();
  if (Handles == 0 || !platform::IsWindow(Handles)) return empty();
  scrolling::TScrollCapture capture(*this);
  switch (capture.Prepare(Handles, scrollmode, Exceptionstrings)) {
    case scrolling::TScrollCapture::Prepared::NoWindow: return empty();
    case scrolling::TScrollCapture::Prepared::EmptyRectangle: return nullptr;
    case scrolling::TScrollCapture::Prepared::Ready: break;
  }
  capture.ScanAndStitch();
  capture.Restore();
  return RunAfterSteps();
}
