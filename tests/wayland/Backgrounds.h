#pragma once
// The pictures the Wayland bed's two outputs show (scripts/wayland-bed): the
// bed writes them with wayland_backgrounds, the tests compare against them.
#include <QImage>
#include <QRect>
#include <algorithm>

namespace bed {

// Output 1 (the primary) at (0, 0) and output 2 right of it, in the
// compositor's layout; scale 1, so one layout unit is one pixel.
inline const QRect kOutput1(0, 0, 800, 600);
inline const QRect kOutput2(800, 0, 640, 480);

// A colour for every pixel that differs from its neighbours and between the outputs.
inline QImage Background(int output) {
  const QRect r = output == 1 ? kOutput1 : kOutput2;
  QImage image(r.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(
          x, y, qRgb((x * 5 + output * 90) & 255, (y * 3 + x / 64 * 17) & 255, (x ^ (y * output)) & 255));
  return image;
}

// The whole layout as one picture; what no output covers is black.
inline QImage Layout() {
  QImage image(kOutput1.united(kOutput2).size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  for (int output : {1, 2}) {
    const QRect r = output == 1 ? kOutput1 : kOutput2;
    const QImage b = Background(output);
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) image.setPixel(r.x() + x, r.y() + y, b.pixel(x, y));
  }
  return image;
}

// How many pixels of a differ from b (all of them when the sizes differ).
inline qint64 DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return qint64(std::max(a.width() * a.height(), b.width() * b.height()));
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  qint64 n = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      n += (x.pixel(col, row) & 0xffffff) != (y.pixel(col, row) & 0xffffff);
  return n;
}

}  // namespace bed
