// Selection overlay cost on one monitor (3840x2160 under scripts/bench):
//   move: one mouse-move handling during a left drag (erase the old frame's
//         ring, draw the new frame, both repainted at once), alone and
//         followed by a round trip to the X server (the pixels are there);
//   tick: one frame animation step;
//   peer: one repaint of the whole overlay, what a naive redraw would cost.
// Also reports the pixels repainted per move and per tick against the
// monitor's area. Goal: a move or tick repaints only the frame's ring.
// The same for the fixed-size frame (a 256 x 256 frame following the
// pointer) and for the freehand outline (a move repaints only the new
// segment's bounding box).
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "capture/selection/CaptureFreehand.h"
#include "capture/selection/CaptureSpecificRect.h"
#include "capture/selection/CaptureTheRect.h"
#include "platform/Screen.h"

namespace {

struct Stats {
  double meanUs = 0, medianUs = 0, maxUs = 0;
};

Stats Summarise(std::vector<double> us) {
  Stats s;
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double v : us) sum += v;
  s.meanUs = sum / double(us.size());
  s.medianUs = us[us.size() / 2];
  s.maxUs = us.back();
  return s;
}

void Print(const char* what, const Stats& s) {
  std::printf("%-34s mean %8.1f us  median %8.1f us  max %8.1f us\n", what, s.meanUs, s.medianUs, s.maxUs);
}

template <class Form>
void ShowAndSettle(Form& form) {
  form.ShowHint = false;  // the tooltip is Qt's cost, not the overlay's
  form.show();
  QElapsedTimer wait;
  wait.start();
  while (!(form.windowHandle() && form.windowHandle()->isExposed()) && wait.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Repaints of the whole overlay, the peer every move is compared with.
Stats WholeRepaint(QWidget& form) {
  std::vector<double> fullUs;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer t;
    t.start();
    form.repaint();
    platform::SyncWithQt();
    fullUs.push_back(t.nsecsElapsed() / 1e3);
    QApplication::processEvents();
  }
  return Summarise(fullUs);
}

// Times one call of step(i) for i in [0, count), with and without the round
// trip, and the pixels each repaints.
struct Run {
  std::vector<double> handlerUs, syncedUs;
  qint64 pixels = 0, maxPixels = 0;
  int count = 0;
};
template <class Form, class Step>
Run Measure(Form& form, int count, Step step) {
  Run run;
  for (int i = 0; i < count; ++i) {
    const qint64 before = form.PaintedPixels();
    QElapsedTimer t;
    t.start();
    step(i);
    run.handlerUs.push_back(t.nsecsElapsed() / 1e3);
    platform::SyncWithQt();
    run.syncedUs.push_back(t.nsecsElapsed() / 1e3);
    const qint64 painted = form.PaintedPixels() - before;
    run.pixels += painted;
    run.maxPixels = std::max(run.maxPixels, painted);
    ++run.count;
    QApplication::processEvents();
  }
  return run;
}

void Report(const char* what, const Run& run, const Stats& whole, double monitor) {
  char label[64];
  std::snprintf(label, sizeof label, "%s (handler)", what);
  Print(label, Summarise(run.handlerUs));
  std::snprintf(label, sizeof label, "%s (+ X round trip)", what);
  Print(label, Summarise(run.syncedUs));
  std::printf(
      "%s repaints: mean %.0f, max %lld pixels (%.3f%% of the monitor); %.1fx faster than a whole repaint\n",
      what, double(run.pixels) / std::max(1, run.count), (long long)run.maxPixels,
      100.0 * double(run.maxPixels) / monitor,
      whole.medianUs / std::max(1.0, Summarise(run.syncedUs).medianUs));
}

void BenchFixedFrame() {
  TCaptureSpecificRectForm form(0);
  form.CaptureWidth = form.CaptureHeight = 256;
  ShowAndSettle(form);
  form.Timer1->stop();
  const int w = form.fBmp.Width(), h = form.fBmp.Height();
  const double monitor = double(w) * h;
  const Stats whole = WholeRepaint(form);
  const int moves = 400;
  const Run move = Measure(form, moves, [&](int i) {
    form.FormMouseMove(Qt::NoButton, 20 + (w - 300) * i / moves, 20 + (h - 300) * i / moves);
  });
  const Run tick = Measure(form, 200, [&](int) { form.Timer1Timer(); });
  std::printf("\n-- fixed-size frame 256 x 256 --\n");
  Print("peer: whole-overlay repaint", whole);
  Report("frame move", move, whole, monitor);
  Report("frame tick", tick, whole, monitor);
  form.reject();
}

void BenchFreehand() {
  TCaptureFreehandForm form;
  ShowAndSettle(form);
  const int w = form.fBmp.Width(), h = form.fBmp.Height();
  const double monitor = double(w) * h;
  const Stats whole = WholeRepaint(form);
  // A spiral of short segments, as a hand draws, around the monitor's middle.
  form.FormMouseDown(Qt::LeftButton, w / 2, h / 2);
  const int moves = 2000;
  qint64 boxes = 0;
  TPoint last{w / 2, h / 2};
  const Run move = Measure(form, moves, [&](int i) {
    const double a = i * 0.05, r = 40 + i * 0.4;
    const TPoint p{w / 2 + int(r * std::cos(a)), h / 2 + int(r * std::sin(a))};
    form.FormMouseMove(p.X, p.Y);
    boxes += qint64(std::abs(p.X - last.X) + 1) * (std::abs(p.Y - last.Y) + 1);
    last = p;
  });
  std::printf("\n-- freehand outline, %d moves --\n", moves);
  Print("peer: whole-overlay repaint", whole);
  Report("outline move", move, whole, monitor);
  std::printf("segment bounding boxes: mean %.0f pixels\n", double(boxes) / moves);
  form.reject();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TCaptureRectForm form(0);
  form.ShowHint = false;  // the tooltip is Qt's cost, not the frame's
  form.show();
  QElapsedTimer wait;
  wait.start();
  while (!(form.windowHandle() && form.windowHandle()->isExposed()) && wait.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  form.Timer1->stop();
  const int w = form.fBmp.Width(), h = form.fBmp.Height();
  std::printf("monitor %d x %d (%lld pixels)\n", w, h, (long long)w * h);

  // A drag from near the top-left corner growing to nearly the whole monitor.
  form.FormMouseDown(Qt::LeftButton, 20, 20);
  const int moves = 400;
  std::vector<double> moveUs, moveSyncUs, tickUs;
  qint64 movePixels = 0, maxMovePixels = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= moves; ++i) {
      const int x = 20 + (w - 60) * i / moves, y = 20 + (h - 60) * i / moves;
      const qint64 before = form.PaintedPixels();
      QElapsedTimer t;
      t.start();
      form.FormMouseMove(Qt::LeftButton, x, y);
      const double handler = t.nsecsElapsed() / 1e3;
      platform::SyncWithQt();
      const double synced = t.nsecsElapsed() / 1e3;
      (round == 0 ? moveUs : moveSyncUs).push_back(round == 0 ? handler : synced);
      const qint64 painted = form.PaintedPixels() - before;
      movePixels += painted;
      maxMovePixels = std::max(maxMovePixels, painted);
      QApplication::processEvents();
    }
    form.FormMouseDown(Qt::LeftButton, 20, 20);
  }
  form.FormMouseMove(Qt::LeftButton, w - 40, h - 40);
  qint64 tickPixels = 0;
  for (int i = 0; i < 200; ++i) {
    const qint64 before = form.PaintedPixels();
    QElapsedTimer t;
    t.start();
    form.Timer1Timer();
    platform::SyncWithQt();
    tickUs.push_back(t.nsecsElapsed() / 1e3);
    tickPixels = std::max(tickPixels, form.PaintedPixels() - before);
    QApplication::processEvents();
  }
  std::vector<double> fullUs;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer t;
    t.start();
    form.repaint();
    platform::SyncWithQt();
    fullUs.push_back(t.nsecsElapsed() / 1e3);
    QApplication::processEvents();
  }

  Print("move (handler)", Summarise(moveUs));
  Print("move (handler + X round trip)", Summarise(moveSyncUs));
  Print("tick (largest frame, + round trip)", Summarise(tickUs));
  Print("peer: whole-overlay repaint", Summarise(fullUs));
  const double monitor = double(w) * h;
  std::printf("repainted per move: mean %.0f, max %lld pixels (%.3f%% of the monitor)\n",
              double(movePixels) / (2.0 * moves), (long long)maxMovePixels, 100.0 * maxMovePixels / monitor);
  std::printf("repainted per tick (largest frame): %lld pixels (%.3f%% of the monitor)\n",
              (long long)tickPixels, 100.0 * tickPixels / monitor);
  std::printf("move vs whole repaint: %.1fx faster (medians, with round trip)\n",
              Summarise(fullUs).medianUs / std::max(1.0, Summarise(moveSyncUs).medianUs));
  form.reject();
  BenchFixedFrame();
  BenchFreehand();
  return 0;
}
