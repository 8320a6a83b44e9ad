#pragma once
// Windows on the screen: the foreground window, rectangles, the window under
// a point, names, validity, and hiding a window for real.
//
// Rectangles are in screen coordinates (see Screen.h). Every query is safe on
// a window that no longer exists: it reports 0 / an empty rectangle / false.
#include <QString>
#include <functional>

#include "platform/Geometry.h"

namespace platform {

// A window of the window system (an X window id); 0 means none.
using WindowHandle = unsigned long;

// The window the user works in: the window manager's active window, else the
// top-level window holding the input focus; 0 when there is none.
WindowHandle ForegroundWindow();

bool IsWindow(WindowHandle w);

// Whole window: for a top-level window the window manager's frame (title bar
// and borders) included; for a child window its own outer rectangle.
TRect WindowRect(WindowHandle w);
// The window's own drawing area, without any frame.
TRect ClientRect(WindowHandle w);

// The screen the windows lie on (the X screen, as large as it is now): a
// screen copy has a window's pixels only where the window lies on it. Empty
// without an X connection.
TRect ScreenArea();

// The innermost visible window under p. Inside a top-level window's client
// area this descends into native child windows; on its title bar or borders
// it is the top-level window itself. Windows in `ignore` (top-level, with
// their frames) are looked through. 0 over the bare desktop.
WindowHandle WindowFromPoint(TPoint p, WindowHandle ignore = 0);

// The top-level window (the one the window manager manages) that w belongs to.
WindowHandle TopLevelWindow(WindowHandle w);

QString WindowText(WindowHandle w);
QString ClassName(WindowHandle w);

// Hides a top-level window and waits until it is really off the screen: its
// window manager frame unmapped or destroyed, not just the request sent, and
// our own windows it uncovered repainted (they keep its pixels until then).
// `hide` does the hiding (e.g. QWidget::hide); w is its native window.
// Gives up after timeoutMs and returns false then.
bool HideForReal(WindowHandle w, const std::function<void()>& hide, int timeoutMs = 2000);

// Waits until w is no longer viewable (unmapped, or gone). False on timeout.
bool WaitUntilUnmapped(WindowHandle w, int timeoutMs = 2000);
// Waits until w and all its ancestors are mapped. False on timeout.
bool WaitUntilViewable(WindowHandle w, int timeoutMs = 2000);

// The outermost window holding w (its window manager frame, or w itself).
WindowHandle FrameWindow(WindowHandle w);

}  // namespace platform
