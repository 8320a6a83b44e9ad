#pragma once
// Where a capture takes its pixels from: the capture monitor, the size limit
// and the parts of a rectangle that no monitor shows. Free of widgets and of
// Qt's GUI classes, so the command line's quick captures share them.
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

// Index of the monitor to capture for a requested index: the requested one
// when it names a monitor, else the monitor nearest the pointer (read now).
int CaptureMonitor(int requested);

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
