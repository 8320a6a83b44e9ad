#include "platform/Bitmap.h"

#include <QPainter>

namespace {
// Converted in place where Qt can (a picture no one else holds, of the same
// or a greater depth), so that a large picture is not held twice.
QImage ToRgb32(QImage image) {
  if (!image.isNull() && image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
  return image;
}
}  // namespace

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

TBitmap::TBitmap(QImage image) : image_(ToRgb32(std::move(image))) {}

void TBitmap::SetSize(int width, int height) {
  width = width < 0 ? 0 : width;
  height = height < 0 ? 0 : height;
  if (width == Width() && height == Height() && !image_.isNull()) return;
  QImage resized(width, height, QImage::Format_RGB32);
  if (resized.isNull() && width > 0 && height > 0) throw std::bad_alloc();
  resized.fill(0xff000000u);
  if (!image_.isNull() && width > 0 && height > 0) {
    QPainter p(&resized);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
  }
  image_ = std::move(resized);
}

void TBitmap::Assign(const QImage& image) { image_ = ToRgb32(image); }
