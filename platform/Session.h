#pragma once
// Which window system the program runs on, and what that allows it.
//
// In a Wayland session the program runs as a native Wayland client and reads
// the screen through the desktop portal; other programs' windows, the
// pointer's position elsewhere and simulated input are out of its reach
// there. Under X11, including XWayland when the program is made to run as an
// X client, every screen read first makes sure the X server shows real pixels.
#include <QString>

namespace platform {

enum class TWindowSystem { X11, Wayland };

// Wayland when Qt runs (or, before the application object exists, is set to
// run) as a native Wayland client; X11 otherwise.
TWindowSystem WindowSystem();

// Call before the application object is made: in a Wayland session
// (WAYLAND_DISPLAY set) Qt is told to run as a native Wayland client, with
// X11 as its fallback, unless QT_QPA_PLATFORM already names a platform.
void PreferNativeWindowSystem();

// Makes the Wayland portal backend answer the screen services when Qt runs
// as a native Wayland client. Called by the programs that carry that backend
// (the main program's library, the tests); the quick command line does not,
// and leaves Wayland sessions to the library.
void EnableWaylandBackend();

// Whether XDG_CURRENT_DESKTOP names GNOME.
bool GnomeSession();

// False with *error set (a sentence for the user) when the window system
// gives no program access to other programs' windows: the active window, the
// window under a click, window handles, scrolling another program and moving
// the pointer are then impossible.
[[nodiscard]] bool WindowServicesAvailable(QString* error = nullptr);

// What tells whether an X server shows the screen's real pixels.
struct TXScreenEvidence {
  bool WaylandDisplay = false;      // WAYLAND_DISPLAY is set
  bool SessionTypeWayland = false;  // XDG_SESSION_TYPE=wayland
  bool XWaylandMonitors = false;    // RandR names the monitors XWAYLAND0, XWAYLAND1 …
  bool RootReadRefused = false;     // a 1 × 1 XGetImage of the root window fails
};

// True when captures through that X server see real pixels; otherwise false
// with *error set (a sentence for the user): a copy would come out black.
[[nodiscard]] bool XScreenShowsPixels(const TXScreenEvidence& evidence, QString* error = nullptr);

}  // namespace platform
