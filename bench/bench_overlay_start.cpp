// A shortcut key's area capture from the start of the command to its
// full-screen overlay on the screen (the map seen on the root window):
//   lumeda-captura --capture area -o f.png
// cold (the command alone) and served (a resident instance running), median
// of 7 each, the overlay closed after each. Goals: served <= 50 ms, cold <= 120 ms.
//   bench_overlay_start [RUNS]
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Spawn.h"

#include <X11/Xlib.h>

namespace {

constexpr int kMapTimeoutMs = 20000;

int Wait(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Milliseconds from starting the command to a screen-sized window mapped on
// the root; then closes it and waits for the command. -1 when none came.
double OverlayOnce(Display* d, const std::string& output) {
  const Window root = DefaultRootWindow(d);
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, True);  // nothing of earlier runs left
  QElapsedTimer t;
  t.start();
  const pid_t pid = Spawn({LUMEDA_PROGRAM, "--capture", "area", "-o", output});
  double ms = -1;
  while (ms < 0 && t.elapsed() < kMapTimeoutMs) {
    if (!XPending(d)) {
      pollfd readable{ConnectionNumber(d), POLLIN, 0};
      poll(&readable, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != MapNotify) continue;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, e.xmap.window, &a) && a.width >= width && a.height >= height)
      ms = double(t.nsecsElapsed()) / 1e6;
  }
  XSelectInput(d, root, NoEventMask);
  XSync(d, True);
  if (system("wmctrl -c 'Capture Selection'") != 0 && ms >= 0) ms = -1;
  if (Wait(pid) != 1) ms = -1;  // closed: cancelled
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of runs, or -1 when one failed.
double Measure(Display* d, int runs, const std::string& output) {
  std::vector<double> samples;
  OverlayOnce(d, output);  // the files in the page cache, as at a second press
  for (int i = 0; i < runs; ++i) {
    const double ms = OverlayOnce(d, output);
    if (ms < 0) return -1;
    samples.push_back(ms);
  }
  return Median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // A channel place of the benchmark's own: no other program of ours answers.
  QTemporaryDir runtime;
  chmod(QFile::encodeName(runtime.path()).constData(), 0700);
  setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
  const std::string output = QFile::encodeName(runtime.filePath("x.png")).toStdString();
  std::printf("screen %dx%d, median of %d\n", DisplayWidth(d, 0), DisplayHeight(d, 0), runs);

  const double cold = Measure(d, runs, output);
  std::printf("cold   (command alone)       %7.1f ms   goal <= 120\n", cold);

  const pid_t resident = Spawn({LUMEDA_PROGRAM, "--resident"});
  const QString socket =
      runtime.path() + QStringLiteral("/lumeda-captura-%1/display-%2")
                           .arg(getuid())
                           .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")).replace('/', '_'));
  QElapsedTimer t;
  t.start();
  while (!QFileInfo::exists(socket) && t.elapsed() < kMapTimeoutMs) usleep(10000);
  const double served = QFileInfo::exists(socket) ? Measure(d, runs, output) : -1;
  std::printf("served (resident instance)   %7.1f ms   goal <= 50\n", served);
  kill(resident, SIGTERM);
  Wait(resident);
  XCloseDisplay(d);
  return cold > 0 && served > 0 ? 0 : 1;
}
