#pragma once
#include <cstdint>

class TBitmap;

// Gives a bitmap the 24-bit colour depth every capture works in.
void FixPixelFormat(TBitmap& bitmap);

// Raster operation for copies from the screen. On X11 every copy from the root
// window already includes all windows above it, so this is SRCCOPY|CAPTUREBLT.
uint32_t GetCaptureRop();

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t CAPTUREBLT = 0x40000000;
