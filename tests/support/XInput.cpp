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

// The top-level window under the pointer (0 over the bare root).
::Window UnderPointer() {
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  XQueryPointer(TestDisplay(), DefaultRootWindow(TestDisplay()), &root, &child, &rootX, &rootY, &x, &y,
                &mask);
  return child;
}

// Once the server has taken the event, until the program it went to (the
// window under the pointer's, or the focused one's for keys) has handled it.
void Settle(bool key) {
  XSync(TestDisplay(), False);
  ::Window target = UnderPointer();
  if (key) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(TestDisplay(), &focus, &revert);
    if (focus != None && focus != PointerRoot) target = focus;
  }
  testx::WaitUntilHandled(target);
}
}  // namespace

void MoveTo(int x, int y) {
  XTestFakeMotionEvent(TestDisplay(), -1, x, y, CurrentTime);
  Settle(false);
}

void Button(int button, bool down) {
  XTestFakeButtonEvent(TestDisplay(), unsigned(button), down ? True : False, CurrentTime);
  Settle(false);
}

void Key(const char* keysym) {
  const KeyCode code = XKeysymToKeycode(TestDisplay(), XStringToKeysym(keysym));
  XTestFakeKeyEvent(TestDisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(TestDisplay(), code, False, CurrentTime);
  Settle(true);
}
}  // namespace xin
