#pragma once
// A screen copy that is read once and let go, as the command line's capture
// to a file does. Unlike CopyScreen (Screen.h) it needs nothing of Qt's GUI
// libraries and, when the screen keeps its pixels the way the JPEG encoder
// reads them, it is not copied again on our side.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Geometry.h"
#include "platform/JpegCompress.h"

namespace platform {

class TScreenPixels {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Valid until the next screen copy.
  TPixelRows Rows() const { return {bits_, stride_, width_, height_}; }
  // Makes part (coordinates within the copy) black.
  void FillBlack(const TRect& part);

 private:
  friend bool GrabScreenPixels(const TRect& screenRect, TScreenPixels* out);
  unsigned char* bits_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<uint32_t[]> own_;  // when the pixels had to be converted or placed
};

// Shared memory with the server works, which GrabScreenPixels needs.
bool ScreenPixelsUsable();

// The pixels of screenRect now, black where it leaves the screen. False when
// this way does not apply (no shared memory with the server, a rectangle
// larger than kMaxPicturePixels, a failed read): CopyScreen then does the
// work and says what went wrong.
[[nodiscard]] bool GrabScreenPixels(const TRect& screenRect, TScreenPixels* out);

}  // namespace platform
