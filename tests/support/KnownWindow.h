#pragma once
// A window of known pixels for the Wayland beds' tests: what a capture of it
// must give, pixel for pixel.
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace fixtures {

// Known pixels: neighbours differ in every row and column.
inline QImage Pattern(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5 + x / 3) & 255, (x ^ y) & 255));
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

}  // namespace fixtures
