#include "support/XInput.h"

#include "support/XServer.h"

// Kept apart from Qt's headers: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xin {
namespace {
Display* TestDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}
void Settle() {
  XSync(TestDisplay(), False);
  testx::Pump(40);
}
}  // namespace

void MoveTo(int x, int y) {
  XTestFakeMotionEvent(TestDisplay(), -1, x, y, CurrentTime);
  Settle();
}

void Button(int button, bool down) {
  XTestFakeButtonEvent(TestDisplay(), unsigned(button), down ? True : False, CurrentTime);
  Settle();
}

void Key(const char* keysym) {
  const KeyCode code = XKeysymToKeycode(TestDisplay(), XStringToKeysym(keysym));
  XTestFakeKeyEvent(TestDisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(TestDisplay(), code, False, CurrentTime);
  Settle();
}
}  // namespace xin
