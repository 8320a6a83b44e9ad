#include "capture/PixelFormatFix.h"

#include "platform/Bitmap.h"

// Copies from the root window always include every window above it, so no
// raster-operation choice is needed beside this.
void FixPixelFormat(TBitmap& bitmap) { bitmap.SetPixelFormat(TPixelFormat::pf24bit); }
