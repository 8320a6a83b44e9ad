#pragma once
// Internal to the X11 backend: the screen's pixel layout and turning server
// pixels into the bitmap's 0xffRRGGBB words. Include only from platform/x11/*.cpp.
#include <X11/Xlib.h>

#include "platform/Bitmap.h"

namespace platform::x11 {

// The screen is 24-bit TrueColor with 0xRRGGBB masks: its pixels are ours.
bool DirectVisual();

// Writes the w x h pixels of xi into dest at (dx, dy).
void ConvertPixels(XImage* xi, int w, int h, TBitmap& dest, int dx, int dy);

}  // namespace platform::x11
