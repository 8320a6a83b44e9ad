// Segment images and the pool that keeps their segments between copies.
#include <QImage>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include "platform/x11/SegmentImages.h"
#include "platform/x11/SharedMemory.h"
#include "platform/x11/X11Connection.h"

namespace platform::x11 {

namespace {

bool segmentImagesBroken = false;

void FreePixmap(Display* dpy, XID id) { XFreePixmap(dpy, id); }
void FreePicture(Display* dpy, XID id) { XRenderFreePicture(dpy, id); }
using OwnedPixmap = XResource<FreePixmap>;
using OwnedPicture = XResource<FreePicture>;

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
  std::vector<Segment*> free;                           // most recently returned last
  std::vector<Segment*> doomed;                         // to destroy on the X thread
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
    s->picture.reset(XRenderCreatePicture(dpy, s->pixmap.get(),
                                          XRenderFindStandardFormat(dpy, PictStandardARGB32), 0, nullptr));
  if (!s->picture || trap.Failed()) return false;
  s->width = width;
  s->height = height;
  return true;
}
}  // namespace

bool SegmentImagesBroken() { return segmentImagesBroken || !ShmUsable(); }

QImage NewSegmentImage(int width, int height, bool mayCreate) {
  if (SegmentImagesBroken() || width <= 0 || height <= 0) return QImage();
  const size_t need = size_t(width) * size_t(height) * 4;
  Segment* s = TakeFree(need);
  if (!s && !mayCreate) return QImage();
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
  if (s->width != image.width() || s->height != image.height() ||
      image.bytesPerLine() != qsizetype(s->width) * 4)
    return 0;
  return s->picture.get();
}

}  // namespace platform::x11
