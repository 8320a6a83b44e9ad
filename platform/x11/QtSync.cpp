// What waits on Qt's own X connection: syncing it, and hiding a Qt window
// until its frame is really gone. Kept apart from the rest of the backend so
// that programs which only copy the screen do not load Qt's GUI libraries.
#include <qguiapplication_platform.h>

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include "platform/Screen.h"
#include "platform/Windows.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

namespace {
Display* QtDisplay() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// Swallows our own marker message on Qt's connection and notes that it came.
class MarkerFilter : public QAbstractNativeEventFilter {
 public:
  MarkerFilter(::Window w, Atom type) : window_(w), type_(type) { qGuiApp->installNativeEventFilter(this); }
  ~MarkerFilter() override { qGuiApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = static_cast<const xcb_client_message_event_t*>(message);
    if (m->window != window_ || m->type != type_) return false;
    seen = true;
    return true;
  }
  bool seen = false;

 private:
  ::Window window_;
  Atom type_;
};

// Our own windows that a hide uncovered keep stale pixels (Qt gives its
// windows no background) until they handle their Expose events; only then may
// the screen be read. The server queues those events on Qt's connection before
// anything it sends after the frame went, so a message we send ourselves now
// arrives behind them: once it is in, they have been handled.
void RepaintUncovered(::Window w, int timeoutMs) {
  Display* d = QtDisplay();
  if (!d || !w) return;
  XEvent marker{};
  marker.xclient.type = ClientMessage;
  marker.xclient.window = w;
  marker.xclient.message_type = XInternAtom(d, "_LUMEDA_REPAINT_MARKER", False);
  marker.xclient.format = 32;
  MarkerFilter filter(w, marker.xclient.message_type);
  XSendEvent(d, w, False, NoEventMask, &marker);  // to the window's creator: us
  XFlush(d);
  QElapsedTimer t;
  t.start();
  while (!filter.seen && t.elapsed() <= timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!filter.seen) QThread::usleep(500);
  }
  // The Expose events handled above may have queued their repaints.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  XSync(d, False);  // the repainted pixels are on the screen
}
}  // namespace

void SyncWithQt() {
  if (Display* d = QtDisplay()) XSync(d, False);
}

bool HideForReal(WindowHandle w, const std::function<void()>& hide, int timeoutMs) {
  // Find the frame first: once hidden, the window manager lets go of it.
  const WindowHandle frame = FrameWindow(w);
  hide();
  SyncWithQt();
  bool gone = WaitUntilUnmapped(frame ? frame : w, timeoutMs);
  if (frame && frame != w) gone = WaitUntilUnmapped(w, timeoutMs) && gone;
  if (gone && IsWindow(w)) RepaintUncovered(::Window(w), timeoutMs);
  return gone;
}

}  // namespace platform
