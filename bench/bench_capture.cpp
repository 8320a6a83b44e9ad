// Screen copy speed: the component's desktop captures against a bare
// XShmGetImage of the same area, in one run on the same server.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "capture/ScreenCapture.h"
#include "platform/Screen.h"

namespace {
// Runs f once untimed, then `runs` times, and returns the middle of the sorted times: with 31 runs
// t[15], so a few slow runs do not shift it. `runs` must be at least 1.
template <class F>
double MedianMs(F f, int runs = 31) {
  std::vector<double> t;
  f();  // warm up
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    f();
    t.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}
}  // namespace

// Times the bare copy first, as every ratio divides by it, then the three library captures on the
// same screen. Ratios are only printed; missing the goal leaves the exit code at 0.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || !XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "needs an X server with MIT-SHM\n");
    return 1;
  }
  Screen* s = DefaultScreenOfDisplay(dpy);
  const int w = WidthOfScreen(s), h = HeightOfScreen(s);
  XShmSegmentInfo info{};
  XImage* img =
      XShmCreateImage(dpy, DefaultVisualOfScreen(s), DefaultDepthOfScreen(s), ZPixmap, nullptr, &info, w, h);
  info.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * h, IPC_CREAT | 0600);
  info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  XShmAttach(dpy, &info);
  shmctl(info.shmid, IPC_RMID, nullptr);

  // XShmGetImage waits for the server's reply, so the time covers the finished copy.
  const double bare = MedianMs([&] { XShmGetImage(dpy, DefaultRootWindow(dpy), img, 0, 0, AllPlanes); });

  TScreenCapture capture;
  capture.SetDelay(0);
  capture.SetMinimize(false);
  capture.SetAuto(false);
  const double whole = MedianMs([&] { capture.CaptureWholeDesktop(); });
  const double desktop = MedianMs([&] { capture.CaptureDesktop(); });
  const double copy = MedianMs([&] {
    TBitmap copy;
    // Aborts so that a failed copy cannot pass for a fast one.
    if (!platform::CopyScreen(platform::VirtualScreen(), &copy)) std::abort();
  });

  std::printf("screen %dx%d\n", w, h);
  std::printf("bare XShmGetImage       %8.2f ms\n", bare);
  std::printf("platform::CopyScreen    %8.2f ms  ratio %.2f\n", copy, copy / bare);
  std::printf("CaptureWholeDesktop     %8.2f ms  ratio %.2f (goal <= 1.5)\n", whole, whole / bare);
  std::printf("CaptureDesktop (now)    %8.2f ms  ratio %.2f (goal <= 1.5)\n", desktop, desktop / bare);

  XShmDetach(dpy, &info);
  // For a shared-memory image this frees the structure but not the pixels, which shmdt releases
  // through the address kept in info.
  XDestroyImage(img);
  shmdt(info.shmaddr);
  XCloseDisplay(dpy);
  return 0;
}
