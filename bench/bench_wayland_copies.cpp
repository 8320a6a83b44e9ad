// Screen copies on sway, straight from the compositor (its screen-copy
// protocol) against the desktop portal, in the Wayland bed
// (scripts/bench-wayland): the whole program as a shortcut key runs it
// (lumeda-captura --capture MODE -o f.png) for the desktop, both monitors
// and the active window, and the copy alone inside this process. Median
// wall time of each, the two ways interleaved.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Screen.h"
#include "platform/Session.h"

namespace {

constexpr int kRuns = 9;
const char* const kWays[] = {"direct", "portal"};

// Something for "window" to capture: our own window, which sway focuses when it maps.
class TBusyWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 120, 200));
  }
};

void UseWay(const char* way) {
  if (qstrcmp(way, "portal") == 0)
    qputenv("LUMEDA_WAYLAND_COPIES", "portal");
  else
    qunsetenv("LUMEDA_WAYLAND_COPIES");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One run of the program; its wall time in ms, or a negative number when it failed.
double RunProgram(const QStringList& args, const QString& png) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(LUMEDA_PROGRAM, QStringList{"--capture"} + args + QStringList{"-o", png});
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "lumeda-captura %s: %s\n", qPrintable(args.join(' ')),
                 p.readAllStandardError().constData());
    return -1;
  }
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  platform::EnableWaylandBackend();
  QGuiApplication app(argc, argv);
  if (platform::WindowSystem() != platform::TWindowSystem::Wayland ||
      qEnvironmentVariableIsEmpty("SWAYSOCK")) {
    std::fprintf(stderr, "runs in the sway bed as a native Wayland client: scripts/bench-wayland\n");
    return 1;
  }
  TBusyWindow window;
  window.resize(400, 300);
  window.show();
  QElapsedTimer shown;
  shown.start();
  while (!window.isExposed() && shown.elapsed() < 10000)
    app.processEvents(QEventLoop::WaitForMoreEvents, 100);

  QTemporaryDir dir;
  const QString png = dir.filePath("shot.png");
  const QList<QStringList> modes = {{"desktop", "--monitor", "0"}, {"all"}, {"window"}};
  int status = 0;
  std::printf("%-28s %12s %12s   (median of %d, ms)\n", "", kWays[0], kWays[1], kRuns);
  for (const QStringList& mode : modes) {
    std::vector<double> times[2];
    for (int run = 0; run < kRuns; ++run)
      for (int way = 0; way < 2; ++way) {
        UseWay(kWays[way]);
        const double ms = RunProgram(mode, png);
        if (ms < 0) status = 1;
        times[way].push_back(ms);
      }
    std::printf("%-28s %12.1f %12.1f\n", qPrintable("--capture " + mode.join(' ')), Median(times[0]),
                Median(times[1]));
  }
  // The copy alone, in a program already running.
  std::vector<double> copies[2];
  for (int run = 0; run < kRuns; ++run)
    for (int way = 0; way < 2; ++way) {
      UseWay(kWays[way]);
      TBitmap shot;
      QElapsedTimer t;
      t.start();
      if (!platform::CopyScreen(platform::VirtualScreen(), &shot)) status = 1;
      copies[way].push_back(double(t.nsecsElapsed()) / 1e6);
    }
  std::printf("%-28s %12.1f %12.1f\n", "copy of both monitors", Median(copies[0]), Median(copies[1]));
  return status;
}
