// The screen's copies in each Wayland bed (scripts/bench-wayland), each way
// the bed offers: sway's own screen-copy protocol against the desktop portal;
// KWin's screenshot interface (KWin refuses KDE's portal its picture there,
// see README); GNOME's portal, its only way. The whole
// program as a shortcut key runs it (lumeda-captura --capture MODE -o f.png)
// for the desktop, both monitors and the active window (not on GNOME, whose
// windows come from its chooser), and the copy alone inside this process.
// Median wall time of each, the ways interleaved.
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

// A bed: its name, its ways to copy the screen, whether it captures windows
// without asking the user.
struct TBed {
  const char* Name;
  std::vector<const char*> Ways;
  bool Windows;
};

TBed ThisBed() {
  if (!qEnvironmentVariableIsEmpty("SWAYSOCK")) return {"sway", {"direct", "portal"}, true};
  if (qgetenv("XDG_CURRENT_DESKTOP") == "KDE") return {"KWin", {"direct"}, true};
  if (platform::GnomeSession()) return {"GNOME", {"portal"}, false};
  return {nullptr, {}, false};
}

// Something for "window" to capture: our own window, focused when it maps.
class TBusyWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 120, 200));
  }
};

// "portal" sends even a wlroots compositor's copies through the portal.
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
  const TBed bed = ThisBed();
  if (platform::WindowSystem() != platform::TWindowSystem::Wayland || !bed.Name) {
    std::fprintf(stderr, "runs in a Wayland bed as a native Wayland client: scripts/bench-wayland\n");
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
  QList<QStringList> modes = {{"desktop", "--monitor", "0"}, {"all"}};
  if (bed.Windows) modes.append({"window"});
  const size_t ways = bed.Ways.size();
  int status = 0;
  std::printf("%-28s", bed.Name);
  for (const char* way : bed.Ways) std::printf(" %12s", way);
  std::printf("   (median of %d, ms)\n", kRuns);
  const auto printRow = [&](const QString& label, const std::vector<std::vector<double>>& times) {
    std::printf("%-28s", qPrintable(label));
    for (const std::vector<double>& t : times) std::printf(" %12.1f", Median(t));
    std::printf("\n");
  };
  for (const QStringList& mode : modes) {
    std::vector<std::vector<double>> times(ways);
    for (int run = 0; run < kRuns; ++run)
      for (size_t way = 0; way < ways; ++way) {
        UseWay(bed.Ways[way]);
        const double ms = RunProgram(mode, png);
        if (ms < 0) status = 1;
        times[way].push_back(ms);
      }
    printRow("--capture " + mode.join(' '), times);
  }
  // The copy alone, in a program already running.
  std::vector<std::vector<double>> copies(ways);
  for (int run = 0; run < kRuns; ++run)
    for (size_t way = 0; way < ways; ++way) {
      UseWay(bed.Ways[way]);
      TBitmap shot;
      QElapsedTimer t;
      t.start();
      if (!platform::CopyScreen(platform::VirtualScreen(), &shot)) status = 1;
      copies[way].push_back(double(t.nsecsElapsed()) / 1e6);
    }
  printRow("copy of both monitors", copies);
  return status;
}
