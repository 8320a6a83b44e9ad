#pragma once
// The one way the window captures read the screen, so that a failed read is
// handled in one place.
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

// Copies screen rectangle r into dest with its top-left at `at` (dest keeps
// its size). False when the screen could not be read.
bool ReadScreen(const TRect& r, TBitmap& dest, TPoint at = {});
