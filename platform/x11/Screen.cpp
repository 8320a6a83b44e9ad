// X11 screen access: RandR monitors, the pointer, MIT-SHM screen copies,
// XFixes cursor images.
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include "platform/x11/X11Connection.h"

namespace platform {
namespace x11 {

namespace {
int errorCount = 0;
int trapDepth = 0;
XErrorHandler previousHandler = nullptr;

int onXError(Display* dpy, XErrorEvent* event) {
  if (dpy == Dpy()) {
    ++errorCount;
    return 0;
  }
  return previousHandler ? previousHandler(dpy, event) : 0;
}
}  // namespace

Display* Dpy() {
  static Display* dpy = XOpenDisplay(nullptr);
  return dpy;
}

::Window Root() { return Dpy() ? DefaultRootWindow(Dpy()) : 0; }

ErrorTrap::ErrorTrap() {
  if (trapDepth++ == 0) previousHandler = XSetErrorHandler(onXError);
  startCount_ = errorCount;
}

namespace {
// Every error of the requests sent so far has reached the handler once the
// server has answered the last of them; a reply already did that, so only
// requests without replies since then need a round trip.
void CatchUp() {
  Display* dpy = Dpy();
  if (dpy && LastKnownRequestProcessed(dpy) + 1 != NextRequest(dpy)) XSync(dpy, False);
}
}  // namespace

ErrorTrap::~ErrorTrap() {
  CatchUp();
  if (--trapDepth == 0) XSetErrorHandler(previousHandler);
}

bool ErrorTrap::Failed() {
  CatchUp();
  return errorCount != startCount_;
}

namespace {
struct MonitorInfo {
  std::vector<TRect> rootRects;  // X root coordinates
  int primary = 0;
};

MonitorInfo QueryMonitors() {
  MonitorInfo info;
  Display* dpy = Dpy();
  if (!dpy) {
    info.rootRects.push_back({0, 0, 0, 0});
    return info;
  }
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, Root(), True, &n);
    for (int i = 0; i < n; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      if (m.width <= 0 || m.height <= 0) continue;
      if (m.primary && info.primary == 0) info.primary = int(info.rootRects.size());
      info.rootRects.push_back(TRect::FromSize(m.x, m.y, m.width, m.height));
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  if (info.rootRects.empty()) {
    Screen* s = DefaultScreenOfDisplay(dpy);
    info.rootRects.push_back(TRect::FromSize(0, 0, WidthOfScreen(s), HeightOfScreen(s)));
    info.primary = 0;
  }
  return info;
}

// The monitors as last read from the server. Our connection listens to the
// root window's configuration and RandR changes (adding or removing a monitor
// reconfigures the root); any event that arrived means: read them again.
const MonitorInfo& CachedMonitors() {
  static MonitorInfo cache;
  static bool valid = false;
  static bool watching = false;
  Display* dpy = Dpy();
  if (!dpy) {
    cache = QueryMonitors();
    return cache;
  }
  if (!watching) {
    watching = true;
    XSelectInput(dpy, Root(), StructureNotifyMask);
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase))
      XRRSelectInput(dpy, Root(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XSync(dpy, False);
  } else if (XPending(dpy) > 0) {
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
    }
    valid = false;
  }
  if (!valid) {
    cache = QueryMonitors();
    valid = true;
  }
  return cache;
}
}  // namespace

void Origin(int& x, int& y) {
  const MonitorInfo& info = CachedMonitors();
  x = info.rootRects[info.primary].Left;
  y = info.rootRects[info.primary].Top;
}

namespace {
// One shared-memory image per size, reused from capture to capture; a few
// sizes are kept (a monitor, the whole desktop, a window).
struct ShmImage {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  int width = 0, height = 0;
};

// Held by pointer: the XImage refers to its segment info by address.
std::deque<std::unique_ptr<ShmImage>>& ShmCache() {
  static std::deque<std::unique_ptr<ShmImage>> cache;
  return cache;
}

void DestroyShm(ShmImage& s) {
  Display* dpy = Dpy();
  if (s.image) {
    XShmDetach(dpy, &s.info);
    XDestroyImage(s.image);
    shmdt(s.info.shmaddr);
    s.image = nullptr;
  }
}

bool shmBroken = false;

bool ShmUsable() {
  static const bool available = Dpy() && XShmQueryExtension(Dpy());
  return available && !shmBroken;
}

ShmImage* GetShm(int width, int height) {
  auto& cache = ShmCache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if ((*it)->width == width && (*it)->height == height) {
      if (it != cache.begin()) {
        std::unique_ptr<ShmImage> found = std::move(*it);
        cache.erase(it);
        cache.push_front(std::move(found));
      }
      return cache.front().get();
    }
  }
  Display* dpy = Dpy();
  Screen* screen = DefaultScreenOfDisplay(dpy);
  auto s = std::make_unique<ShmImage>();
  s->width = width;
  s->height = height;
  s->image = XShmCreateImage(dpy, DefaultVisualOfScreen(screen), DefaultDepthOfScreen(screen),
                             ZPixmap, nullptr, &s->info, width, height);
  if (!s->image) return nullptr;
  s->info.shmid = shmget(IPC_PRIVATE, size_t(s->image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (s->info.shmid < 0) {
    XDestroyImage(s->image);
    return nullptr;
  }
  s->info.shmaddr = s->image->data = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
  s->info.readOnly = False;
  bool attached = false;
  if (s->info.shmaddr != reinterpret_cast<char*>(-1)) {
    ErrorTrap trap;
    attached = XShmAttach(dpy, &s->info) && !trap.Failed();
  }
  // Marked for removal now: it goes away once both sides detach.
  shmctl(s->info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (s->info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s->info.shmaddr);
    s->image->data = nullptr;
    XDestroyImage(s->image);
    shmBroken = true;  // e.g. a remote display: plain XGetImage from now on
    return nullptr;
  }
  cache.push_front(std::move(s));
  while (cache.size() > 3) {
    DestroyShm(*cache.back());
    cache.pop_back();
  }
  return cache.front().get();
}

// Large copies skip the copy out of shared memory: the server renders the
// screen straight into a segment (as 0xffRRGGBB, through a 32-bit shared
// pixmap), and the bitmap's image is that segment. When the image's last copy
// goes away the segment returns to a small pool, so the next large copy finds
// its pages already faulted in.
constexpr size_t kSegmentMinBytes = size_t(1) << 20;
constexpr size_t kMaxFreeSegments = 3;

struct Segment {
  XShmSegmentInfo info{};
  size_t bytes = 0;
  int width = 0, height = 0;  // size of the pixmap made over it
  Pixmap pixmap = 0;
  Picture picture = 0;
};

struct SegmentPool {
  std::mutex mutex;
  std::vector<Segment*> free;                            // most recently returned last
  std::vector<Segment*> doomed;                          // to destroy on the X thread
  std::unordered_map<const void*, Segment*> handedOut;  // image data -> segment
  std::thread::id xThread = std::this_thread::get_id();
};

// Never destroyed: images may give their segments back during static teardown.
SegmentPool& Pool() {
  static SegmentPool* pool = new SegmentPool;
  return *pool;
}

bool renderBroken = false;

void DestroySegment(Segment* s) {
  Display* dpy = Dpy();
  if (s->picture) XRenderFreePicture(dpy, s->picture);
  if (s->pixmap) XFreePixmap(dpy, s->pixmap);
  XShmDetach(dpy, &s->info);
  XFlush(dpy);
  shmdt(s->info.shmaddr);
  delete s;
}

std::vector<Segment*> TakeDoomed(SegmentPool& pool) {
  std::vector<Segment*> out;
  out.swap(pool.doomed);
  return out;
}

// Cleanup function of segment-backed images; may run on any thread. X calls
// are made only on the thread that owns our connection, the rest waits for
// the next copy.
void ReleaseSegment(void* p) {
  auto* s = static_cast<Segment*>(p);
  SegmentPool& pool = Pool();
  const bool onXThread = std::this_thread::get_id() == pool.xThread;
  std::vector<Segment*> destroy;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.handedOut.erase(s->info.shmaddr);
    pool.free.push_back(s);
    if (pool.free.size() > kMaxFreeSegments) {
      pool.doomed.push_back(pool.free.front());
      pool.free.erase(pool.free.begin());
    }
    if (onXThread) destroy = TakeDoomed(pool);
  }
  for (Segment* d : destroy) DestroySegment(d);
}

Picture RootPicture() {
  static Picture picture = [] {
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

bool DirectVisual();

bool RenderUsable() {
  static const bool available = [] {
    Display* dpy = Dpy();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    return dpy && XShmQueryExtension(dpy) && XShmQueryVersion(dpy, &major, &minor, &pixmaps) &&
           pixmaps && XShmPixmapFormat(dpy) == ZPixmap && XRenderQueryExtension(dpy, &eventBase, &errorBase) &&
           XRenderFindStandardFormat(dpy, PictStandardARGB32) && DirectVisual() && RootPicture();
  }();
  return available && !renderBroken && !shmBroken;
}

Segment* NewSegment(size_t bytes) {
  auto* s = new Segment;
  s->bytes = bytes;
  s->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s->info.shmid < 0) {
    delete s;
    return nullptr;
  }
  s->info.shmaddr = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
  s->info.readOnly = False;
  bool attached = false;
  if (s->info.shmaddr != reinterpret_cast<char*>(-1)) {
    ErrorTrap trap;
    attached = XShmAttach(Dpy(), &s->info) && !trap.Failed();
  }
  // Marked for removal now: it goes away once both sides detach.
  shmctl(s->info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (s->info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s->info.shmaddr);
    delete s;
    return nullptr;
  }
  return s;
}

// A segment with a width x height pixmap over it, from the pool when one fits
// without wasting more than half of it.
Segment* TakeSegment(int width, int height) {
  const size_t need = size_t(width) * size_t(height) * 4;
  SegmentPool& pool = Pool();
  Segment* s = nullptr;
  std::vector<Segment*> destroy;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    destroy = TakeDoomed(pool);
    auto best = pool.free.end();
    for (auto it = pool.free.begin(); it != pool.free.end(); ++it)
      if ((*it)->bytes >= need && (*it)->bytes / 2 <= need &&
          (best == pool.free.end() || (*it)->bytes < (*best)->bytes))
        best = it;
    if (best != pool.free.end()) {
      s = *best;
      pool.free.erase(best);
    }
  }
  for (Segment* d : destroy) DestroySegment(d);
  if (!s && !(s = NewSegment(need))) return nullptr;
  if (s->width != width || s->height != height) {
    Display* dpy = Dpy();
    if (s->picture) XRenderFreePicture(dpy, s->picture);
    if (s->pixmap) XFreePixmap(dpy, s->pixmap);
    s->picture = 0;
    s->pixmap = 0;
    s->width = s->height = 0;
    ErrorTrap trap;
    s->pixmap = XShmCreatePixmap(dpy, Root(), s->info.shmaddr, &s->info, unsigned(width),
                                 unsigned(height), 32);
    if (s->pixmap && !trap.Failed())
      s->picture = XRenderCreatePicture(dpy, s->pixmap, XRenderFindStandardFormat(dpy, PictStandardARGB32), 0, nullptr);
    if (!s->picture || trap.Failed()) {
      renderBroken = true;  // e.g. a server without 32-bit shared pixmaps
      DestroySegment(s);
      return nullptr;
    }
    s->width = width;
    s->height = height;
  }
  return s;
}

// The segment behind image when the image is its only user, else nullptr.
Segment* SegmentOf(const QImage& image) {
  if (image.isNull() || !image.isDetached()) return nullptr;
  SegmentPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto it = pool.handedOut.find(image.constBits());
  if (it == pool.handedOut.end()) return nullptr;
  Segment* s = it->second;
  if (s->width != image.width() || s->height != image.height() ||
      image.bytesPerLine() != qsizetype(s->width) * 4)
    return nullptr;
  return s;
}

QImage WrapSegment(Segment* s) {
  QImage image(reinterpret_cast<uchar*>(s->info.shmaddr), s->width, s->height, qsizetype(s->width) * 4,
               QImage::Format_RGB32, ReleaseSegment, s);
  SegmentPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.handedOut[s->info.shmaddr] = s;
  return image;
}

// Has the server write root area (x, y, w, h) into the segment at (dx, dy).
bool RenderInto(Segment* s, int x, int y, int w, int h, int dx, int dy) {
  ErrorTrap trap;
  XRenderComposite(Dpy(), PictOpSrc, RootPicture(), 0, s->picture, x, y, 0, 0, dx, dy, unsigned(w),
                   unsigned(h));
  return !trap.Failed();  // also waits until the pixels are there
}

int shiftOf(unsigned long mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int bitsOf(unsigned long mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += int(mask & 1);
  return n;
}

// Converts one channel value to 8 bits.
uint32_t channel(unsigned long pixel, unsigned long mask) {
  const int bits = bitsOf(mask);
  if (!bits) return 0;
  uint32_t v = uint32_t((pixel & mask) >> shiftOf(mask));
  if (bits >= 8) return v >> (bits - 8);
  return (v * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

bool IsDirect32(const XImage* xi) {
  return xi->bits_per_pixel == 32 && xi->red_mask == 0xff0000 && xi->green_mask == 0xff00 &&
         xi->blue_mask == 0xff && xi->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
}

bool DirectVisual() {
  Display* dpy = Dpy();
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  return DefaultDepth(dpy, DefaultScreen(dpy)) == 24 && v->c_class == TrueColor &&
         v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff;
}

// dst[i] = src[i] with the alpha byte set: 0xffRRGGBB from the server's xxRRGGBB.
void OrAlpha(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(a, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_or_si128(b, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_or_si128(c, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), _mm_or_si128(d, alpha));
  }
#endif
  for (; i < n; ++i) dst[i] = src[i] | 0xff000000u;
}

// Writes the XImage's pixels into dest at (dx, dy).
void Convert(XImage* xi, int w, int h, TBitmap& dest, int dx, int dy) {
  if (IsDirect32(xi)) {
    for (int y = 0; y < h; ++y) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(xi->data + size_t(y) * xi->bytes_per_line);
      OrAlpha(dest.ScanLine(dy + y) + dx, src, w);
    }
    return;
  }
  Display* dpy = Dpy();
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  const bool mapped = visual->c_class == PseudoColor || visual->c_class == GrayScale ||
                      visual->c_class == StaticColor || visual->c_class == StaticGray;
  QVector<QRgb> table;
  if (mapped) table = SystemPalette();
  for (int y = 0; y < h; ++y) {
    uint32_t* out = dest.ScanLine(dy + y) + dx;
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(xi, x, y);
      if (mapped) {
        out[x] = p < unsigned(table.size()) ? (table[int(p)] | 0xff000000u) : 0xff000000u;
      } else {
        out[x] = 0xff000000u | channel(p, visual->red_mask) << 16 |
                 channel(p, visual->green_mask) << 8 | channel(p, visual->blue_mask);
      }
    }
  }
}
}  // namespace
}  // namespace x11

using namespace x11;

std::vector<TRect> Monitors() {
  const MonitorInfo& info = x11::CachedMonitors();
  const TRect primary = info.rootRects[info.primary];
  std::vector<TRect> out;
  for (const TRect& r : info.rootRects)
    out.push_back({r.Left - primary.Left, r.Top - primary.Top, r.Right - primary.Left,
                   r.Bottom - primary.Top});
  return out;
}

int PrimaryMonitorIndex() { return x11::CachedMonitors().primary; }

TRect VirtualScreen() {
  const std::vector<TRect> monitors = Monitors();
  TRect r = monitors.front();
  for (const TRect& m : monitors) {
    r.Left = std::min(r.Left, m.Left);
    r.Top = std::min(r.Top, m.Top);
    r.Right = std::max(r.Right, m.Right);
    r.Bottom = std::max(r.Bottom, m.Bottom);
  }
  return r;
}

int MonitorFromPoint(TPoint p) {
  const std::vector<TRect> monitors = Monitors();
  int best = 0;
  long long bestDistance = LLONG_MAX;
  for (int i = 0; i < int(monitors.size()); ++i) {
    const TRect& m = monitors[i];
    if (m.Contains(p)) return i;
    const long long dx = p.X < m.Left ? m.Left - p.X : (p.X >= m.Right ? p.X - (m.Right - 1) : 0);
    const long long dy = p.Y < m.Top ? m.Top - p.Y : (p.Y >= m.Bottom ? p.Y - (m.Bottom - 1) : 0);
    const long long d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

TPoint CursorPos() {
  Display* dpy = Dpy();
  if (!dpy) return {};
  ::Window rootReturn, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(dpy, Root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
  int ox, oy;
  Origin(ox, oy);
  return {rx - ox, ry - oy};
}

void SetCursorPos(TPoint p) {
  Display* dpy = Dpy();
  if (!dpy) return;
  int ox, oy;
  Origin(ox, oy);
  XWarpPointer(dpy, 0, Root(), 0, 0, 0, 0, p.X + ox, p.Y + oy);
  XSync(dpy, False);
}

void CopyScreen(const TRect& screenRect, TBitmap& dest, TPoint at) {
  Display* dpy = Dpy();
  if (!dpy || screenRect.IsEmpty()) return;
  int ox, oy;
  Origin(ox, oy);
  Screen* screen = DefaultScreenOfDisplay(dpy);
  // Source in root coordinates, clipped to the root window and to dest.
  TRect src{screenRect.Left + ox, screenRect.Top + oy, screenRect.Right + ox, screenRect.Bottom + oy};
  TRect clip = src.Intersected({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
  const TRect destArea = TRect::FromSize(at.X, at.Y, dest.Width(), dest.Height())
                             .Intersected({0, 0, dest.Width(), dest.Height()});
  // Where the clipped source lands in dest.
  TRect target{clip.Left - src.Left + at.X, clip.Top - src.Top + at.Y,
               clip.Right - src.Left + at.X, clip.Bottom - src.Top + at.Y};
  TRect landed = target.Intersected(destArea);
  if (landed.IsEmpty()) return;
  const int x = clip.Left + (landed.Left - target.Left);
  const int y = clip.Top + (landed.Top - target.Top);
  const int w = landed.Width(), h = landed.Height();

  if (Segment* seg = RenderUsable() ? SegmentOf(dest.Image()) : nullptr) {
    dest.Image().bits();  // marks the image as changed (no copy: it has no other user)
    if (RenderInto(seg, x, y, w, h, landed.Left, landed.Top)) return;
  }
  if (ShmUsable()) {
    if (ShmImage* s = GetShm(w, h)) {
      if (XShmGetImage(dpy, Root(), s->image, x, y, AllPlanes)) {
        Convert(s->image, w, h, dest, landed.Left, landed.Top);
        return;
      }
    }
  }
  ErrorTrap trap;
  XImage* xi = XGetImage(dpy, Root(), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!xi) return;
  Convert(xi, w, h, dest, landed.Left, landed.Top);
  XDestroyImage(xi);
}

TBitmap CopyScreen(const TRect& screenRect) {
  const int w = std::max(0, screenRect.Width()), h = std::max(0, screenRect.Height());
  QImage image;
  if (size_t(w) * size_t(h) * 4 >= kSegmentMinBytes && RenderUsable())
    if (Segment* s = TakeSegment(w, h)) image = WrapSegment(s);
  if (image.isNull()) image = QImage(w, h, QImage::Format_RGB32);
  if (image.isNull() && w > 0 && h > 0) throw std::bad_alloc();
  Display* dpy = Dpy();
  bool covered = false;
  if (dpy) {
    int ox, oy;
    Origin(ox, oy);
    Screen* screen = DefaultScreenOfDisplay(dpy);
    const TRect root{-ox, -oy, WidthOfScreen(screen) - ox, HeightOfScreen(screen) - oy};
    covered = screenRect.Intersected(root) == screenRect;
  }
  // Only what the screen does not cover needs a background.
  if (!covered) image.fill(0xff000000u);
  TBitmap bmp(std::move(image));
  CopyScreen(screenRect, bmp, {0, 0});
  return bmp;
}

CursorImage CurrentCursor() {
  CursorImage out;
  Display* dpy = Dpy();
  int eventBase = 0, errorBase = 0;
  if (!dpy || !XFixesQueryExtension(dpy, &eventBase, &errorBase)) return out;
  XFixesCursorImage* ci = XFixesGetCursorImage(dpy);
  if (!ci) return out;
  QImage image(ci->width, ci->height, QImage::Format_ARGB32_Premultiplied);
  if (!image.isNull()) {
    for (int y = 0; y < ci->height; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < ci->width; ++x) line[x] = QRgb(ci->pixels[y * ci->width + x] & 0xffffffffu);
    }
    out.Image = image;
    out.HotSpot = {ci->xhot, ci->yhot};
  }
  XFree(ci);
  return out;
}

QVector<QRgb> SystemPalette() {
  QVector<QRgb> out;
  Display* dpy = Dpy();
  if (!dpy) return out;
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  if (visual->c_class != PseudoColor && visual->c_class != GrayScale &&
      visual->c_class != StaticColor && visual->c_class != StaticGray)
    return out;
  const int n = std::min(256, visual->map_entries);
  std::vector<XColor> colors(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) colors[size_t(i)].pixel = unsigned(i);
  XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colors.data(), n);
  for (const XColor& c : colors) out.push_back(qRgb(c.red >> 8, c.green >> 8, c.blue >> 8));
  return out;
}

namespace {
// Qt places each screen's logical geometry at its physical top-left corner and
// scales the size by the device-pixel ratio.
QScreen* ScreenAtRoot(QPoint root) {
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const QRect native(g.topLeft(), g.size() * s->devicePixelRatio());
    if (native.contains(root)) return s;
  }
  return QGuiApplication::primaryScreen();
}
QScreen* ScreenAtLogical(QPoint p) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry().contains(p)) return s;
  return QGuiApplication::primaryScreen();
}
}  // namespace

QPoint ToQtGlobal(TPoint p) {
  int ox, oy;
  Origin(ox, oy);
  const QPoint root(p.X + ox, p.Y + oy);
  QScreen* s = ScreenAtRoot(root);
  if (!s || s->devicePixelRatio() == 1.0) return root;
  const QPoint o = s->geometry().topLeft();
  const qreal r = s->devicePixelRatio();
  return o + QPoint(qRound((root.x() - o.x()) / r), qRound((root.y() - o.y()) / r));
}

QRect ToQtGlobal(const TRect& r) {
  const QPoint tl = ToQtGlobal(TPoint{r.Left, r.Top});
  const QPoint br = ToQtGlobal(TPoint{r.Right, r.Bottom});
  return QRect(tl, QSize(br.x() - tl.x(), br.y() - tl.y()));
}

TPoint FromQtGlobal(QPoint p) {
  int ox, oy;
  Origin(ox, oy);
  QScreen* s = ScreenAtLogical(p);
  QPoint root = p;
  if (s && s->devicePixelRatio() != 1.0) {
    const QPoint o = s->geometry().topLeft();
    const qreal r = s->devicePixelRatio();
    root = o + QPoint(qRound((p.x() - o.x()) * r), qRound((p.y() - o.y()) * r));
  }
  return {root.x() - ox, root.y() - oy};
}

TRect FromQtGlobal(const QRect& r) {
  const TPoint tl = FromQtGlobal(r.topLeft());
  const TPoint br = FromQtGlobal(QPoint(r.x() + r.width(), r.y() + r.height()));
  return {tl.X, tl.Y, br.X, br.Y};
}

}  // namespace platform
