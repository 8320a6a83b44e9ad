#pragma once
// Windows a Wayland compositor captures for us. A Wayland client sees no
// other program's window; KWin's screenshot interface hands over the picture
// of the active window.
#include <QString>

#include "platform/Bitmap.h"

namespace platform {

enum class TWindowShot { Captured, Cancelled, Failed };

// Whether the active backend captures the active window through its compositor (KWin).
bool CompositorCapturesWindows();

// The active window with its frame. Captured fills *out; Failed sets *error
// (a sentence for the user).
TWindowShot CompositorCaptureActiveWindow(TBitmap* out, QString* error);

}  // namespace platform
