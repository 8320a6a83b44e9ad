#include "settings/ArtworkIcon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon ArtworkIcon(const QString& name) {
  const QString path = ":/icons/" + name + ".svg";
  if (!QFile::exists(path)) return {};
  QSvgRenderer svg(path);
  if (!svg.isValid()) return {};
  QIcon icon;
  // Rendered up front at fixed sizes rather than through an icon-engine plugin,
  // so the pictures never depend on what plugins happen to be installed.
  for (int size : {16, 24, 32, 48}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
