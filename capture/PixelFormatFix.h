#pragma once

class TBitmap;

// Gives a bitmap the 24-bit colour depth every capture works in.
void FixPixelFormat(TBitmap& bitmap);
