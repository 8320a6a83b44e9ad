#pragma once
#include <QImage>
#include <QVector>
#include <cstdint>

#include "platform/Geometry.h"

// Pixel formats a bitmap can be asked for. Pixels are always kept as 32-bit
// 0xffRRGGBB words (QImage::Format_RGB32): that is the X server's own layout
// for 24-bit TrueColor screens, so screen copies and the JPEG encoder read
// them without conversion. The format is the bitmap's declared colour depth.
enum class TPixelFormat { pfDevice, pf24bit };

// A bitmap with a canvas: a value type over QImage. Copies are independent
// images (copy-on-write underneath, so a copy costs nothing until written).
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height);
  explicit TBitmap(QImage image);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull() || Width() == 0 || Height() == 0; }
  // Resizes to width x height; existing pixels in the overlap are kept, new ones are black.
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return format_; }
  void SetPixelFormat(TPixelFormat format) { format_ = format; }

  // Palette carried for palette-based screens (empty on TrueColor).
  const QVector<QRgb>& Palette() const { return palette_; }
  void SetPalette(QVector<QRgb> palette) { palette_ = std::move(palette); }

  QRgb Pixel(int x, int y) const { return image_.pixel(x, y); }
  void SetPixel(int x, int y, QRgb rgb) { image_.setPixel(x, y, 0xff000000u | rgb); }
  uint32_t* ScanLine(int y) { return reinterpret_cast<uint32_t*>(image_.scanLine(y)); }
  const uint32_t* ScanLine(int y) const { return reinterpret_cast<const uint32_t*>(image_.constScanLine(y)); }
  qsizetype BytesPerLine() const { return image_.bytesPerLine(); }

  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

  // Sets the pixels to a copy of image (converted to the bitmap's pixel layout).
  void Assign(const QImage& image);

 private:
  QImage image_;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  QVector<QRgb> palette_;
};
