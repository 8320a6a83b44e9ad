#pragma once
// Windows a Wayland compositor captures or shows us. A Wayland client sees no
// other program's window; KWin's screenshot interface hands over the picture
// of the active window, of one clicked in its picker or named by its id,
// sway's tree tells every window's rectangle.
#include <QString>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace platform {

enum class TWindowShot { Captured, Cancelled, Failed };

// Whether the active backend captures the active window through its compositor (KWin, sway).
bool CompositorCapturesWindows();

// The active window with its frame. Captured fills *out; Failed sets *error
// (a sentence for the user).
TWindowShot CompositorCaptureActiveWindow(TBitmap* out, QString* error);

// Whether the active backend's compositor has a window picker of its own:
// the user clicks a window there (KWin) or chooses it in the portal's
// chooser (GNOME), and the compositor captures it.
bool CompositorPicksWindows();
// The picked window, as the compositor gives it (KWin: with its frame; GNOME:
// with its shadow); Cancelled when the user cancelled the picker.
TWindowShot CompositorCaptureClickedWindow(TBitmap* out, QString* error);
// Whether the compositor also names the picked window by an id of its own,
// which CompositorCaptureWindowById takes (KWin's uuid).
bool CompositorNamesWindows();
// The clicked window's id as the compositor names it.
TWindowShot CompositorPickWindow(QString* id, QString* error);
// A window by that id, with its frame or without (its program's own surface).
TWindowShot CompositorCaptureWindowById(const QString& id, bool frame, TBitmap* out, QString* error);

// A window as the compositor lists it, in screen coordinates. Id is the
// compositor's own (sway's container id).
struct TCompositorWindow {
  unsigned long Id = 0;
  // With the compositor's frame (title bar and borders).
  TRect Rect;
  // The program's own surface.
  TRect ClientRect;
  QString Title;
  bool Focused = false;
};

// Whether the active backend lists the windows (sway).
bool CompositorListsWindows();
// The visible windows, frontmost first. False with *error (a sentence for the
// user) when the compositor does not answer or lists none.
[[nodiscard]] bool CompositorWindows(std::vector<TCompositorWindow>* out, QString* error);
// The frontmost of windows holding p, or the one with that id; nullptr when none.
const TCompositorWindow* CompositorWindowAt(const std::vector<TCompositorWindow>& windows, TPoint p);
const TCompositorWindow* CompositorWindowById(const std::vector<TCompositorWindow>& windows,
                                              unsigned long id);

}  // namespace platform
