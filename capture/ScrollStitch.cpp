// The scrolling capture's stitching. The first screenful goes in whole but
// for the lines at its end that never moved (a fixed footer, a status or
// button row); each step adds the lines it uncovered above those; the fixed
// end comes once, at the very end. Lines that never moved at the start (tab
// bars, toolbars, sticky headers) are in the first screenful only, at the top.
#include <algorithm>
#include <optional>

#include "capture/CaptureError.h"
#include "capture/PixelFormatFix.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/Raster.h"

namespace scrolling {

namespace {
int RepaintWaitOf(int mode) { return mode == 3 ? 100 : 20; }

void CopyLines(TBitmap& dest, int at, const TBitmap& src, int start, int count, bool horizontal) {
  if (count <= 0) return;
  CopyPixels(dest, horizontal ? at : 0, horizontal ? 0 : at, src,
             horizontal ? TRect{start, 0, start + count, src.Height()}
                        : TRect{0, start, src.Width(), start + count});
}

int FixedEndOf(const Scan& scan) {
  if (scan.Steps.empty()) return 0;
  int tail = LinesOf(scan.First, scan.Horizontal);
  for (const Step& s : scan.Steps) tail = std::min(tail, s.FixedEnd);
  return tail;
}

long long LengthOf(const Scan& scan) {
  long long total = LinesOf(scan.First, scan.Horizontal);
  for (const Step& s : scan.Steps) total += s.Distance;
  return total;
}

void StitchInto(TBitmap& dest, const Scan& scan) {
  const bool h = scan.Horizontal;
  const int capLen = LinesOf(scan.First, h), across = LinesOf(scan.First, !h);
  const int tail = FixedEndOf(scan);
  const int total = int(LengthOf(scan));
  dest.SetSize(h ? total : across, h ? across : total);
  int at = capLen - tail;
  CopyLines(dest, 0, scan.First, 0, at, h);
  for (const Step& s : scan.Steps) {
    CopyLines(dest, at, s.Lines, s.FixedEnd - tail, s.Distance, h);
    at += s.Distance;
  }
  const TBitmap& last = scan.Steps.empty() ? scan.First : scan.Steps.back().Lines;
  CopyLines(dest, at, last, LinesOf(last, h) - tail, tail, h);
}

TBitmap EndLines(const TBitmap& b, int count) {
  TBitmap out(b.Width(), count);
  CopyPixels(out, 0, 0, b, {0, b.Height() - count, b.Width(), b.Height()});
  return out;
}
}  // namespace

// Content that scrolls both ways: each row of screenfuls is scanned sideways
// with the steps the first sideways scan took and stitched into one wide
// screenful; the rows then stitch as the vertical scan measured them. Every
// step taken again must move as far as it did the first time.
//
// An overlay scroll bar's sideways indicator shows over the bottom rows of
// what moves all through a row's sideways scan, where the vertical steps saw
// it: those rows of each row come from the next one, where they show higher
// up, and the last row's from screenfuls read once the indicator has faded
// (its first and last; the thumb covers the columns between only on content
// many screenfuls wide).
Scan TScrollCapture::ScanGrid(const Scan& vertical, const Scan& horizontal) {
  Scan grid;
  const int capLen = vertical.First.Height(), capW = vertical.First.Width();
  int edge = 0;
  for (const Step& s : vertical.Steps) edge = std::max(edge, s.Edge);
  const int bar = vertical.ScrollBar;
  const size_t last = vertical.Steps.size();
  // Where the lines that move end in every screenful: an overlay lies just
  // above the window's own fixed end, and each step's lines are stitched up
  // to there. A step's fixed end may hold more, lines of content that
  // happened to look the same after it.
  const int tail = FixedEndOf(vertical);
  const int end = capLen - tail;
  Scan rightEnds;  // the right edge of each row's last screenful
  TBitmap column = GoToStart();
  Trace("grid: %zu rows, overlay edge %d, scroll bar %d", last + 1, edge, bar);
  for (size_t k = 0; k <= last; ++k) {
    Trace("grid row %zu", k);
    if (k > 0) {
      c_.ScrollWindow_FullLeft(s_.Window, s_.Mode, false);
      column = StepAgain(ReadSettled(), false, vertical.Steps[k - 1].Distance).Screen;
    }
    if (k == last && edge > 0)
      column = overlayBars_ ? FadedEdges(column, bar, tail).value_or(column) : Faded(column);
    TBitmap row;
    StitchInto(row, ScanFrom(std::move(column), true, &horizontal));
    // An overlay scroll bar at the right edge (Firefox's, GTK's vertical
    // indicator) lies over the content's last columns in each row's last
    // screenful until it fades; whether it does is seen on the first row. A
    // scroll bar of its own place never fades and is left out below. What
    // it covered is put together from the rows' last screenfuls, the first
    // and the last row's read once it has faded: waiting for it to fade on
    // every row would cost seconds a row.
    std::optional<TBitmap> faded;
    if (bar > 0 && (k == 0 || (overlayBars_ && k == last))) {
      bool changed = false;
      faded = FadedEdges(last_, bar, tail, &changed);
      if (k == 0) overlayBars_ = faded && changed;
    }
    // The last row's last screenful must be read clear: without it the
    // columns under the overlay cannot be confirmed.
    if (overlayBars_ && k == last && !faded)
      rightEnds.Bands.emplace_back();
    else if (overlayBars_)
      KeepBand(rightEnds, faded ? *faded : last_);
    if (k == last && edge > 0) {
      const TBitmap clear = faded ? *faded : Faded(last_);
      const int fixed = horizontal.FixedStart;  // the window's border: not part of the row there
      CopyPixels(row, row.Width() - capW + fixed, std::max(0, end - edge), clear,
                 TRect{fixed, std::max(0, end - edge), capW, end});
    }
    if (k == 0) {
      grid.First = std::move(row);
    } else {
      const Step& s = vertical.Steps[k - 1];
      TakeLines(k == 1 ? grid.First : grid.Steps.back().Lines, capLen, end - std::min(edge, s.Distance), end,
                row, s.Distance, false);
      grid.Steps.push_back({s.Distance, s.FixedEnd, EndLines(row, s.Distance + s.FixedEnd)});
    }
  }
  if (overlayBars_) {
    std::vector<const TBitmap*> bands;
    for (const TBitmap& b : rightEnds.Bands) bands.push_back(&b);
    grid.UnderBar =
        PutTogetherUnder(bands, vertical.Steps, bar, vertical.FixedStart, WidestFixedEnd(vertical.Steps));
  }
  return grid;
}

void TScrollCapture::ScanAndStitch() {
  Scan vertical, horizontal, grid;
  bool tried[2] = {false, false};  // other programs: the wheel, keys
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) s_.Mode = s_.Mode + 1 >= 4 ? 0 : s_.Mode + 1;
    if (s_.Foreign) {
      // Every mode but 2 is the wheel there; keys only when asked for by name.
      const bool keys = s_.Mode == 2;
      if ((keys && s_.AskedMode != 2) || tried[keys]) continue;
      tried[keys] = true;
    }
    c_.fRepaintWait = RepaintWaitOf(s_.Mode);
    vertical = ScanFrom(GoToStart(), false);
    sidewaysSkip_ = vertical.ScrollBar;
    horizontal = Scan{true, vertical.First, {}, false};
    if (MovesSideways()) horizontal = ScanFrom(GoToStart(), true);
    if (!vertical.Steps.empty() || !horizontal.Steps.empty()) break;
  }
  c_.fRepaintWait = 20;
  // Only content that does not scroll sideways: the view still shows the
  // vertical scan's last screenful.
  if (s_.Foreign && horizontal.Steps.empty()) TakeUnderOverlay(vertical);
  stepsTaken_ = int(vertical.Steps.size());

  TBitmap& out = c_.fBitmap;
  const bool both = !vertical.Steps.empty() && !horizontal.Steps.empty();
  if (vertical.TooLarge || horizontal.TooLarge ||
      (both && LengthOf(vertical) * LengthOf(horizontal) > kMaxScrollPixels))
    StitchInto(out, Scan{false, vertical.First, {}, false});
  else if (both)
    StitchInto(out, grid = ScanGrid(vertical, horizontal));
  else
    StitchInto(out, horizontal.Steps.empty() ? vertical : horizontal);
  // The scroll bars show where the view was; a picture of the whole content
  // has no place for them. Content wider than the view leaves out the
  // window's bands that never moved too (tab bars, toolbars, fixed footers):
  // beside the first screenful they would have nothing, or copies, to show.
  const bool under = !vertical.UnderBar.Empty() && horizontal.Steps.empty() && !vertical.TooLarge;
  for (const TBitmap* bar : {under ? &vertical.UnderBar : nullptr, &grid.UnderBar})
    if (bar && !bar->Empty())
      CopyPixels(out, out.Width() - bar->Width(), 0, *bar, {0, 0, bar->Width(), bar->Height()});
  const int right = vertical.Steps.empty() || under || (both && overlayBars_) ? 0 : vertical.ScrollBar;
  const int top = both ? vertical.FixedStart : 0;
  // A sideways indicator that fades with the right edge's has been read
  // clear at the bottom of the last row: it is content there.
  const int sideways = both && overlayBars_ ? 0 : horizontal.ScrollBar;
  const int bottom = horizontal.Steps.empty() ? 0
                     : both                   ? std::max(FixedEndOf(vertical), sideways)
                                              : horizontal.ScrollBar;
  if (right > 0 || top > 0 || bottom > 0) {
    const TBitmap whole = out;
    out.SetSize(whole.Width() - right, whole.Height() - top - bottom);
    CopyPixels(out, 0, 0, whole, {0, top, out.Width(), top + out.Height()});
  }
  FixPixelFormat(out);
  if (TScreenCapture::IsBlankBitmap(out, out.Width(), out.Height()))
    throw ECaptureError(QStringLiteral(
        "A captura com deslocamento só viu preto: a janela não mostra os seus pixels no ecrã."));
}

}  // namespace scrolling
