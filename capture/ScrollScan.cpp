// The scrolling capture's step scanner. A screenful is read only once the
// window has stopped painting: no painting inside the capture rectangle for
// a quiet period longer than a frame (X Damage), within a bounded wait.
// Each step's distance is then confirmed pixel by pixel on the overlap of
// the screenfuls before and after it; a step that moved the content in a way
// no overlap explains ends the capture with a message, never with a guess.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/ContentShift.h"
#include "platform/Raster.h"

namespace scrolling {

namespace {
// Re-reads given to a step whose screenful no overlap explains yet.
constexpr int kConfirmRereads = 2;
// Rounds of steps back to the start for windows whose position we cannot read.
constexpr int kStartRounds = 20;

int StepLimitOf(int mode) { return mode == 0 ? 200 : 500; }

// Whether line `across` (a column, or a row when `rows`) is the same in a and b.
bool SameAcross(const TBitmap& a, const TBitmap& b, int across, bool rows) {
  if (rows) return std::equal(a.ScanLine(across), a.ScanLine(across) + a.Width(), b.ScanLine(across));
  for (int y = 0; y < a.Height(); ++y)
    if (a.ScanLine(y)[across] != b.ScanLine(y)[across]) return false;
  return true;
}

// The marker's band across the lines, less what stayed the same at either
// side of it: a toolbar above a page scrolled sideways, a sidebar beside one
// scrolled down. Lines across that did not move would tie the content to them.
MarkerBand ChangedBand(const TBitmap& before, const TBitmap& after, bool horizontal) {
  MarkerBand band = MarkerBandAcross(horizontal ? after.Height() : after.Width(), 0);
  const MarkerBand whole = band;
  while (band.From <= band.To && SameAcross(before, after, band.From, horizontal)) ++band.From;
  while (band.To >= band.From && SameAcross(before, after, band.To, horizontal)) --band.To;
  return band.From <= band.To ? band : whole;
}

// How many lines across at the far edge, outside the marker band, do not
// follow a step that moved the content `distance` lines: a scroll bar, whose
// thumb moves its own way. Lines from the first of them to the edge count,
// and, in WithMargin, the plain lines before it in the colour of its ends
// (the track's margin beside the thumb).
struct EdgeBar {
  int Bar = 0, WithMargin = 0;
};
EdgeBar ScrollBarLines(const TBitmap& before, const TBitmap& after, const platform::ContentShift& shift,
                       bool horizontal) {
  const int across = horizontal ? after.Height() : after.Width();
  const int lines = horizontal ? after.Width() : after.Height();
  const int from = shift.FixedStart, to = lines - shift.FixedEnd - shift.Distance;
  if (to <= from) return {};
  const auto at = [&](const TBitmap& b, int a, int i) {
    return horizontal ? b.ScanLine(a)[i] : b.ScanLine(i)[a];
  };
  const auto follows = [&](int a) {
    for (int i = from; i < to; ++i)
      if (at(after, a, i) != at(before, a, i + shift.Distance)) return false;
    return true;
  };
  const int first = MarkerBandAcross(across, 0).To + 1;
  int a = first;
  while (a < across && follows(a)) ++a;
  if (a == across) return {};
  const uint32_t ends[2] = {at(after, a, from), at(after, a, to - 1)};
  const auto margin = [&](int m) {
    const uint32_t c = at(after, m, from);
    if (c != ends[0] && c != ends[1]) return false;
    for (int i = from; i < lines - shift.FixedEnd; ++i)
      if (at(after, m, i) != c || at(before, m, i) != c) return false;
    return true;
  };
  const int bar = across - a;
  while (a > first && margin(a - 1)) --a;
  return {bar, across - a};
}

// The shift of a step measured on the first `lines` lines of each
// screenful. For another program's window only what changed across the lines
// counts; for ours, the marker's band.
platform::ContentShift MeasureLines(const TBitmap& before, const TBitmap& after, bool horizontal, int lines,
                                    bool foreign) {
  const TRect area = horizontal ? TRect{0, 0, lines, after.Height()} : TRect{0, 0, after.Width(), lines};
  // The marker's band across each line keeps scroll bars and borders at the
  // edges out of the comparison.
  const MarkerBand band = foreign ? ChangedBand(before, after, horizontal)
                                  : MarkerBandAcross(horizontal ? after.Height() : after.Width(), 0);
  const auto fb = platform::Fingerprint(before, area, horizontal, band.From, band.To + 1);
  const auto fa = platform::Fingerprint(after, area, horizontal, band.From, band.To + 1);
  return platform::MeasureShift(before, fb, after, fa);
}

// Whether any of the first `lines` lines of b shows more than one colour
// inside the marker's band across them (scroll bars and borders aside).
bool ShowsContent(const TBitmap& b, int lines, bool horizontal) {
  const MarkerBand band = MarkerBandAcross(LinesOf(b, !horizontal), 0);
  const auto at = [&](int line, int a) { return horizontal ? b.ScanLine(a)[line] : b.ScanLine(line)[a]; };
  for (int line = 0; line < lines; ++line)
    for (int a = band.From + 1; a <= band.To; ++a)
      if (at(line, a) != at(line, band.From)) return true;
  return false;
}

struct Measured {
  platform::ContentShift Shift;
  int Edge = 0;  // lines just above the fixed end left out (an overlay's)
};

// The shift on the whole overlap, less the last `skip` lines (a scroll bar
// that lies across them counts as fixed); failing that, on the overlap less
// a few lines at the end of what moves, where an overlay scroll bar's
// indicator (GTK's horizontal one at the bottom, its vertical one at the
// right) stays put while the content moves under it, or fades while nothing
// moves: a step past the end, once steps that moved have shown the fixed
// lines there (`footer`, -1 before any; a clock ticking above still lines
// is no overlay).
Measured Measure(const TBitmap& before, const TBitmap& after, bool horizontal, int skip, bool foreign,
                 int footer = -1) {
  platform::ContentShift whole =
      MeasureLines(before, after, horizontal, LinesOf(after, horizontal) - skip, foreign);
  if (whole.What != platform::ContentShift::Still) whole.FixedEnd += skip;
  if (whole.What != platform::ContentShift::Unknown) return {whole, 0};
  const int end = LinesOf(after, horizontal) - whole.FixedEnd;
  for (int cut = 1; cut <= kEdgeOverlayLines && end - cut >= whole.FixedStart; ++cut) {
    platform::ContentShift s = MeasureLines(before, after, horizontal, end - cut, foreign);
    const int edge = cut + s.FixedEnd;  // unchanged lines just above the cut go with it
    if (s.What == platform::ContentShift::Unknown || edge > 2 * kEdgeOverlayLines) continue;
    // The lines left out must show clear in the next screenful.
    if (s.What == platform::ContentShift::Moved && s.Distance < edge) continue;
    // Only the lines just above the footer changed: still content under a
    // fading overlay, unless no line above shows anything that could have moved.
    if (s.What == platform::ContentShift::Still &&
        (footer < 0 || whole.FixedEnd < footer || whole.FixedEnd > footer + kEdgeOverlayLines ||
         !ShowsContent(after, end - cut, horizontal)))
      continue;
    s.FixedEnd = whole.FixedEnd;
    return {s, edge};
  }
  return {whole, 0};
}

void TraceMeasured(const char* what, const Measured& m, bool horizontal) {
  static const char* const kinds[] = {"still", "moved", "unknown"};
  Trace("%s %s: %s %d, fixed %d/%d, edge %d", what, horizontal ? "sideways" : "down", kinds[m.Shift.What],
        m.Shift.Distance, m.Shift.FixedStart, m.Shift.FixedEnd, m.Edge);
}

TBitmap CropLines(const TBitmap& b, int start, int count, bool horizontal) {
  TBitmap out(horizontal ? count : b.Width(), horizontal ? b.Height() : count);
  CopyPixels(
      out, 0, 0, b,
      horizontal ? TRect{start, 0, start + count, b.Height()} : TRect{0, start, b.Width(), start + count});
  return out;
}

[[noreturn]] void Unconfirmed() {
  throw ECaptureError(
      QStringLiteral("A captura com deslocamento foi interrompida: não foi possível confirmar quanto a "
                     "janela se deslocou."));
}

[[noreturn]] void NotAsBefore() {
  throw ECaptureError(QStringLiteral(
      "A captura com deslocamento foi interrompida: a janela não se deslocou como da primeira vez."));
}
}  // namespace

void TakeLines(TBitmap& lines, int capLen, int from, int to, const TBitmap& source, int shift,
               bool horizontal) {
  const int start = capLen - LinesOf(lines, horizontal);
  from = std::max(from, start);
  if (from >= to) return;
  if (horizontal)
    CopyPixels(lines, from - start, 0, source, TRect{from - shift, 0, to - shift, source.Height()});
  else
    CopyPixels(lines, 0, from - start, source, TRect{0, from - shift, source.Width(), to - shift});
}

void LostWindow(platform::WindowHandle w) {
  if (!platform::IsWindow(w))
    throw ECaptureError(
        QStringLiteral("A janela fechou-se durante a captura com deslocamento; nada foi guardado."));
  throw ECaptureError(QStringLiteral(
      "A janela ficou tapada ou escondida durante a captura com deslocamento; nada foi guardado."));
}

void TScrollCapture::CheckWindow() const {
  if (!platform::IsWindow(s_.Window)) LostWindow(s_.Window);
}

void TScrollCapture::WaitUntilQuiet(int quietMs, bool resume) {
  if (!resume || !wait_.isValid()) {
    wait_.start();
    lastPaint_ = settleCounted_ = 0;
  }
  const qint64 began = wait_.elapsed();
  for (;;) {
    QCoreApplication::processEvents();
    if (Painted()) {
      if (lastPaint_ > 0) LongestPaintGapMs = std::max(LongestPaintGapMs, wait_.elapsed() - lastPaint_);
      lastPaint_ = wait_.elapsed();
      paintedUntilMs_ = int(sinceStep_.elapsed());
    }
    // A short quiet counts only once the step has begun painting.
    const int need = stepUnpainted_ ? std::max(quietMs, kQuietMs) : quietMs;
    if (wait_.elapsed() - lastPaint_ >= need) break;
    if (wait_.elapsed() - began >= kSettleLimitMs)
      throw ECaptureError(QStringLiteral("A captura com deslocamento foi interrompida: a janela não parou de "
                                         "se redesenhar durante %1 s.")
                              .arg(kSettleLimitMs / 1000));
    QThread::usleep(1000);
  }
  SettleTotalMs += lastPaint_ - settleCounted_;
  settleCounted_ = lastPaint_;
  Spent.Quiet += wait_.elapsed() - std::max(began, lastPaint_);
}

bool TScrollCapture::Painted() {
  if (!damage_->Painted()) return false;
  if (stepUnpainted_) {
    stepUnpainted_ = false;
    stepLatencyMs_ = int(sinceStep_.elapsed());
    Spent.Latency += stepLatencyMs_;
  }
  return true;
}

int TScrollCapture::Grace(int capMs) const {
  if (worstLatencyMs_ < 0) return capMs;
  return std::clamp(kGraceLatencyFactor * worstLatencyMs_, std::min(kGraceFloorMs, capMs), capMs);
}

bool TScrollCapture::WaitForPainting(int ms) {
  TAddTime spent(Spent.Grace);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents();
    if (damage_->Available() && Painted()) return true;
    QThread::usleep(1000);
  }
  return !damage_->Available();  // without Damage, read again anyway
}

void TScrollCapture::GrabCapture(TBitmap& into) {
  ++Spent.Reads;
  TAddTime spent(Spent.Grab);
  GrabScreenInto(s_.Capture, into, {});
}

TBitmap TScrollCapture::ReadSettled(int quietMs, bool resume) {
  CheckWindow();
  const TRect& r = s_.Capture;
  TBitmap now(r.Width(), r.Height());
  if (!s_.Foreign) {
    // Our own windows have painted once their events are handled.
    QCoreApplication::processEvents();
    GrabCapture(now);
  } else if (damage_->Available()) {
    WaitUntilQuiet(quietMs, resume);
    GrabCapture(now);
  } else {
    // Two reads more than two frames apart must agree.
    QElapsedTimer t;
    t.start();
    GrabCapture(now);
    TBitmap again(r.Width(), r.Height());
    for (;;) {
      WaitForPainting(kPollGapMs);
      GrabCapture(again);
      if (again.Image() == now.Image()) break;
      std::swap(now, again);
      if (t.elapsed() >= kSettleLimitMs) Unconfirmed();
    }
  }
  CheckWindow();  // a window gone while we waited shows what lay under it
  Trace("read after %d ms quiet, %d ms after the step, painted until %d ms", quietMs,
        int(sinceStep_.elapsed()), paintedUntilMs_);
  TraceScreen("read", now);
  return now;
}

TBitmap TScrollCapture::ReadStill() {
  CheckWindow();
  TBitmap now(s_.Capture.Width(), s_.Capture.Height());
  GrabCapture(now);
  CheckWindow();
  return now;
}

void TScrollCapture::AwaitBlink() {
  if (s_.Foreign) WaitForPainting(kBlinkMs);
}

bool TScrollCapture::StepOnce(bool horizontal) {
  CheckWindow();
  if (horizontal && (s_.Mode < 0 || s_.Mode > 2)) return false;
  if (damage_->Available()) Painted();  // painting from before the step is not its own
  sinceStep_.start();
  stepUnpainted_ = true;
  paintedUntilMs_ = 0;
  ++Spent.Steps;
  Trace("step %s", horizontal ? "right" : "down");
  if (horizontal)
    c_.ScrollWindow_OneRight(s_.Window, s_.Mode, true);
  else
    c_.ScrollWindow_OneDown(s_.Window, s_.Mode, true);
  return true;
}

bool TScrollCapture::MayBeUnfinished(const platform::ContentShift& shift, bool horizontal,
                                     int expected) const {
  if (!s_.Foreign || !damage_->Available() || shift.What != platform::ContentShift::Moved) return false;
  if (expected > 0) return shift.Distance < expected;
  const platform::ContentShift& usual = usualStep_[horizontal];
  return usual.What == platform::ContentShift::Moved && shift.Distance != usual.Distance &&
         paintedUntilMs_ * 100 < usualPaintMs_[horizontal] * kStallSharePercent;
}

int TScrollCapture::FooterLines(bool horizontal) const {
  const platform::ContentShift& usual = usualStep_[horizontal];
  return usual.What == platform::ContentShift::Moved ? usual.FixedEnd : -1;
}

TScrollCapture::Confirmed TScrollCapture::ConfirmStep(const TBitmap& before, bool horizontal,
                                                      bool mustConfirm, int graceMs, int expected) {
  Confirmed r;
  const auto measure = [&] {
    TAddTime measuring(Spent.Measure);
    return Measure(before, r.Screen, horizontal, horizontal ? sidewaysSkip_ : 0, s_.Foreign,
                   FooterLines(horizontal));
  };
  const auto moved = [&](const Measured& m) {
    if (s_.Foreign && !stepUnpainted_) worstLatencyMs_ = std::max(worstLatencyMs_, stepLatencyMs_);
    const platform::ContentShift& shift = m.Shift;
    r = {true, shift.Distance, shift.FixedEnd, std::move(r.Screen), shift.FixedStart, m.Edge};
    return r;
  };
  platform::ContentShift& usual = usualStep_[horizontal];
  if (s_.Foreign && damage_->Available() && usual.What == platform::ContentShift::Moved) {
    r.Screen = ReadSettled(kEarlyQuietMs);
    const Measured m = measure();
    TraceMeasured("early", m, horizontal);
    // The same fixed lines too: a strip the step uncovered but the window
    // has not painted yet still shows what it showed, and counts as fixed.
    const platform::ContentShift& shift = m.Shift;
    if (shift.What == usual.What && shift.Distance == usual.Distance &&
        shift.FixedStart == usual.FixedStart && shift.FixedEnd == usual.FixedEnd && m.Edge == 0) {
      usualPaintMs_[horizontal] = paintedUntilMs_;
      return moved(m);
    }
    r.Screen = ReadSettled(kQuietMs, /*resume=*/true);
  } else {
    r.Screen = ReadSettled();
  }
  bool graced = false;
  int resumed = 0;
  for (int unexplained = 0;;) {
    const Measured m = measure();
    TraceMeasured("measured", m, horizontal);
    // A pause inside the step's scrolling: read again once it has painted
    // on (the measure is still from `before`).
    if (resumed < kConfirmRereads && MayBeUnfinished(m.Shift, horizontal, expected)) {
      ++resumed;
      if (WaitForPainting(expected > 0 ? Grace(kEndGraceMs) : Grace(kFirstPaintGraceMs))) {
        r.Screen = ReadSettled();
        continue;
      }
    }
    if (m.Shift.What == platform::ContentShift::Moved) {
      usual = m.Shift;
      usualPaintMs_[horizontal] = paintedUntilMs_;
      return moved(m);
    }
    const platform::ContentShift& shift = m.Shift;
    if (shift.What == platform::ContentShift::Still) {
      // Nothing painted yet may also mean: not painted yet.
      if (graced || !s_.Foreign || !WaitForPainting(graceMs)) return r;
      graced = true;
    } else if (unexplained++ >= kConfirmRereads) {
      if (!mustConfirm) return r;
      Unconfirmed();
    } else {
      AwaitBlink();
    }
    r.Screen = ReadSettled();
  }
}

TScrollCapture::Confirmed TScrollCapture::StepAndConfirm(const TBitmap& before, bool horizontal,
                                                         bool mustConfirm) {
  if (!StepOnce(horizontal)) return {};
  // Once steps have been seen to begin painting, a still one is given no
  // time of its own: the step that follows waits for its painting as well.
  Confirmed step =
      ConfirmStep(before, horizontal, mustConfirm, worstLatencyMs_ < 0 ? Grace(kFirstPaintGraceMs) : 0);
  if (step.Moved || !s_.Foreign) return step;
  // A busy program may handle a step late, or drop it: nothing moved counts
  // only when one more step, given a longer wait, moves nothing either. The
  // shift measured then may be two steps; the overlap confirms it as well.
  StepOnce(horizontal);
  return ConfirmStep(before, horizontal, mustConfirm, Grace(kEndGraceMs));
}

TScrollCapture::Confirmed TScrollCapture::StepAgain(const TBitmap& before, bool horizontal, int distance) {
  StepOnce(horizontal);
  Confirmed step = ConfirmStep(before, horizontal, true, kEndGraceMs, distance);
  if (!step.Moved || step.Distance != distance) NotAsBefore();
  return step;
}

TBitmap TScrollCapture::GoToStart() {
  TAddTime spent(Spent.Start);
  c_.ScrollWindow_FullLeft(s_.Window, s_.Mode, false);
  c_.ScrollWindow_FullTop(s_.Window, s_.Mode, false);
  if (!s_.Foreign) return ReadSettled();
  // Another program's position cannot be read: step back until a round
  // moves nothing, each round given time to begin painting (a busy program
  // handles its steps late). A round that painted nothing left the window
  // as it was, and still.
  TBitmap now;
  for (int round = 0;; ++round) {
    if (!WaitForPainting(Grace(kFirstPaintGraceMs))) return now.Empty() ? ReadStill() : now;
    TBitmap again = ReadSettled();
    if (again.Image() == now.Image() || round == kStartRounds) return again;
    now = std::move(again);
    c_.ScrollWindow_FullLeft(s_.Window, s_.Mode, false);
    c_.ScrollWindow_FullTop(s_.Window, s_.Mode, false);
  }
}

Scan TScrollCapture::ScanFrom(TBitmap first, bool horizontal, const Scan* again) {
  Scan scan;
  scan.Horizontal = horizontal;
  scan.First = std::move(first);
  const int capLen = LinesOf(scan.First, horizontal);
  const long long across = LinesOf(scan.First, !horizontal);
  long long total = capLen;
  const TBitmap* prev = &scan.First;
  bool overlaid = false;
  if (s_.Foreign && !horizontal) KeepBand(scan, scan.First);
  int margin = std::numeric_limits<int>::max();
  for (int k = 1; k < StepLimitOf(s_.Mode); ++k) {
    if (again && size_t(k) > again->Steps.size()) break;
    Confirmed step = again ? StepAgain(*prev, horizontal, again->Steps[size_t(k) - 1].Distance)
                           : StepAndConfirm(*prev, horizontal, true);
    if (!step.Moved) break;
    scan.FixedStart = scan.Steps.empty() ? step.FixedStart : std::min(scan.FixedStart, step.FixedStart);
    if (s_.Foreign) {
      const EdgeBar bar = ScrollBarLines(
          *prev, step.Screen, {platform::ContentShift::Moved, step.Distance, step.FixedStart, step.FixedEnd},
          horizontal);
      // A plain margin is left out only where every step saw it plain: a
      // later line of content may reach into it.
      scan.ScrollBar = std::max(scan.ScrollBar, bar.Bar);
      margin = std::min(margin, bar.WithMargin);
    }
    if (step.Edge > 0) {
      // What an overlay covered in the screenful before shows clear in this one.
      overlaid = true;
      const int to = capLen - step.FixedEnd;
      TakeLines(scan.Steps.empty() ? scan.First : scan.Steps.back().Lines, capLen, to - step.Edge, to,
                step.Screen, step.Distance, horizontal);
    }
    total += step.Distance;
    if (total * across > kMaxScrollPixels) {
      scan.TooLarge = true;
      break;
    }
    const int keep = step.Distance + step.FixedEnd;
    scan.Steps.push_back(
        {step.Distance, step.FixedEnd, CropLines(step.Screen, capLen - keep, keep, horizontal), step.Edge});
    last_ = std::move(step.Screen);
    if (s_.Foreign && !horizontal) KeepBand(scan, last_);
    prev = &last_;
    if (AfterStepHook) AfterStepHook(k);
  }
  if (!scan.Steps.empty() && s_.Foreign) scan.ScrollBar = std::max(scan.ScrollBar, margin);
  Trace("scan %s: %zu steps, scroll bar %d, fixed start %d", horizontal ? "sideways" : "down",
        scan.Steps.size(), scan.ScrollBar, scan.FixedStart);
  if (overlaid) ClearEndOverlay(scan);
  return scan;
}

void TScrollCapture::ClearEndOverlay(Scan& scan) {
  if (scan.Steps.empty()) return;
  const TBitmap now = ReadFaded();
  const bool h = scan.Horizontal;
  const Measured m = Measure(last_, now, h, h ? sidewaysSkip_ : 0, s_.Foreign, FooterLines(h));
  TraceMeasured("end faded", m, h);
  if (m.Shift.What != platform::ContentShift::Still) return;
  if (!h) scan.FadedEnd = now;
  if (m.Edge == 0) return;
  const int capLen = LinesOf(now, h), to = capLen - m.Shift.FixedEnd;
  TakeLines(scan.Steps.back().Lines, capLen, to - m.Edge, to, now, 0, h);
}

bool SameContent(const TBitmap& a, const TBitmap& b, bool foreign) {
  return Measure(a, b, false, 0, foreign).Shift.What == platform::ContentShift::Still;
}

TBitmap TScrollCapture::ReadFaded() {
  WaitForPainting(kOverlayFadeMs);
  TBitmap now = ReadSettled();
  // A fade may come in parts (GTK's two indicators each on its own clock): a
  // pause inside it is not its end.
  for (int round = 0; round < kFadeRounds && WaitForPainting(kFadeStillMs); ++round) now = ReadSettled();
  return now;
}

TBitmap TScrollCapture::Faded(const TBitmap& shown) {
  TBitmap now = ReadFaded();
  return SameContent(shown, now, s_.Foreign) ? now : shown;
}

std::optional<TBitmap> TScrollCapture::FadedEdges(const TBitmap& shown, int bar, int fixedEnd,
                                                  bool* barChanged) {
  TBitmap now = ReadFaded();
  const int left = now.Width() - bar, plain = now.Height() - fixedEnd - 2 * kEdgeOverlayLines;
  bool changed = false;
  for (int y = 0; y < now.Height(); ++y) {
    const uint32_t *a = shown.ScanLine(y), *b = now.ScanLine(y);
    if (y < plain && !std::equal(a, a + left, b)) {
      Trace("faded edges: row %d changed left of the bar (%d columns)", y, bar);
      return std::nullopt;
    }
    changed = changed || !std::equal(a + left, a + now.Width(), b + left);
  }
  Trace("faded edges: bar of %d columns %s", bar, changed ? "changed" : "did not change");
  if (barChanged) *barChanged = changed;
  return now;
}

bool TScrollCapture::MovesSideways() {
  TAddTime spent(Spent.Sideways);
  if (s_.Mode < 0 || s_.Mode > 2) return false;
  c_.ScrollWindow_FullLeft(s_.Window, s_.Mode, false);
  const TBitmap before = ReadSettled();
  return StepAndConfirm(before, true, false).Moved;
}

}  // namespace scrolling
