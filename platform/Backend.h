#pragma once
// Internal to platform/: the services whose answers differ between window
// systems. Each backend (a sibling folder: x11/, wayland/) gives one table of
// its services and one of its screen copies; Backend.cpp and BackendCopy.cpp
// answer through the active backend's tables. The copies are a table apart so
// that a program reading the screen its own way (the quick command line) does
// not carry them. The window and input services are X11's: without an X
// connection (as a native Wayland client) they find no window and do nothing;
// a compositor that tells the windows (sway) lists them in ListWindows.
#include <QString>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/CompositorWindows.h"
#include "platform/Geometry.h"

namespace platform {

// One backend's screen services.
struct TBackend {
  // Whether it serves the session the program runs in.
  bool (*Answers)();
  bool (*ConnectDisplay)(QString* error);
  std::vector<TRect> (*Monitors)();
  int (*PrimaryMonitorIndex)();
  // Qt global coordinates of the screen coordinate origin (the primary
  // monitor's top-left corner).
  TPoint (*Origin)();
  TPoint (*CursorPos)();
  // The windows with their rectangles where the compositor tells (sway),
  // frontmost first; nullptr where it does not.
  bool (*ListWindows)(std::vector<TCompositorWindow>* out, QString* error) = nullptr;
  // The id of the window the user clicks in the compositor's own picker
  // (KWin's uuid); nullptr where there is none.
  TWindowShot (*PickWindow)(QString* id, QString* error) = nullptr;
};

// One backend's pictures: the screen copies, and the active window when a
// compositor captures it for us (nullptr where it does not).
struct TBackendCopies {
  bool (*CopyScreen)(const TRect& screenRect, TBitmap* out, QString* error);
  bool (*CopyScreenInto)(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);
  TWindowShot (*CaptureActiveWindow)(TBitmap* out, QString* error);
  // The window the user picks in the compositor's own picker (KWin's, with
  // its frame; GNOME's chooser), and a window by the id PickWindow gives
  // (KWin); nullptr where there are none.
  TWindowShot (*CaptureClickedWindow)(TBitmap* out, QString* error) = nullptr;
  TWindowShot (*CaptureWindowById)(const QString& id, bool frame, TBitmap* out, QString* error) = nullptr;
};

// The backends: X11 (also the last resort), the desktop portal for any
// Wayland compositor, KWin's own screenshot interface, sway's tree, GNOME's chooser.
enum class TBackendKind { X11, WaylandPortal, KWin, Sway, Gnome };
constexpr int kBackendKinds = 5;

// X11's tables are always built in; the Wayland ones are registered by
// EnableWaylandBackend() (platform/Session.h), with both tables.
void RegisterBackend(TBackendKind kind, const TBackend* backend);
void RegisterBackendCopies(TBackendKind kind, const TBackendCopies* copies);

// The first registered backend that answers, KWin's, sway's and GNOME's before the portal's
// before X11's. Asked on every call: before the application object exists
// the answer can still change.
TBackendKind ActiveBackendKind();
const TBackend& ActiveBackend();
const TBackendCopies& ActiveBackendCopies();

// Qt global coordinates of the screen coordinate origin, as the active backend sees it.
TPoint BackendOrigin();

// The sentences every backend's screen copies fail with.
QString ScreenAreaTooLargeText(int width, int height);
QString NoMemoryText(int width, int height);

namespace x11 {
extern const TBackend kBackend;
extern const TBackendCopies kBackendCopies;
}  // namespace x11

}  // namespace platform
