#pragma once
// Where a capture takes its pixels from: the capture monitor, the size limit,
// the parts of a rectangle that no monitor shows and the part of a window
// that the screen holds. Free of widgets and of
// Qt's GUI classes, so the command line's quick captures share them.
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

// Index of the monitor to capture for a requested index: the requested one
// when it names a monitor, else the monitor nearest the pointer (read now).
int CaptureMonitor(int requested);
// Whether m names one of the monitors there are now.
bool NamesMonitor(int m);
// Throws ECaptureError when monitor m, which named a monitor as the capture
// began, names none now (it was taken away meanwhile): another monitor's
// picture would be a wrong one.
void CheckMonitorKept(int m, bool namedBefore);

// Screen rectangle of monitor m (an empty rectangle for a bad index).
TRect MonitorRect(int m);

// Throws ECaptureError with a clear message when a capture of width x
// height would exceed the picture limit every capture obeys.
void CheckCaptureSize(int64_t width, int64_t height);

// The rectangle of width x height at (left, top) in screen coordinates.
// Numbers from outside (the command line, a dialog, a caller) meet here:
// throws ECaptureError when an edge lies beyond kMaxScreenCoordinate, so no
// sum or difference of screen coordinates can overflow afterwards.
TRect CheckedRect(int64_t left, int64_t top, int64_t width, int64_t height);
// Far beyond any screen (X's are 16-bit), small enough that two of them add up.
inline constexpr int64_t kMaxScreenCoordinate = int64_t(1) << 30;

// The parts of r (screen coordinates) that lie on no monitor, in coordinates
// relative to r's top-left corner; they do not overlap.
std::vector<TRect> OffMonitorParts(const TRect& r);
// Throws ECaptureError when the screen rectangle r touches no monitor now: its
// picture would be black through and through. The message names the region
// as the caller gave it: at givenAt (relative to a monitor, or the screen).
void CheckRegionOnMonitors(const TRect& r, TPoint givenAt);

// A window capture's rectangles (screen coordinates): the whole window and
// the part of it that the capture holds. Nothing stands in for the rest.
struct TWindowPart {
  TRect Whole;
  TRect Captured;
  bool Cut() const { return Captured != Whole; }
};
// The window rectangle w and its part on the screen, the only part whose
// pixels a screen copy reads; throws ECaptureError when w has an area and
// none of it is on the screen. An empty w gives an empty part.
TWindowPart WindowOnScreen(const TRect& w);
// The same within `area` (a frozen picture's monitor).
TWindowPart WindowWithin(const TRect& w, const TRect& area);
