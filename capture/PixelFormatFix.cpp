#include "capture/PixelFormatFix.h"

#include "platform/Bitmap.h"

void FixPixelFormat(TBitmap& bitmap) { bitmap.SetPixelFormat(TPixelFormat::pf24bit); }

uint32_t GetCaptureRop() { return SRCCOPY | CAPTUREBLT; }
