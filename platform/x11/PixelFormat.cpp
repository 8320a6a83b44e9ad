// Server pixels to 0xffRRGGBB: straight for 32-bit TrueColor, through the
// channel masks or the colour map otherwise.
#include <QSysInfo>
#include <algorithm>
#include <cstdint>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Screen.h"

// Xlib last: its macros (Status, None, Bool …) clash with Qt's headers.
#include "platform/x11/PixelFormat.h"
#include "platform/x11/X11Connection.h"

namespace platform {
namespace x11 {
namespace {

// The zero check comes first because the loop below would never end on a mask with no bit set. For
// 0xff00 it returns 8.
int ShiftOf(unsigned long mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Equals the channel's width as long as the mask's bits are contiguous: 0xf800 gives 5.
int BitsOf(unsigned long mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += int(mask & 1);
  return n;
}

// One channel value scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  const int bits = BitsOf(mask);
  if (!bits) return 0;
  const uint32_t v = uint32_t((pixel & mask) >> ShiftOf(mask));
  // Wider channels keep their top 8 bits: a 10-bit 1023 becomes 255.
  if (bits >= 8) return v >> (bits - 8);
  // Adding half the divisor rounds to nearest, and full scale maps to exactly 255. With 5 bits, 16
  // gives (4080 + 15) / 31 = 132 and 31 gives 255.
  return (v * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// True when a pixel is an index into the colour map rather than packed channels. ConvertPixels and
// SystemPalette both ask this, so they agree on when a table is needed.
bool Mapped(const Visual* v) {
  return v->c_class == PseudoColor || v->c_class == GrayScale || v->c_class == StaticColor ||
         v->c_class == StaticGray;
}

// dst[i] = src[i] with the alpha byte set: 0xffRRGGBB from the server's
// xxRRGGBB. Written with SSE2 by hand because g++ -O2 leaves the plain loop
// scalar, and this loop touches every pixel of every capture.
void OrAlpha(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
  for (; i + 16 <= n; i += 16) {
    // Unaligned loads and stores, since a row may start at any 4-byte address.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(a, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_or_si128(b, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_or_si128(c, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 12), _mm_or_si128(d, alpha));
  }
#endif
  // Finishes what the 16-pixel blocks left, or does the whole row without SSE2: for n = 19 it
  // handles the last 3.
  for (; i < n; ++i) dst[i] = src[i] | 0xff000000u;
}

}  // namespace

// The byte order has to match too, because ConvertPixels then reads the image data as native
// uint32_t words.
bool IsDirect32(const XImage* xi) {
  return xi->bits_per_pixel == 32 && xi->red_mask == 0xff0000 && xi->green_mask == 0xff00 &&
         xi->blue_mask == 0xff &&
         xi->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
}

bool DirectVisual() {
  Display* dpy = Dpy();
  if (!dpy) return false;
  const Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  return DefaultDepth(dpy, DefaultScreen(dpy)) == 24 && v->c_class == TrueColor && v->red_mask == 0xff0000 &&
         v->green_mask == 0xff00 && v->blue_mask == 0xff;
}

// destStride counts bytes, not pixels, hence the char* arithmetic in row.
void ConvertPixels(XImage* xi, int w, int h, uint32_t* dest, std::ptrdiff_t destStride) {
  auto row = [&](int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(dest) + y * destStride);
  };
  if (IsDirect32(xi)) {
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const uint32_t*>(xi->data + size_t(y) * size_t(xi->bytes_per_line));
      OrAlpha(row(y), src, w);
    }
    return;
  }
  Display* dpy = Dpy();
  const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  const bool mapped = Mapped(visual);
  QVector<QRgb> table;
  // Fetched once per call, as it costs a round trip to the server.
  if (mapped) table = SystemPalette();
  for (int y = 0; y < h; ++y) {
    uint32_t* out = row(y);
    for (int x = 0; x < w; ++x) {
      // XGetPixel deals with the image's pixel size and byte order, which the direct path above
      // skips.
      const unsigned long p = XGetPixel(xi, x, y);
      // An index past the end of the table becomes opaque black.
      if (mapped)
        out[x] = p < unsigned(table.size()) ? (table[int(p)] | 0xff000000u) : 0xff000000u;
      else
        out[x] = 0xff000000u | Channel(p, visual->red_mask) << 16 | Channel(p, visual->green_mask) << 8 |
                 Channel(p, visual->blue_mask);
    }
  }
}

}  // namespace x11

// Empty without a display or when the default visual has no colour-mapped pixels; otherwise entry
// i is the colour of pixel value i.
QVector<QRgb> SystemPalette() {
  QVector<QRgb> out;
  Display* dpy = x11::Dpy();
  if (!dpy) return out;
  const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  if (!x11::Mapped(visual)) return out;
  const int n = std::min(256, visual->map_entries);
  std::vector<XColor> colors(static_cast<size_t>(n));
  // XQueryColors reads each pixel field and fills in the colour, so the indices must be set first.
  for (int i = 0; i < n; ++i) colors[size_t(i)].pixel = unsigned(i);
  XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colors.data(), n);
  // X colour components are 16-bit; the high byte is kept, so 0xffff becomes 0xff.
  for (const XColor& c : colors) out.push_back(qRgb(c.red >> 8, c.green >> 8, c.blue >> 8));
  return out;
}

}  // namespace platform
