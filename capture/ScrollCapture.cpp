// The scrolling capture: scrolls a window step by step, measures how far
// each step moved its content, and stitches what each step uncovered.
//
// How a step is measured: the capture rectangle is painted black on the
// screen before the step. A window that scrolls by moving its own pixels
// moves the black ones and paints only the strip it uncovers, so the first
// non-black line tells the distance exactly. A window that repaints
// everything leaves no black: then the distance is where the new screenful
// agrees with the previous one. Windows of our own process are scrolled
// through their scroll bars; other programs' windows through simulated keys
// and wheel clicks, and, having no scroll position we could read, through
// the pixels alone.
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
#include <vector>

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

// 30 screens of 1920 x 1200.
constexpr long long kMaxPixels = 69120000;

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

// The wheel is read where the pointer is: it visits the capture rectangle
// for the click and goes back to its parking place before anything is copied.
void WheelOver(const TScrollSession* session, WindowHandle w, platform::WheelDirection direction) {
  const TRect c = session ? session->Capture : platform::ClientRect(w);
  const TPoint before = platform::CursorPos();
  platform::SetCursorPos({c.Left + c.Width() / 2, c.Top + c.Height() / 2});
  platform::SimulateWheel(direction);
  platform::SetCursorPos(session ? session->Parked : before);
  platform::FlushInput();
}

// Sends one scroll step; false when the mode has nothing to send.
bool SendStep(const TScrollSession* session, WindowHandle w, Dir dir, int mode) {
  const bool vertical = dir == Dir::Down || dir == Dir::Up;
  const bool forward = dir == Dir::Down || dir == Dir::Right;
  const unsigned key = vertical ? (forward ? VK_NEXT : VK_PRIOR) : (forward ? VK_RIGHT : VK_LEFT);
  using platform::WheelDirection;
  const WheelDirection wheel = vertical ? (forward ? WheelDirection::Down : WheelDirection::Up)
                                        : (forward ? WheelDirection::Right : WheelDirection::Left);
  if (mode > 2 && !vertical) return false;
  if (QAbstractScrollArea* area = OwnScrollArea(w)) {
    QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    switch (mode) {
      case 0:
        bar->triggerAction(forward ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
        return true;
      case 1:
        bar->triggerAction(forward ? QAbstractSlider::SliderSingleStepAdd
                                   : QAbstractSlider::SliderSingleStepSub);
        return true;
      case 2: SendOwnKey(area, key); return true;
      default: {
        const QPointF at(area->viewport()->width() / 2.0, area->viewport()->height() / 2.0);
        QWheelEvent e(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, forward ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &e);
        return true;
      }
    }
  }
  switch (mode) {
    case 0:
      platform::SimulateKey(key, true);
      platform::SimulateKey(key, false);
      platform::FlushInput();
      return true;
    case 2:
      platform::SendKey(w, key, true);
      platform::SendKey(w, key, false);
      platform::FlushInput();
      return true;
    default:  // 1 and 3 (and any other value): the wheel
      WheelOver(session, w, wheel);
      return true;
  }
}

struct Limits {
  int Steps;
  int NoMovement;
};
Limits LimitsOf(int mode) { return mode == 0 ? Limits{200, 50} : Limits{500, 200}; }
int RepaintWaitOf(int mode) { return mode == 3 ? 100 : 20; }

// Restores the pointer on every way out of the capture.
struct PointerKeeper {
  TPoint saved = platform::CursorPos();
  ~PointerKeeper() { platform::SetCursorPos(saved); }
};

// What one step uncovered: Length new lines, measured by the marker or by
// comparing screenfuls (then the unmoving lines at the start and end too).
struct StepMeasure {
  enum Kind { Marker, Compared, Unmeasured } What = Marker;
  int Length = 0;
  int FixedStart = 0, FixedEnd = 0;
};

// The strip of each screenful that goes into the result: lines Start ..
// Start + Length of the capture rectangle.
struct Strip {
  int Start = 0;
  int Length = 0;
};

std::vector<Strip> StripsOf(const std::vector<StepMeasure>& steps, int count, int capLen) {
  // Lines that never moved at the end (a status line) come once, at the very
  // end; those at the start (a header) once, at the very start.
  int head = capLen, tail = capLen;
  bool compared = false;
  for (int k = 1; k <= count; ++k)
    if (steps[size_t(k)].What == StepMeasure::Compared) {
      head = std::min(head, steps[size_t(k)].FixedStart);
      tail = std::min(tail, steps[size_t(k)].FixedEnd);
      compared = true;
    }
  if (!compared) head = tail = 0;
  std::vector<Strip> strips(size_t(count) + 1);
  strips[0] = {0, capLen - (count > 0 ? tail : 0)};
  for (int k = 1; k <= count; ++k) {
    const StepMeasure& m = steps[size_t(k)];
    int length = m.What == StepMeasure::Unmeasured ? capLen - head - tail : m.Length;
    if (m.What == StepMeasure::Marker) {
      strips[size_t(k)] = {capLen - length, length};
      continue;
    }
    length = std::clamp(length, 0, capLen - tail);
    strips[size_t(k)] = {capLen - tail - length, length + (k == count ? tail : 0)};
  }
  return strips;
}

bool IsForeign(WindowHandle w) { return OwnScrollArea(w) == nullptr && QWidget::find(WId(w)) == nullptr; }

// Reads screen rectangle r into dest. Other programs paint in their own
// time: their windows are read until two reads kSettleReadGapMs apart agree,
// or kSettleMaxReads reads (about half a second) have gone by.
constexpr int kSettleReadGapMs = 8;
constexpr int kSettleMaxReads = 60;
// How long a foreign window that still shows only the marker may take to paint.
constexpr int kFirstPaintGraceMs = 200;
void ReadSettled(const TRect& r, TBitmap& dest, bool foreign) {
  if (dest.Width() != r.Width() || dest.Height() != r.Height()) dest = TBitmap(r.Width(), r.Height());
  GrabScreenInto(r, dest, {});
  if (!foreign) return;
  TBitmap again(r.Width(), r.Height());
  for (int i = 0; i < kSettleMaxReads; ++i) {
    Pump(kSettleReadGapMs);
    GrabScreenInto(r, again, {});
    if (again.Image() == dest.Image()) return;
    std::swap(dest, again);
  }
}

int MarkerOffset(const TBitmap& t, int capW, int capH, bool horizontal) {
  return horizontal ? TScreenCapture::LocateMarkerOffsetHorizontal(t, capW, capH, 0, 0)
                    : TScreenCapture::LocateMarkerOffsetVertical(t, capW, capH, 0, 0);
}

// The comparison looks at the marker search's band across each line, so
// scroll bars and borders at the edges stay out of it too.
platform::LineFingerprints FingerprintOf(const TBitmap& t, bool horizontal) {
  const TRect all{0, 0, t.Width(), t.Height()};
  const MarkerBand band = MarkerBandAcross(horizontal ? t.Height() : t.Width(), 0);
  return platform::Fingerprint(t, all, horizontal, band.From, band.To + 1);
}
}  // namespace

// ---- exception lines ----

void TScreenCapture::ParseDelimited(QStringList& sl, const QString& Value, const QString& delimiter) {
  sl.clear();
  if (delimiter.isEmpty()) {
    sl.append(Value);
    return;
  }
  QString s = Value + delimiter;
  while (!s.isEmpty()) {
    const qsizetype p = s.indexOf(delimiter);
    sl.append(s.left(p));
    s = s.mid(p + delimiter.size());
  }
}

int TScreenCapture::CalcWindowExceptions(const QString& windowclassname, const QString& Exceptionstrings,
                                         int& x1o, int& y1o, int& x2o, int& y2o, int& scrollmode,
                                         bool& stoponnochange, QString& extras) {
  const int a = JR_GetSystemMetrics_YHScroll();
  const int b = JR_GetSystemMetrics_XVScroll();
  const auto offset = [](const QString& field, int metric) {
    if (field == QLatin1String("s")) return metric;
    bool ok = false;
    const int v = field.toInt(&ok);
    if (!ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field).toStdString());
    return v;
  };
  const QStringList lines = Exceptionstrings.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (int i = 0; i < lines.size(); ++i) {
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
  for (int i = 0; i < 100; ++i) ScrollWindow_OneUp(Handles, scrollmode, false);
  QAbstractScrollArea* area = OwnScrollArea(Handles);
  if (area) area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  if (scrollmode == 2) {
    if (area)
      SendOwnKey(area, VK_HOME, /*release=*/false);
    else
      platform::SendKey(Handles, VK_HOME, true);
  } else if (scrollmode == 3) {
    SimulateKeyDown(VK_HOME);
    SimulateKeyUp(VK_HOME);
  }
  platform::FlushInput();
}

void TScreenCapture::ScrollWindow_FullLeft(WindowHandle Handles, int scrollmode, bool) {
  for (int i = 0; i < 100; ++i) ScrollWindow_OneLeft(Handles, scrollmode, false);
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
  const TRect WR = platform::WindowRect(Handles);
  const TRect CR = platform::ClientRect(Handles);
  if (WR.IsEmpty()) return empty();

  PointerKeeper pointer;
  const TRect desktop = platform::VirtualScreen();
  TScrollSession session;
  session.Window = Handles;
  session.Parked = {desktop.Right + 10, desktop.Bottom + 10};
  platform::SetCursorPos(session.Parked);
  platform::ActivateWindow(Handles);
  QAbstractScrollArea* own = OwnScrollArea(Handles);
  if (own) {
    own->window()->activateWindow();
    own->setFocus();
  }
  QCoreApplication::processEvents();

  const int NW = WR.Width() - CR.Width();
  const int NH = WR.Height() - (CR.Height() - 1);
  const QString className = platform::ClassName(Handles).left(253);
  int x1o = 0, y1o = 0, x2o = 0, y2o = 0;
  bool stoponnochange = false;
  QString extras;
  const int line = CalcWindowExceptions(className, Exceptionstrings, x1o, y1o, x2o, y2o, scrollmode,
                                        stoponnochange, extras);
  TRect C;
  int E = 0;
  if (line >= 0) {
    C = {WR.Left + x1o, WR.Top + y1o, WR.Right - x2o, WR.Bottom - y2o};
  } else if (className == QLatin1String("Internet Explorer_Server")) {
    C = {WR.Left, WR.Top, WR.Right - JR_GetSystemMetrics_XVScroll() - (NW + 2),
         WR.Bottom - JR_GetSystemMetrics_YHScroll() - (NH + 1)};
    E = JR_GetSystemMetrics_YHScroll();
  } else if (className == QLatin1String("MozillaWindowClass")) {
    C = WR;
    scrollmode = 2;
  } else if (own) {
    // A scroll area's client area is its viewport: the frame and the scroll
    // bars stay out.
    const QWidget* vp = own->viewport();
    C = platform::FromQtGlobal(QRect(vp->mapToGlobal(QPoint(0, 0)), vp->size()));
  } else {
    C = CR;
  }
  const int CapW = C.Width(), CapH = C.Height();
  fObjectRLeft = C.Left;
  fObjectRTop = C.Top;
  fObjectRWidth = CapW;
  fObjectRHeight = CapH;
  session.Capture = C;
  if (CapW <= 0 || CapH <= 0) return nullptr;

  scroll_ = &session;
  struct SessionEnd {
    TScreenCapture* c;
    ~SessionEnd() { c->scroll_ = nullptr; }
  } sessionEnd{this};

  const bool foreign = IsForeign(Handles);
  TBitmap T(CapW, CapH);
  FixPixelFormat(T);
  // What to restore: our own scroll bars' values, or what another program showed.
  const std::optional<int> hPos = scrolling::Position(Handles, true);
  const std::optional<int> vPos = scrolling::Position(Handles, false);
  TBitmap shownBefore;
  if (foreign) ReadSettled(C, shownBefore, true);
  ApplySystemPalette(fBitmap);
  fRepaintWait = 20;

  std::vector<StepMeasure> rows(2001), cols(2001);
  int V = 0, H = 0;

  // Scans one direction; returns the number of steps that brought something new.
  const auto scan = [&](bool horizontal, int mode, std::vector<StepMeasure>& steps) {
    const Limits limits = LimitsOf(mode);
    const int capLen = horizontal ? CapW : CapH;
    ScrollWindow_FullLeft(Handles, mode, false);
    ScrollWindow_FullTop(Handles, mode, false);
    ForceWinRectRedraw(Handles);
    TBitmap prev;
    ReadSettled(C, prev, foreign);
    platform::LineFingerprints prevPrint = FingerprintOf(prev, horizontal);
    bool prevValid = true;  // prev shows a whole screenful, no marker left in it
    TBitmap last, cur;
    bool changed = false;
    std::optional<int> lastPos = scrolling::Position(Handles, horizontal);
    int count = 0;
    for (int k = 1; k < limits.Steps; ++k) {
      ForceWinRectRedraw(Handles);
      MarkDc(C.Left, C.Top, CapW, CapH);
      if (horizontal)
        ScrollWindow_OneRight(Handles, mode, true);
      else
        ScrollWindow_OneDown(Handles, mode, true);
      ReadSettled(C, cur, foreign);
      int off = MarkerOffset(cur, CapW, CapH, horizontal);
      if (off == capLen && foreign) {
        // Nothing painted yet may also mean: not painted yet.
        QElapsedTimer grace;
        grace.start();
        while (off == capLen && grace.elapsed() < kFirstPaintGraceMs) {
          Pump(kSettleReadGapMs);
          ReadSettled(C, cur, foreign);
          off = MarkerOffset(cur, CapW, CapH, horizontal);
        }
      }
      if (k > 1 && stoponnochange && cur.Image() == last.Image()) {
        count = k - 1;
        break;
      }
      last = cur;
      if (off == capLen) break;
      if (off > 0 && foreign) {
        // Toolkits that repaint their whole view leave the marker only where
        // they paint nothing (margins around the view), and there it lies
        // about the distance. A clean screenful compared with the last one
        // tells the two apart: where it finds another distance, it is right.
        ForceWinRectRedraw(Handles);
        TBitmap clean;
        ReadSettled(C, clean, true);
        platform::LineFingerprints print = FingerprintOf(clean, horizontal);
        const platform::ContentShift shift = platform::MeasureShift(prev, prevPrint, clean, print);
        if (prevValid && shift.What == platform::ContentShift::Moved && shift.Distance != capLen - off)
          steps[size_t(k)] = {StepMeasure::Compared, shift.Distance, shift.FixedStart, shift.FixedEnd};
        else
          steps[size_t(k)] = {StepMeasure::Marker, capLen - off};
        prev = std::move(clean);
        prevPrint = std::move(print);
        prevValid = true;
        count = k;
      } else if (off > 0) {
        steps[size_t(k)] = {StepMeasure::Marker, capLen - off};
        prevValid = false;
        count = k;
      } else {
        platform::LineFingerprints print = FingerprintOf(cur, horizontal);
        platform::ContentShift shift = platform::MeasureShift(prev, prevPrint, cur, print);
        if (shift.What == platform::ContentShift::Still && prevValid) break;
        if (!prevValid) shift.What = platform::ContentShift::Unknown;
        prevValid = true;
        steps[size_t(k)] = {
            shift.What == platform::ContentShift::Moved ? StepMeasure::Compared : StepMeasure::Unmeasured,
            shift.Distance, shift.FixedStart, shift.FixedEnd};
        prev = cur;
        prevPrint = std::move(print);
        count = k;
      }
      const std::optional<int> p = scrolling::Position(Handles, horizontal);
      if (p != lastPos) {
        changed = true;
        lastPos = p;
      } else if (changed) {
        count = k - 1;
        break;
      }
      if (k - count > limits.NoMovement) break;
    }
    return count;
  };

  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) {
      ++scrollmode;
      if (scrollmode >= 4) scrollmode = 0;
    }
    fRepaintWait = RepaintWaitOf(scrollmode);
    V = scan(false, scrollmode, rows);
    H = scan(true, scrollmode, cols);
    if (V > 0 || H > 0) break;
  }

  fRepaintWait = 20;
  std::vector<Strip> rowStrips = StripsOf(rows, V, CapH);
  std::vector<Strip> colStrips = StripsOf(cols, H, CapW);
  long long Wd = 0, Ht = 0;
  for (const Strip& s : colStrips) Wd += s.Length;
  for (const Strip& s : rowStrips) Ht += s.Length;
  if (Wd * Ht > kMaxPixels) {
    Wd = CapW;
    Ht = CapH;
    V = H = 0;
    rowStrips = {{0, CapH}};
    colStrips = {{0, CapW}};
  }
  if (H == 0) {
    Ht += E;
    rowStrips[size_t(V)].Length += E;
  }
  fBitmap.SetSize(int(Wd), int(Ht));
  FixPixelFormat(fBitmap);

  ScrollWindow_FullTop(Handles, scrollmode, false);
  int y = 0;
  for (int k = 0; k <= V; ++k) {
    int x = 0;
    ScrollWindow_FullLeft(Handles, scrollmode, false);
    for (int i = 0; i <= H; ++i) {
      ForceWinRectRedraw(Handles);
      const Strip& col = colStrips[size_t(i)];
      const Strip& row = rowStrips[size_t(k)];
      ReadSettled(TRect::FromSize(C.Left + col.Start, C.Top + row.Start, col.Length, row.Length), T, foreign);
      CopyPixels(fBitmap, x, y, T, {0, 0, col.Length, row.Length});
      x += col.Length;
      ScrollWindow_OneRight(Handles, scrollmode, true);
    }
    ScrollWindow_OneDown(Handles, scrollmode, true);
    y += rowStrips[size_t(k)].Length;
  }

  ScrollWindow_FullLeft(Handles, scrollmode, false);
  ScrollWindow_FullTop(Handles, scrollmode, false);
  if (QAbstractScrollArea* area = OwnScrollArea(Handles)) {
    if (hPos) area->horizontalScrollBar()->setValue(*hPos);
    if (vPos) area->verticalScrollBar()->setValue(*vPos);
  } else if (foreign) {
    // Best effort: walk the positions the capture visited until the window
    // shows what it showed before; a window left elsewhere stays at the top.
    TBitmap now;
    bool found = false;
    for (int k = 0; k <= V && !found; ++k) {
      for (int i = 0; i <= H && !found; ++i) {
        ForceWinRectRedraw(Handles);
        ReadSettled(C, now, true);
        if (now.Image() == shownBefore.Image())
          found = true;
        else if (i < H)
          ScrollWindow_OneRight(Handles, scrollmode, true);
      }
      if (!found && k < V) {
        ScrollWindow_FullLeft(Handles, scrollmode, false);
        ScrollWindow_OneDown(Handles, scrollmode, true);
      }
    }
    if (!found) {
      ScrollWindow_FullLeft(Handles, scrollmode, false);
      ScrollWindow_FullTop(Handles, scrollmode, false);
    }
  }
  ForceWinRectRedraw(Handles);
  return RunAfterSteps();
}
