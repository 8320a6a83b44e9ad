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

// Large blocks of solid colour, kKnownBlock logical pixels square, for a
// compositor that blends a window's pixels (sway at a fractional scale): each
// block's inside stays exact. 0xRRGGBB of the block in that column and row
// (at most 32 of each), distinct from every other block's.
constexpr int kKnownBlock = 64;
constexpr uint32_t KnownBlock(int column, int row) {
  return uint32_t(16 + (column & 31) * 7) << 16 | uint32_t(16 + (row & 31) * 7) << 8 |
         uint32_t((column * 37 + row * 71 + 90) & 255);
}

}  // namespace fixtures
