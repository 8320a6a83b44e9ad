#pragma once
// The content the scrolling fixtures show: every row and every column differs
// from every other, and no pixel is black (black is the capture's marker).
#include <cstdint>

namespace fixtures {

inline uint32_t ScrambleLine(int v) { return (uint32_t(v) * 2654435761u) >> 24; }

// 0xffRRGGBB of content pixel (x, y).
inline uint32_t ContentPixel(int x, int y) {
  const uint32_t r = (uint32_t(x) * 5 + ScrambleLine(y)) & 0xff;
  const uint32_t g = 0x80 | ((uint32_t(y) * 3 + ScrambleLine(x + 7)) & 0x7f);
  const uint32_t b = (uint32_t(x) + uint32_t(y) * 2) & 0xff;
  return 0xff000000u | r << 16 | g << 8 | b;
}

}  // namespace fixtures
