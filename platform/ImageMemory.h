#pragma once
#include <QImage>

// A new RGB32 image of width x height with uninitialised pixels, or a null
// image when the memory cannot be had. Large images are placed in memory
// backed by huge pages where the system offers them: touching a fresh
// 100 MB picture page by page otherwise costs more than decoding it.
QImage AllocateImage(int width, int height);
