// What waits on Qt's own X connection: syncing it, and hiding a Qt window
// until its frame is really gone. Kept apart from the rest of the backend so
// that programs which only copy the screen do not load Qt's GUI libraries.
#include <qguiapplication_platform.h>

#include <QGuiApplication>

#include "platform/Screen.h"
#include "platform/Windows.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xlib.h>

namespace platform {

void SyncWithQt() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (Display* d = x11 ? x11->display() : nullptr) XSync(d, False);
}

bool HideForReal(WindowHandle w, const std::function<void()>& hide, int timeoutMs) {
  // Find the frame first: once hidden, the window manager lets go of it.
  const WindowHandle frame = FrameWindow(w);
  hide();
  SyncWithQt();
  bool gone = WaitUntilUnmapped(frame ? frame : w, timeoutMs);
  if (frame && frame != w) gone = WaitUntilUnmapped(w, timeoutMs) && gone;
  return gone;
}

}  // namespace platform
