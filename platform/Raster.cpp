/*
 * Inverts the outline of a rectangle, or lists the pixels that doing so would change, and copies
 * pixel blocks between bitmaps. Both outline functions split the rectangle into the same four runs
 * and clip each run before visiting its pixels, so distant corners add no work. One flips pixels
 * as it goes, so a second visit undoes the first; the other collects the visits and keeps the
 * pixels with an odd count, which gives the same result. CopyArea prepares a new bitmap and leaves
 * the clipping to CopyPixels.
 */
#include "platform/Raster.h"

#include <algorithm>

#include "platform/Bitmap.h"

namespace {

// One axis-aligned line of the outline, as the closed pixel range it covers
// (GDI stops one short of the end point). Empty when from == to.
struct Run {
  bool vertical;  // column `at`, rows lo..hi; else row `at`, columns lo..hi
  int at;
  int64_t lo;
  int64_t hi;
};

// From 2 to 5 covers 2..4, while from 5 to 2 covers 3..5: the start is included in either
// direction. The 64-bit ends keep the step by one from overflowing.
Run LineRun(bool vertical, int at, int from, int to) {
  if (from < to) return {vertical, at, from, int64_t(to) - 1};
  if (from > to) return {vertical, at, int64_t(to) + 1, from};
  return {vertical, at, 1, 0};
}

// The four lines in drawing order.
std::vector<Run> OutlineRuns(TPoint p1, TPoint p2) {
  // Each line starts where the previous one ended, so a true rectangle has each corner covered
  // once. With no width, from (0,0) to (0,3), the way down covers rows 0..2 and the way back 1..3,
  // leaving only rows 0 and 3 flipped.
  return {LineRun(true, p1.X, p1.Y, p2.Y), LineRun(false, p2.Y, p1.X, p2.X), LineRun(true, p2.X, p2.Y, p1.Y),
          LineRun(false, p1.Y, p2.X, p1.X)};
}

// Calls proc(x, y) for the run's pixels inside clip.
template <class Proc>
void ForClipped(const Run& r, const TRect& clip, Proc&& proc) {
  if (r.vertical) {
    if (r.at < clip.Left || r.at >= clip.Right) return;
    const int64_t lo = std::max<int64_t>(r.lo, clip.Top);
    // The clip's Right and Bottom are exclusive but a run's hi is inclusive, hence the minus one.
    const int64_t hi = std::min<int64_t>(r.hi, int64_t(clip.Bottom) - 1);
    for (int64_t y = lo; y <= hi; ++y) proc(r.at, int(y));
  } else {
    if (r.at < clip.Top || r.at >= clip.Bottom) return;
    const int64_t lo = std::max<int64_t>(r.lo, clip.Left);
    const int64_t hi = std::min<int64_t>(r.hi, int64_t(clip.Right) - 1);
    for (int64_t x = lo; x <= hi; ++x) proc(int(x), r.at);
  }
}

bool Is32Bit(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

std::vector<TPoint> InvertedRectOutlinePixels(TPoint p1, TPoint p2, const TRect& clip) {
  std::vector<TPoint> covered;
  for (const Run& r : OutlineRuns(p1, p2))
    ForClipped(r, clip, [&](int x, int y) { covered.push_back({x, y}); });
  std::sort(covered.begin(), covered.end(),
            [](const TPoint& a, const TPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
  // Keep the pixels covered an odd number of times.
  std::vector<TPoint> flipped;
  // Sorting has put equal points side by side, so each group's length is its number of visits.
  for (size_t i = 0; i < covered.size();) {
    size_t j = i;
    while (j < covered.size() && covered[j] == covered[i]) ++j;
    if ((j - i) % 2 == 1) flipped.push_back(covered[i]);
    i = j;
  }
  return flipped;
}

void InvertRectOutline(QImage& image, TPoint p1, TPoint p2) {
  if (image.isNull()) return;
  const TRect clip{0, 0, image.width(), image.height()};
  const bool fast = Is32Bit(image.format());
  for (const Run& r : OutlineRuns(p1, p2)) {
    ForClipped(r, clip, [&](int x, int y) {
      if (fast) {
        // The mask leaves the top byte, alpha or unused, as it was.
        reinterpret_cast<uint32_t*>(image.scanLine(y))[x] ^= 0x00ffffffu;
      } else {
        const QRgb c = image.pixel(x, y);
        image.setPixel(x, y, qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c)));
      }
    });
  }
}

void CopyPixels(TBitmap& dst, int dstX, int dstY, const TBitmap& src, const TRect& srcRect) {
  if (dst.Empty() || src.Empty()) return;
  // Clip the source to src, then the shifted rectangle to dst.
  TRect s = srcRect.Intersected({0, 0, src.Width(), src.Height()});
  if (s.IsEmpty()) return;
  // The shift comes from the unclipped srcRect, so cutting off its left or top does not move the
  // rest. With Left -3 and dstX 10, source column 0 lands at 13.
  const int64_t shiftX = int64_t(dstX) - srcRect.Left;
  const int64_t shiftY = int64_t(dstY) - srcRect.Top;
  const int64_t left = std::max<int64_t>(s.Left + shiftX, 0);
  const int64_t top = std::max<int64_t>(s.Top + shiftY, 0);
  const int64_t right = std::min<int64_t>(s.Right + shiftX, dst.Width());
  const int64_t bottom = std::min<int64_t>(s.Bottom + shiftY, dst.Height());
  if (left >= right || top >= bottom) return;
  const size_t bytes = size_t(right - left) * sizeof(uint32_t);
  for (int64_t y = top; y < bottom; ++y) {
    const uint32_t* from = src.ScanLine(int(y - shiftY)) + (left - shiftX);
    std::copy_n(reinterpret_cast<const char*>(from), bytes,
                reinterpret_cast<char*>(dst.ScanLine(int(y)) + left));
  }
}

TBitmap CopyArea(const TBitmap& src, const TRect& area) {
  TBitmap out;
  out.SetPixelFormat(src.PixelFormat());
  out.SetPalette(src.Palette());
  // An empty area still returns the source's format and palette, without pixels.
  if (area.IsEmpty()) return out;
  out.SetSize(area.Width(), area.Height());
  CopyPixels(out, 0, 0, src, area);
  return out;
}
