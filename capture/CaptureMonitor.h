#pragma once
// Helpers every capture overlay shares: which monitor to capture, the frozen
// picture of that monitor, and placing an overlay exactly over it.
#include "capture/CaptureGeometry.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

class QWidget;

// Gives bmp the screen's colour table on a palette-based screen; does nothing
// on TrueColor screens.
void ApplySystemPalette(TBitmap& bmp);

// The pixels of screenRect now (black where it leaves the screen); throws
// ECaptureError with the reason when they cannot be had.
TBitmap GrabScreen(const TRect& screenRect);
// The same into dest at `at` (see platform::CopyScreenInto).
void GrabScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at);

// The monitor snapshot: bmp becomes a 24-bit bitmap of monitor m's size with
// the monitor's current pixels. waitBeforeCopyMs is waited between sizing and
// copying (the desktop overlay lets the screen settle first).
void TakeMonitorSnapshot(int m, TBitmap& bmp, int waitBeforeCopyMs = 0);

// Puts a top-level overlay exactly over monitor m, 1:1 in physical pixels.
void PlaceOverMonitor(QWidget* overlay, int m);

// Blocks the calling thread for ms milliseconds (nothing when ms <= 0). Goes
// through CaptureWaitHook when one is set, so tests can observe the waits.
void CaptureWait(int ms);
extern void (*CaptureWaitHook)(int ms);
