#pragma once
// Pixel-exact line and copy primitives with the classic GDI rules: a line
// covers its start pixel and stops one short of its end pixel, an inverting
// pen (R2_NOT) flips every pixel a line covers, and block copies are 1:1.
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Geometry.h"

class TBitmap;

// Walks the line from (x1, y1) towards (x2, y2) with Bresenham's midpoint
// rule and calls proc(x, y) for every pixel, the start included and the end
// excluded: max(|dx|, |dy|) calls, none for a line of zero length.
template <class Proc>
void LineDDA(int x1, int y1, int x2, int y2, Proc&& proc) {
  int64_t dx = int64_t(x2) - x1;
  int64_t dy = int64_t(y2) - y1;
  const int sx = dx < 0 ? -1 : 1;
  const int sy = dy < 0 ? -1 : 1;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  int x = x1;
  int y = y1;
  // One walk for both cases: along the major axis one pixel per call, the
  // minor axis stepping when the midpoint error says so.
  const bool xMajor = dx > dy;
  int& major = xMajor ? x : y;
  int& minor = xMajor ? y : x;
  const int majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
  const int64_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
  int64_t err = 2 * dMinor - dMajor;
  for (int64_t i = 0; i < dMajor; ++i) {
    proc(x, y);
    if (err > 0) {
      minor += minorStep;
      err += 2 * (dMinor - dMajor);
    } else {
      err += 2 * dMinor;
    }
    major += majorStep;
  }
}

// The outline an inverting pen leaves for MoveTo(p1) LineTo(p1.X, p2.Y)
// LineTo(p2) LineTo(p2.X, p1.Y) LineTo(p1): each line flips the pixels from
// its start up to, not including, its end; a pixel flipped twice is back to
// its old value. Returns the pixels left flipped that lie inside clip,
// sorted by row, then column. Corners may lie anywhere, also far outside clip.
std::vector<TPoint> InvertedRectOutlinePixels(TPoint p1, TPoint p2, const TRect& clip);

// Flips (bitwise NOT of red, green and blue) the pixels of that outline on
// image; the parts outside the image are clipped. Doing it twice restores
// the image. Works on any QImage format; 32-bit formats are flipped in place.
void InvertRectOutline(QImage& image, TPoint p1, TPoint p2);

// 1:1 block copy (SRCCOPY, or a same-size StretchBlt in COLORONCOLOR mode):
// copies srcRect of src to dst with its top-left at (dstX, dstY). Both sides
// are clipped; pixels of dst that receive nothing keep their value.
void CopyPixels(TBitmap& dst, int dstX, int dstY, const TBitmap& src, const TRect& srcRect);

// A new bitmap of area's size holding those pixels of src; the part of area
// that lies outside src is black. The pixel format is src's.
TBitmap CopyArea(const TBitmap& src, const TRect& area);
