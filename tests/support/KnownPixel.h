#pragma once
// The colour of the Wayland beds' known pixels, free of Qt, so that the raw
// Wayland client (tests/wayland/known_pixels_client.cpp) draws what the tests'
// fixtures::Pattern expects.
#include <cstdint>

namespace fixtures {

// 0xRRGGBB at (x, y): neighbours differ in every row and column.
constexpr uint32_t KnownPixel(int x, int y) {
  return uint32_t((x * 7 + y) & 255) << 16 | uint32_t((y * 5 + x / 3) & 255) << 8 | uint32_t((x ^ y) & 255);
}

}  // namespace fixtures
