// The backend's own X connection and its error trap.
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/x11/Backend.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include "platform/x11/X11Connection.h"

namespace platform {
namespace x11 {

namespace {
int errorCount = 0;
int trapDepth = 0;
XErrorHandler previousHandler = nullptr;

int OnXError(Display* dpy, XErrorEvent* event) {
  if (dpy == Dpy()) {
    ++errorCount;
    return 0;
  }
  return previousHandler ? previousHandler(dpy, event) : 0;
}

// Every error of the requests sent so far has reached the handler once the
// server has answered the last of them; a reply already did that, so only
// requests without replies since then need a round trip.
void CatchUp() {
  Display* dpy = Dpy();
  if (dpy && LastKnownRequestProcessed(dpy) + 1 != NextRequest(dpy)) XSync(dpy, False);
}
}  // namespace

Display* Dpy() {
  // A native Wayland client has no business with XWayland's windows.
  if (WindowSystem() == TWindowSystem::Wayland) return nullptr;
  static Display* dpy = XOpenDisplay(nullptr);
  return dpy;
}

::Window Root() { return Dpy() ? DefaultRootWindow(Dpy()) : 0; }

ErrorTrap::ErrorTrap() {
  if (trapDepth++ == 0) previousHandler = XSetErrorHandler(OnXError);
  startCount_ = errorCount;
}

ErrorTrap::~ErrorTrap() {
  CatchUp();
  if (--trapDepth == 0) XSetErrorHandler(previousHandler);
}

bool ErrorTrap::Failed() {
  CatchUp();
  return errorCount != startCount_;
}

bool ConnectDisplay(QString* error) {
  if (Dpy()) return true;
  if (error) {
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
      *error = wayland
                   ? QStringLiteral("sessão Wayland sem acesso ao X (a variável DISPLAY não está definida)")
                   : QStringLiteral("não há ecrã X (a variável DISPLAY não está definida)");
    else
      *error = QStringLiteral("não foi possível ligar ao ecrã X %1").arg(qEnvironmentVariable("DISPLAY"));
  }
  return false;
}

}  // namespace x11

}  // namespace platform
