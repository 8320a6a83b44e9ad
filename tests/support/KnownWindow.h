#pragma once
// A window of known pixels for the Wayland beds' tests: what a capture of it
// must give, pixel for pixel.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QWidget>
#include <cstring>
#include <optional>

#include "support/KnownPixel.h"

namespace fixtures {

// Known pixels: neighbours differ in every row and column.
inline QImage Pattern(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, 0xff000000u | KnownPixel(x, y));
  return image;
}

// A window showing Pattern of its own size in device pixels, pixel for pixel.
class TKnownWindow : public QWidget {
 public:
  TKnownWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }
  bool Painted = false;
  // What it shows at its present size.
  QImage Expected() const { return Pattern(size() * devicePixelRatioF()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.size() != size() * devicePixelRatioF()) {
      image_ = Expected();
      image_.setDevicePixelRatio(devicePixelRatioF());
    }
    QPainter(this).drawImage(0, 0, image_);
    Painted = true;
  }

 private:
  QImage image_;
};

// Where part lies whole inside image, pixel for pixel; nullopt when nowhere.
// Row by row, so that a picture without it costs one row's compare a place.
inline std::optional<QPoint> Find(const QImage& image, const QImage& part) {
  const QImage outer = image.convertToFormat(QImage::Format_RGB32);
  const QImage inner = part.convertToFormat(QImage::Format_RGB32);
  const size_t rowBytes = size_t(inner.width()) * sizeof(QRgb);
  const auto rowAt = [&](int x, int y, int row) {
    return std::memcmp(reinterpret_cast<const QRgb*>(outer.constScanLine(y + row)) + x,
                       inner.constScanLine(row), rowBytes) == 0;
  };
  for (int y = 0; y + inner.height() <= outer.height(); ++y)
    for (int x = 0; x + inner.width() <= outer.width(); ++x) {
      int row = 0;
      while (row < inner.height() && rowAt(x, y, row)) ++row;
      if (row == inner.height()) return QPoint(x, y);
    }
  return std::nullopt;
}

}  // namespace fixtures
