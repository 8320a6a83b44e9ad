#pragma once
// Internal to the X11 backend: the connection we query the server on, a
// scoped trap for X errors, and owner types for the server's and Xlib's
// resources. Include only from platform/x11/*.cpp.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <type_traits>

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

// The list of strings Xlib's text conversions hand out.
struct XStringListFreer {
  void operator()(char** list) const {
    if (list) XFreeStringList(list);
  }
};
using XStringListPtr = std::unique_ptr<char*, XStringListFreer>;

struct XImageDeleter {
  void operator()(XImage* image) const {
    if (image) XDestroyImage(image);
  }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// A connection of our own, apart from the shared one; closing it frees
// everything made on it (windows, damage objects).
struct DisplayCloser {
  void operator()(Display* dpy) const {
    if (dpy) XCloseDisplay(dpy);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A graphics context, freed on the connection it was made on.
struct GCFreer {
  Display* dpy = nullptr;
  void operator()(GC gc) const {
    if (gc) XFreeGC(dpy, gc);
  }
};
using ScopedGC = std::unique_ptr<std::remove_pointer_t<GC>, GCFreer>;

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
