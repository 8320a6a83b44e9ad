#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

// Size of an image control showing `size` picture pixels at `percent` zoom:
// the product divided by 100 as floating point, rounded half to even, at
// least 1. The product is taken in 64 bits so that large pictures at high
// zoom cannot overflow.
inline int ZoomSize(int size, int percent) {
  const double scaled = double(int64_t(size) * int64_t(percent)) / 100.0;
  const double rounded = std::nearbyint(scaled);  // default rounding mode: ties to even
  return int(std::max(1.0, std::min(rounded, 2147483647.0)));
}
