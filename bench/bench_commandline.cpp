// Capture-to-file as a whole process, the way a shortcut key runs it:
//   lumeda-captura --capture desktop -o f.jpg   and   -o f.png
// against scrot -o -q 90 f.jpg, scrot -o f.png and bare_capture (XShmGetImage
// + libjpeg-turbo at quality 90), interleaved, median wall and CPU time of
// each, and the PNG files' sizes. Also checks that our JPEG is byte-identical
// to the bare program's.
//   bench_commandline [OTHER_PROGRAM]   also runs another build of ours (before/after)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Spawn.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Sample {
  double wallMs, cpuMs;
};

double CpuMs(const rusage& r) {
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Runs argv once; false when it cannot be run or fails.
bool RunOnce(const std::vector<std::string>& argv, Sample* s) {
  QElapsedTimer t;
  t.start();
  const pid_t pid = Spawn(argv);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  s->wallMs = double(t.nsecsElapsed()) / 1e6;
  s->cpuMs = CpuMs(usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A desktop-like picture as the root window's background: a PNG's cost depends
// on what it holds, and a black screen costs nothing. Wallpaper gradient,
// windows with title bars and lines of text-like marks. The connection stays
// open while the benchmark runs.
Display* PaintDesktop() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return nullptr;
  const int screen = DefaultScreen(dpy);
  const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                               0, nullptr, unsigned(w), unsigned(h), 32, 0);
  image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(h)));
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
    for (int x = 0; x < w; ++x) {
      const uint32_t r = uint32_t(x) * 255 / uint32_t(w), g = uint32_t(y) * 255 / uint32_t(h);
      uint32_t pixel = (r << 16) | (g << 8) | 0x80;
      const int wx = x % 900, wy = y % 700;
      if (wx > 40 && wx < 840 && wy > 40 && wy < 640) {  // a window
        pixel = wy < 64 ? 0x3c5a78 : 0xf4f4f4;
        // Text: marks on 18-pixel lines, in 7-pixel cells.
        if (wy >= 80 && wy % 18 < 11 && wx > 60 && wx < 800) {
          if (wx % 7 == 0) state = state * 1664525u + 1013904223u;
          if (wx % 7 != 6 && (state >> (wy % 18 + 8)) & 1) pixel = 0x202020;
        }
      }
      row[x] = pixel;
    }
  }
  const Window root = RootWindow(dpy, screen);
  const Pixmap pixmap =
      XCreatePixmap(dpy, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(dpy, screen)));
  GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
  XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
  XSetWindowBackgroundPixmap(dpy, root, pixmap);
  XClearWindow(dpy, root);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pixmap);
  XDestroyImage(image);
  XSync(dpy, False);
  return dpy;
}

}  // namespace

int main(int argc, char** argv) {
  Display* desktop = PaintDesktop();
  if (!desktop) {
    std::printf("no X display\n");
    return 1;
  }
  QTemporaryDir dir;
  const std::string ours = dir.filePath("ours.jpg").toStdString(),
                    bare = dir.filePath("bare.jpg").toStdString(),
                    scrot = dir.filePath("scrot.jpg").toStdString(),
                    other = dir.filePath("other.jpg").toStdString(),
                    oursPng = dir.filePath("ours.png").toStdString(),
                    scrotPng = dir.filePath("scrot.png").toStdString();
  struct Contender {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu;
  };
  std::vector<Contender> contenders = {
      {"lumeda-captura --capture desktop", {LUMEDA_PROGRAM, "--capture", "desktop", "-o", ours}, {}, {}},
      {"scrot -o -q 90", {"scrot", "-o", "-q", "90", scrot}, {}, {}},
      {"bare XShmGetImage + libjpeg-turbo", {BARE_CAPTURE, bare}, {}, {}},
      {"lumeda-captura --capture desktop png",
       {LUMEDA_PROGRAM, "--capture", "desktop", "-o", oursPng},
       {},
       {}},
      {"scrot -o png", {"scrot", "-o", scrotPng}, {}, {}},
  };
  if (argc > 1)
    contenders.push_back(
        {"other build --capture desktop", {argv[1], "--capture", "desktop", "-o", other}, {}, {}});
  constexpr int kWarmUp = 3, kRuns = 31;
  for (int i = 0; i < kWarmUp + kRuns; ++i)
    for (Contender& c : contenders) {
      Sample s{};
      if (!RunOnce(c.argv, &s)) {
        std::printf("%s: failed to run (is it installed?)\n", c.name);
        return 1;
      }
      if (i < kWarmUp) continue;
      c.wall.push_back(s.wallMs);
      c.cpu.push_back(s.cpuMs);
    }
  for (const Contender& c : contenders)
    std::printf("%-36s wall %7.1f ms  cpu %7.1f ms (medians of %d)\n", c.name, Median(c.wall), Median(c.cpu),
                kRuns);
  const double cpuRatio = Median(contenders[0].cpu) / Median(contenders[2].cpu);
  std::printf("JPEG: cpu vs bare program: %.3fx   wall vs scrot: %.3fx   cpu vs scrot: %.3fx\n", cpuRatio,
              Median(contenders[0].wall) / Median(contenders[1].wall),
              Median(contenders[0].cpu) / Median(contenders[1].cpu));
  std::printf("PNG: wall vs scrot: %.3fx   cpu vs scrot: %.3fx   size %lld vs scrot's %lld bytes\n",
              Median(contenders[3].wall) / Median(contenders[4].wall),
              Median(contenders[3].cpu) / Median(contenders[4].cpu),
              static_cast<long long>(QFile(QString::fromStdString(oursPng)).size()),
              static_cast<long long>(QFile(QString::fromStdString(scrotPng)).size()));
  QFile a(QString::fromStdString(ours)), b(QString::fromStdString(bare));
  const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
  std::printf("output byte-identical to the bare program's: %s\n", same ? "yes" : "NO");
  XCloseDisplay(desktop);
  return same ? 0 : 1;
}
