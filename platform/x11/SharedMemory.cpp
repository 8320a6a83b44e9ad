// Shared-memory segments and the pools that keep them between copies.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include "platform/x11/SharedMemory.h"
#include "platform/x11/X11Connection.h"

namespace platform::x11 {
namespace {

bool shmBroken = false;
bool segmentImagesBroken = false;

void FreePixmap(Display* dpy, XID id) { XFreePixmap(dpy, id); }
void FreePicture(Display* dpy, XID id) { XRenderFreePicture(dpy, id); }
using OwnedPixmap = XResource<FreePixmap>;
using OwnedPicture = XResource<FreePicture>;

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
  bool attached = false;
  if (addr != reinterpret_cast<void*>(-1)) {
    s->info_.shmaddr = static_cast<char*>(addr);
    s->info_.readOnly = False;
    ErrorTrap trap;
    attached = XShmAttach(Dpy(), &s->info_) && !trap.Failed();
  }
  shmctl(s->info_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (s->info_.shmaddr) shmdt(s->info_.shmaddr);
    s->info_.shmaddr = nullptr;
    if (addr != reinterpret_cast<void*>(-1)) shmBroken = true;  // the server cannot see our memory
    return nullptr;
  }
  return s;
}

SharedSegment::~SharedSegment() {
  if (!info_.shmaddr) return;
  if (Display* dpy = Dpy()) {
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

// ---- Segment images ---------------------------------------------------------

namespace {
// Smaller copies are cheap enough in ordinary memory.
constexpr size_t kMaxFreeSegments = 3;

struct Segment {
  std::unique_ptr<SharedSegment> memory;
  int width = 0, height = 0;  // size of the pixmap made over it
  OwnedPicture picture;       // declared last: freed before the pixmap
  OwnedPixmap pixmap;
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

std::vector<Segment*> TakeDoomed(SegmentPool& pool) {
  std::vector<Segment*> out;
  out.swap(pool.doomed);
  return out;
}

void Destroy(const std::vector<Segment*>& segments) {
  for (Segment* s : segments) delete s;
}

// Cleanup function of segment images; may run on any thread. X calls are
// made only on the thread that owns our connection, the rest waits for the
// next copy.
void ReleaseSegment(void* p) {
  auto* s = static_cast<Segment*>(p);
  SegmentPool& pool = Pool();
  const bool onXThread = std::this_thread::get_id() == pool.xThread;
  std::vector<Segment*> destroy;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.handedOut.erase(s->memory->Data());
    pool.free.push_back(s);
    if (pool.free.size() > kMaxFreeSegments) {
      pool.doomed.push_back(pool.free.front());
      pool.free.erase(pool.free.begin());
    }
    if (onXThread) destroy = TakeDoomed(pool);
  }
  Destroy(destroy);
}

// A free segment that holds need bytes without wasting more than half of it.
Segment* TakeFree(size_t need) {
  SegmentPool& pool = Pool();
  Segment* s = nullptr;
  std::vector<Segment*> destroy;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    destroy = TakeDoomed(pool);
    auto best = pool.free.end();
    for (auto it = pool.free.begin(); it != pool.free.end(); ++it)
      if ((*it)->memory->Bytes() >= need && (*it)->memory->Bytes() / 2 <= need &&
          (best == pool.free.end() || (*it)->memory->Bytes() < (*best)->memory->Bytes()))
        best = it;
    if (best != pool.free.end()) {
      s = *best;
      pool.free.erase(best);
    }
  }
  Destroy(destroy);
  return s;
}

// Gives s a width x height 32-bit pixmap and render picture over its memory.
bool Shape(Segment* s, int width, int height) {
  if (s->width == width && s->height == height) return true;
  Display* dpy = Dpy();
  s->picture.reset();
  s->pixmap.reset();
  s->width = s->height = 0;
  ErrorTrap trap;
  s->pixmap.reset(XShmCreatePixmap(dpy, Root(), s->memory->Data(), s->memory->Info(), unsigned(width),
                                   unsigned(height), 32));
  if (s->pixmap && !trap.Failed())
    s->picture.reset(XRenderCreatePicture(dpy, s->pixmap.get(), XRenderFindStandardFormat(dpy, PictStandardARGB32),
                                          0, nullptr));
  if (!s->picture || trap.Failed()) return false;
  s->width = width;
  s->height = height;
  return true;
}
}  // namespace

bool SegmentImagesBroken() { return segmentImagesBroken || !ShmUsable(); }

QImage NewSegmentImage(int width, int height) {
  if (SegmentImagesBroken() || width <= 0 || height <= 0) return QImage();
  const size_t need = size_t(width) * size_t(height) * 4;
  Segment* s = TakeFree(need);
  if (!s) {
    auto memory = SharedSegment::Create(need);
    if (!memory) return QImage();
    s = new Segment;
    s->memory = std::move(memory);
  }
  if (!Shape(s, width, height)) {
    segmentImagesBroken = true;  // e.g. a server without 32-bit shared pixmaps
    delete s;
    return QImage();
  }
  QImage image(reinterpret_cast<uchar*>(s->memory->Data()), width, height, qsizetype(width) * 4,
               QImage::Format_RGB32, ReleaseSegment, s);
  SegmentPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.handedOut[s->memory->Data()] = s;
  return image;
}

Picture SegmentPicture(const QImage& image) {
  if (image.isNull() || !image.isDetached()) return 0;
  SegmentPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto it = pool.handedOut.find(image.constBits());
  if (it == pool.handedOut.end()) return 0;
  const Segment* s = it->second;
  if (s->width != image.width() || s->height != image.height() || image.bytesPerLine() != qsizetype(s->width) * 4)
    return 0;
  return s->picture.get();
}

}  // namespace platform::x11
