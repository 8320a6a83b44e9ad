// Screen copies: rendered by the server straight into shared memory when a
// segment is at hand (XRender into a shared pixmap), else XShmGetImage in
// bands, else XGetImage.
#include <QCoreApplication>
#include <algorithm>
#include <utility>

#include "platform/Error.h"
#include "platform/ImageMemory.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/x11/Backend.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include "platform/x11/Monitors.h"
#include "platform/x11/PixelFormat.h"
#include "platform/x11/SegmentImages.h"
#include "platform/x11/SessionCheck.h"
#include "platform/x11/SharedMemory.h"
#include "platform/x11/X11Connection.h"

namespace platform {
namespace x11 {
namespace {

// Copies smaller than this are cheap enough in ordinary memory.
constexpr size_t kSegmentMinBytes = size_t(1) << 20;
// The shared image a copy outside a segment goes through, at most.
constexpr size_t kBandBytes = size_t(256) << 10;

// Only a process that copies the screen again gains from a segment of its
// own: for one copy (a command-line capture) making it costs more than the
// whole copy through bands (see ShmGetInto).
bool largeCopyMade = false;

// The root window as a render source that includes its children's pixels.
Picture RootPicture() {
  static const Picture picture = [] {
    Display* dpy = Dpy();
    XRenderPictFormat* format = XRenderFindVisualFormat(dpy, DefaultVisual(dpy, DefaultScreen(dpy)));
    if (!format) return Picture(0);
    XRenderPictureAttributes pa{};
    pa.subwindow_mode = IncludeInferiors;
    ErrorTrap trap;
    const Picture p = XRenderCreatePicture(dpy, Root(), format, CPSubwindowMode, &pa);
    return trap.Failed() ? Picture(0) : p;
  }();
  return picture;
}

bool RenderUsable() {
  static const bool available = [] {
    Display* dpy = Dpy();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    return dpy && XShmQueryExtension(dpy) && XShmQueryVersion(dpy, &major, &minor, &pixmaps) && pixmaps &&
           XShmPixmapFormat(dpy) == ZPixmap && XRenderQueryExtension(dpy, &eventBase, &errorBase) &&
           XRenderFindStandardFormat(dpy, PictStandardARGB32) && DirectVisual() && RootPicture();
  }();
  return available && !SegmentImagesBroken();
}

// The three ways of reading root area (x, y, w, h) into dest at (dx, dy).
bool RenderInto(Picture target, int x, int y, int w, int h, int dx, int dy) {
  ErrorTrap trap;
  XRenderComposite(Dpy(), PictOpSrc, RootPicture(), 0, target, x, y, 0, 0, dx, dy, unsigned(w), unsigned(h));
  return !trap.Failed();  // also waits until the pixels are there
}

// In bands of about kBandBytes through one small shared image: a segment
// new to the server costs it a page fault per 4 KiB on its first write, which
// for a whole screen takes longer than the copy itself.
bool ShmGetInto(TBitmap& dest, int x, int y, int w, int h, int dx, int dy) {
  const int band = std::clamp(int(kBandBytes / (size_t(w) * 4)), 1, h);
  ErrorTrap trap;
  for (int top = 0; top < h; top += band) {
    const int rows = std::min(band, h - top);
    XImage* image = ShmImage(w, rows);
    if (!image || !XShmGetImage(Dpy(), Root(), image, x, y + top, AllPlanes) || trap.Failed()) return false;
    ConvertPixels(image, w, rows, dest.ScanLine(dy + top) + dx, dest.BytesPerLine());
  }
  return true;
}

bool GetInto(TBitmap& dest, int x, int y, int w, int h, int dx, int dy) {
  ErrorTrap trap;
  XImagePtr image(XGetImage(Dpy(), Root(), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap));
  if (!image || trap.Failed()) return false;
  ConvertPixels(image.get(), w, h, dest.ScanLine(dy) + dx, dest.BytesPerLine());
  return true;
}

void FillBlack(TBitmap& dest, const TRect& area) {
  for (int y = area.Top; y < area.Bottom; ++y)
    std::fill_n(dest.ScanLine(y) + area.Left, area.Width(), 0xff000000u);
}

// Copies the on-screen part of screenRect into dest at `at`; root is the root
// window's rectangle now.
bool CopyInto(const TRect& screenRect, TBitmap& dest, TPoint at, const TRect& root, QString* error) {
  const TRect src = ToRoot(screenRect);
  const TRect clip = src.Intersected(root);
  const TRect destBounds{0, 0, dest.Width(), dest.Height()};
  // Where the on-screen part lands in dest.
  const TRect target{clip.Left - src.Left + at.X, clip.Top - src.Top + at.Y, clip.Right - src.Left + at.X,
                     clip.Bottom - src.Top + at.Y};
  const TRect landed = target.Intersected(destBounds);
  if (clip.IsEmpty() || landed.IsEmpty()) return true;
  const int x = clip.Left + (landed.Left - target.Left);
  const int y = clip.Top + (landed.Top - target.Top);
  const int w = landed.Width(), h = landed.Height();
  // XWayland's copies "succeed" with black: that is no picture.
  if (!ScreenShowsPixels(error)) {
    FillBlack(dest, landed);
    return false;
  }

  if (const Picture picture = RenderUsable() ? SegmentPicture(dest.Image()) : 0) {
    dest.Image().bits();  // marks the image as changed (no copy: it has no other user)
    if (RenderInto(picture, x, y, w, h, landed.Left, landed.Top)) return true;
  }
  if (ShmGetInto(dest, x, y, w, h, landed.Left, landed.Top)) return true;
  if (GetInto(dest, x, y, w, h, landed.Left, landed.Top)) return true;
  // Never leave the pixels of an earlier picture where the screen's should be.
  FillBlack(dest, landed);
  return Fail(error, QCoreApplication::translate("Screen", "Não foi possível ler os píxeis do ecrã."));
}

}  // namespace

bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  if (!Dpy()) return Fail(error, QCoreApplication::translate("Screen", "Não há ligação ao servidor X."));
  if (screenRect.IsEmpty() || dest.Empty()) return true;
  return CopyInto(screenRect, dest, at, CurrentRootRect(), error);
}

bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  const int w = std::max(0, screenRect.Width()), h = std::max(0, screenRect.Height());
  if (int64_t(w) * h > kMaxPicturePixels) return Fail(error, ScreenAreaTooLargeText(w, h));
  if (!Dpy()) return Fail(error, QCoreApplication::translate("Screen", "Não há ligação ao servidor X."));
  QImage image;
  if (size_t(w) * size_t(h) * 4 >= kSegmentMinBytes && RenderUsable())
    image = NewSegmentImage(w, h, /*mayCreate=*/std::exchange(largeCopyMade, true));
  if (image.isNull()) image = AllocateImage(w, h);
  if (image.isNull() && w > 0 && h > 0) return Fail(error, NoMemoryText(w, h));
  const TRect root = CurrentRootRect();
  // Only what the screen does not cover needs a background.
  if (ToRoot(screenRect).Intersected(root) != ToRoot(screenRect)) image.fill(0xff000000u);
  TBitmap bmp(std::move(image));
  if (!screenRect.IsEmpty() && !CopyInto(screenRect, bmp, {0, 0}, root, error)) return false;
  *out = std::move(bmp);
  return true;
}

// X11 programs read other windows themselves (platform/Windows.h).
const TBackendCopies kBackendCopies{
    .CopyScreen = &CopyScreen, .CopyScreenInto = &CopyScreenInto, .CaptureActiveWindow = nullptr};

}  // namespace x11
}  // namespace platform
