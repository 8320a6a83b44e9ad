#pragma once
// Internal to the X11 backend: the screen's pixel layout and turning server
// pixels into the bitmap's 0xffRRGGBB words. Include only from platform/x11/*.cpp.
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

namespace platform::x11 {

// The screen is 24-bit TrueColor with 0xRRGGBB masks: its pixels are ours.
bool DirectVisual();

// xi's pixels are already 0x??RRGGBB words in this machine's byte order.
bool IsDirect32(const XImage* xi);

// Writes the w x h pixels of xi as 0xffRRGGBB words to the rows starting at
// dest, destStride bytes apart.
void ConvertPixels(XImage* xi, int w, int h, uint32_t* dest, std::ptrdiff_t destStride);

}  // namespace platform::x11
