// Captures through KWin's screenshot interface as whole processes, the way a
// shortcut key runs them, in the KWin bed (scripts/kwin-bed; scripts/bench
// runs it there through scripts/kwin-run):
//   lumeda-captura --capture desktop -o f.png   and   --capture window -o f.png
// with a maximized window of ours shown, interleaved; median, lowest and
// highest wall time and the median CPU time of each. The bed has no desktop
// portal (Debian has no KDE portal backend installed here), so there is no
// portal figure to set beside these.
//   kwin_capture [ROUNDS]   (default 15)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Something to capture that is not flat colour.
class TBusyWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int y = 0; y < height(); y += 16)
      for (int x = 0; x < width(); x += 16)
        p.fillRect(x, y, 16, 16, QColor::fromRgb((x * 7 + y * 3) & 0xffffff));
    painted = true;
  }

 public:
  bool painted = false;
};

double ChildrenCpuMs() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

struct TSample {
  double wallMs, cpuMs;
};

// One run of the program; false when it fails.
bool RunOnce(const QStringList& args, TSample* s) {
  const double cpuBefore = ChildrenCpuMs();
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(LUMEDA_PROGRAM, args);
  const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  s->wallMs = double(t.nsecsElapsed()) / 1e6;
  s->cpuMs = ChildrenCpuMs() - cpuBefore;
  if (!done) std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
  return done;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    std::fprintf(stderr, "kwin_capture: run it in the KWin bed (scripts/kwin-run)\n");
    return 2;
  }
  TBusyWindow window;
  window.showMaximized();
  QElapsedTimer shown;
  shown.start();
  while (!(window.painted && window.windowHandle()->isExposed()) && shown.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QTemporaryDir dir;
  const QString file = dir.filePath("shot.png");
  const struct {
    const char* name;
    QStringList args;
  } kinds[] = {{"desktop (CaptureWorkspace)", {"--capture", "desktop", "-o", file}},
               {"window (CaptureActiveWindow)", {"--capture", "window", "-o", file}}};
  // The first window capture also waits until KWin shows ours.
  TSample warm{};
  QElapsedTimer ready;
  ready.start();
  while (!RunOnce(kinds[1].args, &warm))
    if (ready.elapsed() > 20000) return 1;
  std::vector<double> wall[2], cpu[2];
  for (int round = 0; round < rounds; ++round)
    for (int k = 0; k < 2; ++k) {
      TSample s{};
      if (!RunOnce(kinds[k].args, &s)) return 1;
      wall[k].push_back(s.wallMs);
      cpu[k].push_back(s.cpuMs);
      QCoreApplication::processEvents();
    }
  const QSize physical = window.screen()->size() * window.screen()->devicePixelRatio();
  std::printf("KWin bed, %dx%d pixels, %d rounds, whole program with PNG output:\n", physical.width(),
              physical.height(), rounds);
  for (int k = 0; k < 2; ++k)
    std::printf("  %-30s median %6.1f ms (%6.1f .. %6.1f), CPU %6.1f ms\n", kinds[k].name, Median(wall[k]),
                *std::min_element(wall[k].begin(), wall[k].end()),
                *std::max_element(wall[k].begin(), wall[k].end()), Median(cpu[k]));
  return 0;
}
