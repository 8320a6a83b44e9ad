#pragma once
// Internal to the scrolling capture: its state, and its steps in the order
// they run (preparation, the step scanner, stitching, restoring), each in a
// file of its own.
#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ContentShift.h"
#include "platform/Damage.h"
#include "platform/Geometry.h"
#include "platform/Windows.h"

class QAbstractScrollArea;
class TScreenCapture;

// The scrolling capture under way.
struct TScrollSession {
  platform::WindowHandle Window = 0;
  platform::WindowHandle TopLevel = 0;  // the top-level window holding it
  TRect Capture;        // one screenful, screen coordinates
  TPoint Parked;        // where the pointer waits until the first step
  int Mode = 0;         // the scroll mode of the attempt under way
  int AskedMode = 0;    // the mode the caller asked for (keys only when it is 2)
  bool Foreign = true;  // another program's window (not a scroll area of ours)
};

namespace scrolling {

// The pixels across each line (columns of a row, rows of a column) where the
// scroll marker is looked for: 50 in from each edge on wide rectangles, 20 on
// middling ones, all from `start` on small ones. From and To are inclusive.
struct MarkerBand {
  int From, To;
};
MarkerBand MarkerBandAcross(int across, int start);

// A scroll area of our own process behind window handle w (w itself, the
// area whose viewport w is, or the largest visible area inside w), else nullptr.
QAbstractScrollArea* OwnScrollArea(platform::WindowHandle w);

// The scroll bar's value, when w is a scroll area of ours.
std::optional<int> Position(platform::WindowHandle w, bool horizontal);

// Milliseconds spent in repaint waits, and in waiting for windows to stop
// painting (up to their last painting), since the program started:
// benchmarks compare a capture's time with them.
extern long long RepaintWaitTotalMs;
extern long long SettleTotalMs;
// The longest pause between two paintings of a window that then painted again
// within the same wait (how long a smooth-scrolling animation pauses).
extern long long LongestPaintGapMs;
// Where a capture's time went, for the benchmark: milliseconds since the
// program started, by kind of wait or work, and the steps sent.
struct TimeSpent {
  long long Quiet = 0;     // quiet periods after the last painting
  long long Grace = 0;     // waiting for a step, or a look back, to begin painting
  long long Start = 0;     // going back to the start (all of it)
  long long Sideways = 0;  // finding whether the content moves sideways (all of it)
  long long Restore = 0;   // putting the window back (all of it)
  long long Grab = 0;      // reading screenfuls
  long long Measure = 0;   // comparing screenfuls
  long long Steps = 0;     // steps sent, back to the start included
  long long Latency = 0;   // from sending a step to its first painting, summed
  long long Reads = 0;     // screenfuls read
};
extern TimeSpent Spent;
// Adds the time until it goes out of scope to `to`.
class TAddTime {
 public:
  explicit TAddTime(long long& to) : to_(to) { t_.start(); }
  ~TAddTime() { to_ += t_.elapsed(); }
  TAddTime(const TAddTime&) = delete;
  TAddTime& operator=(const TAddTime&) = delete;

 private:
  long long& to_;
  QElapsedTimer t_;
};

// A trace of the scan's reads and measures on standard error, and its
// screenfuls as PNG files, for finding why a capture went as it did: only
// when LUMEDA_SCROLL_TRACE names a folder (the pictures go there). Silent
// otherwise.
bool Tracing();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceScreen(const char* what, const TBitmap& screen);

// Called after each confirmed scan step (tests use it to change the world
// mid-capture); nullptr normally.
extern void (*AfterStepHook)(int step);

// How long another program's window must go without painting to count as
// settled: three frames at 60 Hz, longer than the gaps between the frames of
// Chromium's and Firefox's smooth scrolling under load. (A read that came
// too early would still be a true screenful: each step is confirmed.)
constexpr int kQuietMs = 50;
// A step's screenful is first read after this much quiet (over one frame at
// 60 Hz, so no frame is read half drawn) and taken at once when it shows the
// content moved exactly as far, with the same fixed lines, as the step
// before, which was read after the whole quiet period: one step's scrolling
// then has reached its end. Anything else waits out the rest of kQuietMs
// and is read again. A read in a pause of an animation would still be a
// true screenful, confirmed on its overlap with the next one.
constexpr int kEarlyQuietMs = 20;
// Without X Damage: the gap between two reads that must agree (over two frames).
constexpr int kPollGapMs = 40;
// The longest one wait for a window to settle may take.
constexpr int kSettleLimitMs = 4000;
// How long a step that changed nothing is given to begin painting.
constexpr int kFirstPaintGraceMs = 400;
// How long the extra step after one that changed nothing is given before the
// scan takes the end of the content as reached. A program busy on a loaded
// machine (Firefox just started, two cores) has been seen to take longer than
// kFirstPaintGraceMs; Damage reports painting at once, so this costs its
// full length only at the true end of the content.
constexpr int kEndGraceMs = 1200;
// Once steps have been seen to paint, the graces above shrink to this many
// times the longest a step took to begin painting during this capture, but
// never below kGraceFloorMs: a prompt program then pays little at the end of
// its content, a slow one still gets the whole grace.
constexpr int kGraceLatencyFactor = 4;
constexpr int kGraceFloorMs = 300;
// Overlay scroll bars (GTK 3's by default) draw their indicators over the
// content at the view's bottom and right edges while it scrolls: those lines
// may differ from the content shifted under them. Up to this many lines at
// the end of what moves (rows of a vertical step, columns of a sideways one)
// are left out of a step's confirmation, and are taken from the next
// screenful, where the content shows clear of the indicator.
constexpr int kEdgeOverlayLines = 12;
// A text cursor blinking in what two screenfuls share shows in one and not
// in the other, so no shift explains the pair. Qt turns it on or off every
// 500 ms, GTK every 600 ms: a step that no shift explains is read again at
// the window's next painting, given this long to come, when the cursor is
// back as it was.
constexpr int kBlinkMs = 800;
// GTK 3 fades its indicators out 2 s after the last scroll, over 0.5 s: how
// long the end of the content is given to show clear of them.
constexpr int kOverlayFadeMs = 3000;
// A faded read counts once the window has then painted nothing for this
// long, read again at most kFadeRounds times.
constexpr int kFadeStillMs = 1000;
constexpr int kFadeRounds = 3;
// The columns at the right edge kept of every screenful a vertical scan of
// another program's window reads: where GTK's vertical indicator may cover
// the content, to be put together again once it has faded.
constexpr int kEdgeBandColumns = 2 * kEdgeOverlayLines;
// Smooth scrolling may pause longer than kQuietMs in the middle of a step:
// Firefox, on a loaded machine, was seen to stop painting for 40-80 ms a
// third of the way into its 240 ms animation, and a read in that pause shows
// part of the step. A step read as moving another distance than the usual
// one, whose painting ended before this share of the time the usual step
// painted (a shorter last step at the end of the content paints as long),
// is given time to go on painting before it is taken (in percent).
constexpr int kStallSharePercent = 75;

// One confirmed step: it moved the content Distance lines (rows, or columns
// sideways); Lines holds the last Distance + FixedEnd lines of the screenful
// after it, FixedEnd being the lines at the end that did not move.
struct Step {
  int Distance = 0;
  int FixedEnd = 0;
  TBitmap Lines;
  int Edge = 0;  // lines above the fixed end an overlay covered in the screenful before
};

// What a scan in one direction saw, from the start of the content on.
struct Scan {
  bool Horizontal = false;
  TBitmap First;
  std::vector<Step> Steps;
  bool TooLarge = false;  // went past the picture limit: one screenful only
  // Lines across at the far edge (columns on the right of a vertical scan,
  // rows at the bottom of a sideways one) that did not follow the content's
  // shift: the window's scroll bar, left out of the picture.
  int ScrollBar = 0;
  // Lines at the start that no step moved (tab bars, toolbars).
  int FixedStart = 0;
  // The last kEdgeBandColumns columns of each screenful (the first, then one
  // per step) of a vertical scan of another program's window, and of the
  // last once an overlay faded (empty when not read).
  std::vector<TBitmap> Bands{};
  TBitmap FadedEnd{};
  // What an overlay indicator covered in the ScrollBar columns, as tall as
  // the stitched picture: taken into it instead of leaving them out.
  TBitmap UnderBar{};
};

// Puts the lines [from, to) of a screenful capLen lines long, as `source`
// shows them `shift` lines further on, into `lines`: the screenful's last
// lines (all of it when as long). Lines are rows, or columns when horizontal.
void TakeLines(TBitmap& lines, int capLen, int from, int to, const TBitmap& source, int shift,
               bool horizontal);

// Whether b shows what a showed, but for overlay indicators at the edges.
bool SameContent(const TBitmap& a, const TBitmap& b, bool foreign);

// Keeps the last kEdgeBandColumns columns of `screen` in scan.Bands.
void KeepBand(Scan& scan, const TBitmap& screen);

// The most lines any step held fixed at the end of its screenful.
int WidestFixedEnd(const std::vector<Step>& steps);
// The `bar` columns at the right edge of a vertical scan's screenfuls,
// put together line by line where an overlay indicator covered them: from
// `bands` (a band per screenful, the first and the last read once the
// indicator had faded, each at least `bar` wide) laid out by the steps; the
// first and last clear, between them what most reads show. A line no
// majority agrees on, or a first or last band missing (empty), throws
// ECaptureError.
TBitmap PutTogetherUnder(const std::vector<const TBitmap*>& bands, const std::vector<Step>& steps, int bar,
                         int fixedStart, int fixedEnd);

// Ends the capture with its message: the window closed, or it still exists
// but another window covers it or it was hidden.
[[noreturn]] void LostWindow(platform::WindowHandle w);

// The rectangle an exception line's offsets cut from the window rectangle
// `window`, each edge moved inward by its offset (added up in 64 bits: no
// offset wraps around). Throws ECaptureError when it reaches out of the
// window or leaves nothing of it.
TRect ExceptionRect(const TRect& window, int x1o, int y1o, int x2o, int y2o);

// The largest result: 30 screens of 1920 x 1200; more gives one screenful.
constexpr long long kMaxScrollPixels = 69120000;

// The lines of b along the direction: rows, or columns when horizontal.
int LinesOf(const TBitmap& b, bool horizontal);

// The capture in one place: the session and the steps that work on it.
class TScrollCapture {
 public:
  explicit TScrollCapture(TScreenCapture& owner);
  ~TScrollCapture();
  TScrollCapture(const TScrollCapture&) = delete;
  TScrollCapture& operator=(const TScrollCapture&) = delete;

  enum class Prepared { Ready, NoWindow, EmptyRectangle };
  // Preparation (ScrollPrepare.cpp): the window, its capture rectangle, the
  // exception line, the pointer parked, what to restore.
  Prepared Prepare(platform::WindowHandle w, int mode, const QString& exceptions);
  // Scans in the attempts' modes and stitches the result into the
  // component's working image (ScrollStitch.cpp).
  void ScanAndStitch();
  // Puts the window back where it was (ScrollRestore.cpp).
  void Restore();

 private:
  // The step scanner (ScrollScan.cpp).
  // Scrolls to the top-left corner and returns the screenful shown there.
  TBitmap GoToStart();
  // Steps down (or right) from the screenful `first` until nothing moves;
  // with `again`, takes the steps of that earlier scan once more, each
  // confirmed to move as far as it did then.
  Scan ScanFrom(TBitmap first, bool horizontal, const Scan* again = nullptr);
  // Whether one step right moves the content sideways (seen, not assumed).
  bool MovesSideways();
  // The capture rectangle once the window has gone quietMs without painting;
  // throws ECaptureError when it never stops or the window is gone. With
  // `resume`, the quiet period of the read before goes on.
  TBitmap ReadSettled(int quietMs = kQuietMs, bool resume = false);
  void WaitUntilQuiet(int quietMs, bool resume);
  // The capture rectangle of a window that has just gone a whole grace
  // without painting (WaitForPainting false): still already.
  TBitmap ReadStill();
  // One read of the capture rectangle, counted in Spent.
  void GrabCapture(TBitmap& into);
  bool WaitForPainting(int ms);
  // Whether the window painted since the last look; the first painting after
  // a step tells how long the program took to begin.
  bool Painted();
  // A grace of at most capMs, fitted to how promptly steps began painting.
  int Grace(int capMs) const;
  void CheckWindow() const;
  bool StepOnce(bool horizontal);
  // Until another program's window paints again (a blinking cursor turning
  // back), for at most kBlinkMs.
  void AwaitBlink();
  // A step read back: whether it moved the content, and how far.
  struct Confirmed {
    bool Moved = false;
    int Distance = 0, FixedEnd = 0;
    TBitmap Screen;
    int FixedStart = 0;
    int Edge = 0;  // lines above the fixed end left out for an overlay
  };
  // Reads the screenful after a step and finds the distance from `before`;
  // a change no overlap explains throws when mustConfirm.
  // A step that changed nothing is given graceMs to begin painting.
  // With `expected`, a step that moved less than that has not finished.
  Confirmed ConfirmStep(const TBitmap& before, bool horizontal, bool mustConfirm, int graceMs,
                        int expected = 0);
  // Whether a step read as moving `shift` may have been read in a pause of
  // its scrolling animation, and should be given time to go on.
  bool MayBeUnfinished(const platform::ContentShift& shift, bool horizontal, int expected) const;
  // The fixed lines at the end of what moves, as the last step that moved
  // this way showed them (a button row); -1 before any step moved.
  int FooterLines(bool horizontal) const;
  // One step and its confirmation; for another program's window, a step
  // that moved nothing is followed by one more with a longer wait before
  // nothing moving is believed.
  Confirmed StepAndConfirm(const TBitmap& before, bool horizontal, bool mustConfirm);
  // One step taken again where an earlier scan took it: it must move as far.
  Confirmed StepAgain(const TBitmap& before, bool horizontal, int distance);
  // The last screenful's lines that an overlay may have covered, taken again
  // once the overlay has faded (when the window then shows the same content).
  void ClearEndOverlay(Scan& scan);
  // The screenful `shown` read again once an overlay indicator has faded,
  // when the window then shows the same content; else `shown`.
  TBitmap Faded(const TBitmap& shown);
  // The content under the vertical scan's right band when an overlay
  // indicator, not a scroll bar, lay over it (ScrollOverlay.cpp).
  void TakeUnderOverlay(Scan& scan);
  // The capture rectangle once the window's overlay indicators have faded:
  // read after the fade, then after kFadeStillMs without painting.
  TBitmap ReadFaded();
  // The screenful `shown` read again once overlay scroll bars have faded,
  // when nothing changed but the `bar` columns at its right edge and the
  // rows where the sideways indicator lies, at the bottom of what moves
  // (above the window's `fixedEnd` rows that never move) and below; else
  // nothing. `barChanged` tells whether those columns changed (an overlay)
  // or not (a scroll bar of its own place, or one already faded).
  std::optional<TBitmap> FadedEdges(const TBitmap& shown, int bar, int fixedEnd, bool* barChanged = nullptr);
  // Stitching (ScrollStitch.cpp).
  Scan ScanGrid(const Scan& vertical, const Scan& horizontal);

  TScreenCapture& c_;
  TScrollSession s_;
  std::unique_ptr<platform::ScreenDamage> damage_;
  TPoint pointerBefore_;
  bool pointerMoved_ = false;
  std::optional<int> hPos_, vPos_;  // our own scroll bars' values before
  TBitmap shownBefore_;             // what another program's window showed before
  TBitmap last_;                    // the scan's latest screenful
  int stepsTaken_ = 0;              // the vertical scan's steps (bounds the way back)
  int sidewaysSkip_ = 0;            // the vertical scroll bar, left out of sideways measuring
  QElapsedTimer sinceStep_;         // since the last step was sent
  bool stepUnpainted_ = false;      // no painting seen since that step
  int stepLatencyMs_ = 0;           // how long the last step took to begin painting
  int worstLatencyMs_ = -1;         // the longest of a step that moved; -1 before any
  // The last step read after a whole quiet period (vertical, sideways).
  platform::ContentShift usualStep_[2];
  int usualPaintMs_[2] = {0, 0};  // how long after it was sent that step last painted
  int paintedUntilMs_ = 0;        // how long after the last step it last painted
  bool overlayBars_ = false;      // the right edge's scroll bar fades: content lies under it
  QElapsedTimer wait_;            // since the wait for the window to settle began
  qint64 lastPaint_ = 0;          // when it last painted in that wait (0: not yet)
  qint64 settleCounted_ = 0;      // how much of that wait SettleTotalMs holds
};

}  // namespace scrolling
