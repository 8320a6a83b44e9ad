// One XShmGetImage of the screen, read where the server left it.
#include "platform/ScreenPixels.h"

#include <algorithm>
#include <new>

#include "platform/Jpeg.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "platform/x11/Monitors.h"
#include "platform/x11/PixelFormat.h"
#include "platform/x11/SessionCheck.h"
#include "platform/x11/SharedMemory.h"
#include "platform/x11/X11Connection.h"

namespace platform {
using namespace x11;

namespace {
constexpr uint32_t kBlack = 0xff000000u;
}  // namespace

void TScreenPixels::FillBlack(const TRect& part) {
  const TRect p = part.Intersected({0, 0, width_, height_});
  for (int y = p.Top; y < p.Bottom; ++y)
    std::fill_n(reinterpret_cast<uint32_t*>(bits_ + y * stride_) + p.Left, p.Width(), kBlack);
}

// Where a copy would come out black (XWayland), the rest of the program says why.
bool ScreenPixelsUsable() { return Dpy() && ShmUsable() && ScreenShowsPixels(nullptr); }

bool GrabScreenPixels(const TRect& screenRect, TScreenPixels* out) {
  const int w = screenRect.Width(), h = screenRect.Height();
  if (!Dpy() || screenRect.IsEmpty() || int64_t(w) * h > kMaxPicturePixels) return false;
  const TRect src = ToRoot(screenRect);
  const TRect clip = src.Intersected(CurrentRootRect());
  XImage* image = nullptr;
  if (!clip.IsEmpty()) {
    image = ShmImage(clip.Width(), clip.Height());
    ErrorTrap trap;
    if (!image || !XShmGetImage(Dpy(), Root(), image, clip.Left, clip.Top, AllPlanes) || trap.Failed())
      return false;
    MapFilledPages(image);
  }
  TScreenPixels pixels;
  pixels.width_ = w;
  pixels.height_ = h;
  if (image && clip == src && IsDirect32(image)) {
    // The encoder ignores the fourth byte: the server's pixels are read as they are.
    pixels.bits_ = reinterpret_cast<unsigned char*>(image->data);
    pixels.stride_ = image->bytes_per_line;
  } else {
    pixels.own_.reset(new (std::nothrow) uint32_t[size_t(w) * size_t(h)]);
    if (!pixels.own_) return false;
    pixels.bits_ = reinterpret_cast<unsigned char*>(pixels.own_.get());
    pixels.stride_ = std::ptrdiff_t(w) * 4;
    if (clip != src) pixels.FillBlack({0, 0, w, h});
    if (image) {
      uint32_t* at =
          pixels.own_.get() + size_t(clip.Top - src.Top) * size_t(w) + size_t(clip.Left - src.Left);
      ConvertPixels(image, clip.Width(), clip.Height(), at, pixels.stride_);
    }
  }
  *out = std::move(pixels);
  return true;
}

}  // namespace platform
