#pragma once
// Copies of caller-given screen regions, which may reach anywhere.
#include <cstdint>

#include "capture/CaptureGeometry.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

// The live screen's pixels of r (screen coordinates); every pixel that lies on
// no monitor is black. An empty r gives an empty bitmap. Throws ECaptureError
// when the screen cannot be read.
TBitmap CopyScreenOnMonitors(const TRect& r);
