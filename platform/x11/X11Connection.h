#pragma once
// Internal to the X11 backend: the connection we query the server on, and a
// scoped trap for X errors. Include only from platform/x11/*.cpp.
#include <X11/Xlib.h>

namespace platform::x11 {

// Our own connection to the X server (separate from Qt's, so our error
// handling and round trips never interfere with Qt's event stream).
// nullptr when there is no display.
Display* Dpy();
::Window Root();

// Root coordinates of the screen coordinate origin (the primary monitor's
// top-left corner).
void Origin(int& x, int& y);

// While alive, X errors on our connection are recorded instead of ending the
// program. Failed() syncs with the server first, so it reports every error of
// the requests made so far.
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

}  // namespace platform::x11
