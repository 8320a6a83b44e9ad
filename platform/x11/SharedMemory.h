#pragma once
// Internal to the X11 backend: System V shared memory that we and the X
// server both see, so screen pixels cross without a copy through the socket.
// Include only from platform/x11/*.cpp.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include <memory>

namespace platform::x11 {

// MIT-SHM is offered and has not failed on this display (it fails on remote
// displays, where the server cannot see our memory).
bool ShmUsable();

// One segment, attached to us and to the server. Marked for removal at once,
// so it goes away with the last detach even if we are killed.
class SharedSegment {
 public:
  // nullptr when the memory cannot be had or the server cannot attach it
  // (shared memory is then not used again).
  static std::unique_ptr<SharedSegment> Create(size_t bytes);
  ~SharedSegment();
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  XShmSegmentInfo* Info() { return &info_; }
  char* Data() const { return info_.shmaddr; }
  size_t Bytes() const { return bytes_; }

 private:
  SharedSegment() = default;
  XShmSegmentInfo info_{};  // shmaddr set while attached to us
  bool serverAttached_ = false;
  size_t bytes_ = 0;
};

// A shared-memory image of width x height for XShmGetImage; the last few
// sizes are kept. nullptr when shared memory cannot be used.
XImage* ShmImage(int width, int height);

// Maps the pages of a ShmImage the server has just filled into our address
// space in one go. Touched one by one, their page faults cost more than a
// third of a whole capture-to-JPEG of a large screen.
void MapFilledPages(const XImage* image);

}  // namespace platform::x11
