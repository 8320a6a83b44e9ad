#pragma once
// Controls inside other programs' windows, as the desktop's accessibility
// service reports them. Toolkits such as GTK and Qt draw every control inside
// one window, so the window system alone cannot tell a button from the window
// that holds it.
//
// A lookup never hangs: every call to the service waits at most
// kAccessibleCallTimeoutMs, the first unanswered call ends the lookup, and a
// whole lookup ends after kAccessibleLookupBudgetMs however slowly a program
// answers. No service, a program without accessibility support or a frozen
// program simply give no control; the caller then falls back to the window.
#include <QString>

#include "platform/Geometry.h"
#include "platform/Windows.h"

namespace platform {

inline constexpr int kAccessibleCallTimeoutMs = 250;
inline constexpr int kAccessibleLookupBudgetMs = 750;

// A control as the service describes it.
struct AccessibleControl {
  TRect Rect;    // screen coordinates, clipped to the controls holding it
  QString Role;  // the service's role name, e.g. "push button"
  QString Name;  // e.g. the button's text; may be empty
};

// What a lookup needs to know of a top-level window, read from the window
// system. Read it on the GUI thread; the lookup itself runs on any thread.
struct AccessibleWindow {
  long long ProcessId = 0;  // the program that owns the window
  TRect Frame;              // WindowRect: window manager's frame included
  TRect Client;             // ClientRect
  TPoint ServiceOrigin;     // screen (0, 0) in the service's coordinates
};

// Fills *out for topLevel; false with *error when the window is gone or does
// not name the program that owns it.
[[nodiscard]] bool DescribeAccessibleWindow(WindowHandle topLevel, AccessibleWindow* out,
                                            QString* error = nullptr);

// The deepest control at p (screen coordinates) inside `window`, asked of the
// program that owns it. A rectangle is trusted only when the program reports
// its window exactly where the window system has it (frame or client area);
// a toolkit that scales reports another place. False with *error saying why
// when there is no control to trust: no service, the program is not on it or
// did not answer in time, the window's place differs, nothing finer than the
// window itself lies under p, or the window is this program's own.
[[nodiscard]] bool AccessibleControlAt(const AccessibleWindow& window, TPoint p, AccessibleControl* out,
                                       QString* error = nullptr);

}  // namespace platform
