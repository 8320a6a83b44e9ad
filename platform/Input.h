#pragma once
// Driving another window from outside: simulated keys and wheel clicks,
// key events sent straight to a window, activation, redraw requests, and
// painting on the screen over every window (the scrolling capture's marker).
//
// Keys are named by virtual-key codes: 0x21 Page Up, 0x22 Page Down, 0x23 End,
// 0x24 Home, 0x25 Left, 0x26 Up, 0x27 Right, 0x28 Down, 0x2D Insert,
// 0x2E Delete, 0x30..0x39 digits and 0x41..0x5A letters. Others are ignored.
#include "platform/Geometry.h"
#include "platform/Windows.h"

namespace platform {

// One simulated key press or release, delivered like the user's own to the
// window holding the keyboard focus.
void SimulateKey(unsigned vk, bool down);

// A key press or release event sent to window w itself (the receiver can tell
// it from real input; some programs ignore such events).
void SendKey(WindowHandle w, unsigned vk, bool down);

enum class WheelDirection { Up, Down, Left, Right };
// One simulated wheel notch (press and release) at the pointer's position.
void SimulateWheel(WheelDirection direction);
// The same, only while the innermost window under the pointer lies inside
// window `top` (top itself or a window within it); false, and nothing sent,
// otherwise. No other program can close, hide or cover `top` between the
// look and the notch, so the notch never lands on another window.
[[nodiscard]] bool SimulateWheelInside(WindowHandle top, WheelDirection direction);

// Waits until the window system has handled every request and input sent so far.
void FlushInput();

// Brings the top-level window holding w to the front, gives w the keyboard
// focus, and waits (up to timeoutMs) until the window manager reports it active.
bool ActivateWindow(WindowHandle w, int timeoutMs = 1000);

// Asks w and all windows inside it to repaint themselves completely.
void RequestRedraw(WindowHandle w);

// Paints the screen rectangle r black over whatever windows show there. The
// windows are not told; their next repaint restores them.
void PaintScreenBlack(const TRect& r);

}  // namespace platform
