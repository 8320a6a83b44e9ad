#pragma once
// Internal to the X11 backend: QImages over shared memory that the server
// renders into. Include only from platform/x11/*.cpp.
#include <X11/extensions/Xrender.h>

#include <QImage>

namespace platform::x11 {

// Large screen copies are rendered by the server straight into a segment
// that then is the memory of the resulting QImage. When that image's last
// copy goes away its segment returns to a small pool, so the next large copy
// finds its pages already faulted in.

// A QImage (RGB32) over a pooled segment, whose render picture the server can
// draw into; a null image when no segment can be had. Without mayCreate, only
// a free segment of the pool is used.
QImage NewSegmentImage(int width, int height, bool mayCreate = true);
// The render picture over image's memory when image is a segment image with
// no other user; 0 otherwise.
Picture SegmentPicture(const QImage& image);
// Render targets cannot be made on this server (no 32-bit shared pixmaps).
bool SegmentImagesBroken();

}  // namespace platform::x11
