// X11's half of the accessibility lookup: which program owns a window
// (_NET_WM_PID) and where the window lies. AT-SPI's screen coordinates are
// the root window's.
#include "platform/Accessibility.h"
#include "platform/Error.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/x11/Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {
using namespace x11;

namespace {
long long WindowPid(::Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  ErrorTrap trap;
  const int status = XGetWindowProperty(Dpy(), w, XInternAtom(Dpy(), "_NET_WM_PID", False), 0, 1, False,
                                        XA_CARDINAL, &type, &format, &count, &after, &raw);
  XPtr<unsigned char> data(raw);
  if (trap.Failed() || status != Success || !data || format != 32 || count != 1) return 0;
  return static_cast<long long>(*reinterpret_cast<const unsigned long*>(data.get()));
}
}  // namespace

bool DescribeAccessibleWindow(WindowHandle topLevel, AccessibleWindow* out, QString* error) {
  const QString gone = QStringLiteral("a janela já não existe");
  if (!Dpy() || !IsWindow(topLevel)) return Fail(error, gone);
  AccessibleWindow w;
  w.ProcessId = WindowPid(::Window(topLevel));
  if (w.ProcessId <= 0) return Fail(error, QStringLiteral("a janela não indica o programa a que pertence"));
  w.Frame = WindowRect(topLevel);
  w.Client = ClientRect(topLevel);
  w.ServiceOrigin = Origin();
  if (w.Frame.IsEmpty() || w.Client.IsEmpty()) return Fail(error, gone);
  *out = w;
  return true;
}

}  // namespace platform
