// Shared-memory segments and the XShmGetImage targets kept between copies.
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <deque>

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include "platform/x11/SharedMemory.h"
#include "platform/x11/X11Connection.h"

namespace platform::x11 {
namespace {

bool shmBroken = false;

}  // namespace

bool ShmUsable() {
  static const bool available = Dpy() && XShmQueryExtension(Dpy());
  return available && !shmBroken;
}

std::unique_ptr<SharedSegment> SharedSegment::Create(size_t bytes) {
  if (!ShmUsable()) return nullptr;
  std::unique_ptr<SharedSegment> s(new SharedSegment);
  s->bytes_ = bytes;
  s->info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s->info_.shmid < 0) return nullptr;
  void* addr = shmat(s->info_.shmid, nullptr, 0);
  if (addr != reinterpret_cast<void*>(-1)) {
    s->info_.shmaddr = static_cast<char*>(addr);
    s->info_.readOnly = False;
    ErrorTrap trap;
    s->serverAttached_ = XShmAttach(Dpy(), &s->info_) && !trap.Failed();
  }
  shmctl(s->info_.shmid, IPC_RMID, nullptr);
  if (!s->serverAttached_) {
    if (s->info_.shmaddr) shmBroken = true;  // the server cannot see our memory
    return nullptr;
  }
  return s;
}

SharedSegment::~SharedSegment() {
  if (!info_.shmaddr) return;
  Display* dpy = Dpy();
  if (serverAttached_ && dpy) {
    XShmDetach(dpy, &info_);
    XFlush(dpy);
  }
  shmdt(info_.shmaddr);
}

// ---- XShmGetImage targets -------------------------------------------------

namespace {
// A monitor, the whole desktop and a window are the usual sizes.
constexpr size_t kCachedShmImages = 3;

struct CachedShmImage {
  std::unique_ptr<SharedSegment> segment;
  XImagePtr image;  // its data is the segment's: detached before destruction
  ~CachedShmImage() {
    if (image) image->data = nullptr;
  }
};
}  // namespace

XImage* ShmImage(int width, int height) {
  static std::deque<std::unique_ptr<CachedShmImage>> cache;  // most recently used first
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if ((*it)->image->width == width && (*it)->image->height == height) {
      std::unique_ptr<CachedShmImage> found = std::move(*it);
      cache.erase(it);
      cache.push_front(std::move(found));
      return cache.front()->image.get();
    }
  }
  if (!ShmUsable()) return nullptr;
  Display* dpy = Dpy();
  Screen* screen = DefaultScreenOfDisplay(dpy);
  auto entry = std::make_unique<CachedShmImage>();
  XShmSegmentInfo probe{};
  XImagePtr image(XShmCreateImage(dpy, DefaultVisualOfScreen(screen), unsigned(DefaultDepthOfScreen(screen)),
                                  ZPixmap, nullptr, &probe, unsigned(width), unsigned(height)));
  if (!image) return nullptr;
  entry->segment = SharedSegment::Create(size_t(image->bytes_per_line) * size_t(height));
  if (!entry->segment) return nullptr;
  image->data = entry->segment->Data();
  image->obdata = reinterpret_cast<char*>(entry->segment->Info());
  entry->image = std::move(image);
  cache.push_front(std::move(entry));
  while (cache.size() > kCachedShmImages) cache.pop_back();
  return cache.front()->image.get();
}

void MapFilledPages(const XImage* image) {
#ifdef MADV_POPULATE_READ
  // Only a hint: older kernels refuse it, and the pages then fault in as read.
  ::madvise(image->data, size_t(image->bytes_per_line) * size_t(image->height), MADV_POPULATE_READ);
#endif
}

}  // namespace platform::x11
