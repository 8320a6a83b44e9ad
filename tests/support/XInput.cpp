#include "support/XInput.h"

#include "support/XServer.h"

// Kept apart from Qt's headers: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xin {
namespace {
Display* display() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}
void settle() {
  XSync(display(), False);
  testx::Pump(40);
}
}  // namespace

void MoveTo(int x, int y) {
  XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
  settle();
}

void Button(int button, bool down) {
  XTestFakeButtonEvent(display(), unsigned(button), down ? True : False, CurrentTime);
  settle();
}

void Key(const char* keysym) {
  const KeyCode code = XKeysymToKeycode(display(), XStringToKeysym(keysym));
  XTestFakeKeyEvent(display(), code, True, CurrentTime);
  XTestFakeKeyEvent(display(), code, False, CurrentTime);
  settle();
}
}  // namespace xin
