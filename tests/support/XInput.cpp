#include "support/XInput.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include "support/Wait.h"

// Kept apart from Qt's headers: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

namespace xin {
namespace {
constexpr int kHandledTimeoutMs = 10000;
// Another program's handling of its events cannot be seen from here: it gets
// this long to read each one, so that Qt there does not merge its moves.
constexpr unsigned long kOtherProgramMs = 40;

Display* TestDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

// Sees the mark sent after the input go through Qt's event handling.
class MarkFilter : public QAbstractNativeEventFilter {
 public:
  MarkFilter(Atom markType, long markSerial) : type_(markType), serial_(markSerial) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = static_cast<const xcb_client_message_event_t*>(message);
    if (m->type != type_ || m->data.data32[0] != uint32_t(serial_)) return false;
    seen = true;
    return true;
  }
  Atom type() const { return type_; }
  bool seen = false;

 private:
  Atom type_;
  long serial_;
};

// This process's window with the given id, if any.
bool IsOurs(Window w) {
  for (QWindow* q : QGuiApplication::allWindows())
    if (q->handle() && q->winId() == w) return true;
  return false;
}

// The innermost window under the pointer: where a move or a click goes.
Window UnderPointer() {
  Display* d = TestDisplay();
  Window w = DefaultRootWindow(d), root = 0, child = 0;
  int rx = 0, ry = 0, x = 0, y = 0;
  unsigned mask = 0;
  while (XQueryPointer(d, w, &root, &child, &rx, &ry, &x, &y, &mask) && child != None) w = child;
  return w;
}

Window Focused() {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(TestDisplay(), &w, &revert);
  return w;
}

// Returns once the program that target belongs to has handled the input
// sent so far. For a window of this process that is a condition: the X
// server delivers a mark sent after the input after it, in order, and once
// Qt has handled the mark, one more pass delivers the input to the widgets.
void Handled(Window target) {
  Display* d = TestDisplay();
  if (!IsOurs(target)) {
    XSync(d, False);
    QThread::msleep(kOtherProgramMs);
    return;
  }
  static long serial = 0;
  MarkFilter filter(XInternAtom(d, "_LUMEDA_TEST_INPUT_MARK", False), ++serial);
  XEvent mark{};
  mark.xclient.type = ClientMessage;
  mark.xclient.window = target;
  mark.xclient.message_type = filter.type();
  mark.xclient.format = 32;
  mark.xclient.data.l[0] = serial;
  XSendEvent(d, target, False, NoEventMask, &mark);
  XSync(d, False);
  EXPECT_TRUE(fixtures::WaitFor([&] { return filter.seen; }, kHandledTimeoutMs))
      << "Qt did not handle synthetic input within " << kHandledTimeoutMs << " ms";
  QCoreApplication::processEvents();
}
}  // namespace

void MoveTo(int x, int y) {
  XTestFakeMotionEvent(TestDisplay(), -1, x, y, CurrentTime);
  XSync(TestDisplay(), False);
  Handled(UnderPointer());
}

void Button(int button, bool down) {
  XTestFakeButtonEvent(TestDisplay(), unsigned(button), down ? True : False, CurrentTime);
  XSync(TestDisplay(), False);
  Handled(UnderPointer());
}

void Key(const char* keysym) {
  const KeyCode code = XKeysymToKeycode(TestDisplay(), XStringToKeysym(keysym));
  XTestFakeKeyEvent(TestDisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(TestDisplay(), code, False, CurrentTime);
  XSync(TestDisplay(), False);
  Handled(Focused());
}
}  // namespace xin
