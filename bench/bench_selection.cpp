// Selection overlay cost on one monitor (3840x2160 under scripts/bench):
//   move: one mouse-move handling during a left drag (erase the old frame's
//         ring, draw the new frame, both repainted at once), alone and
//         followed by a round trip to the X server (the pixels are there);
//   tick: one frame animation step;
//   peer: one repaint of the whole overlay, what a naive redraw would cost.
// Also reports the pixels repainted per move and per tick against the
// monitor's area. Goal: a move or tick repaints only the frame's ring.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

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
  std::printf("repainted per tick (largest frame): %lld pixels (%.3f%% of the monitor)\n", (long long)tickPixels,
              100.0 * tickPixels / monitor);
  std::printf("move vs whole repaint: %.1fx faster (medians, with round trip)\n",
              Summarise(fullUs).medianUs / std::max(1.0, Summarise(moveSyncUs).medianUs));
  form.reject();
  return 0;
}
