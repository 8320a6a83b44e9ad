#pragma once
// Internal to the X11 backend: the connection we query the server on, a
// scoped trap for X errors, and owner types for the server's and Xlib's
// resources. Include only from platform/x11/*.cpp.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace platform::x11 {

// Our own connection to the X server (separate from Qt's, so our error
// handling and round trips never interfere with Qt's event stream).
// nullptr when there is no display.
Display* Dpy();
::Window Root();

// While alive, X errors on our connection are recorded instead of ending the
// program. Failed() waits for the server's answer to every request made so
// far, so it reports all of their errors.
class ErrorTrap {
 public:
  ErrorTrap();
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool Failed();

 private:
  int startCount_;
};

// Memory Xlib hands out and XFree releases.
struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct XImageDeleter {
  void operator()(XImage* image) const {
    if (image) XDestroyImage(image);
  }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// A server-side resource (pixmap, picture …) freed by `Free` on our connection.
template <void (*Free)(Display*, XID)>
class XResource {
 public:
  XResource() = default;
  explicit XResource(XID id) : id_(id) {}
  ~XResource() { reset(); }
  XResource(XResource&& o) noexcept : id_(o.release()) {}
  XResource& operator=(XResource&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  XID get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  XID release() {
    const XID id = id_;
    id_ = 0;
    return id;
  }
  void reset(XID id = 0) {
    if (id_ && Dpy()) Free(Dpy(), id_);
    id_ = id;
  }

 private:
  XID id_ = 0;
};

}  // namespace platform::x11
