// The image list: which slots carry a picture, their size, and that each is
// real artwork (enough opaque whole pixels, all pictures different).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include "app/ImageList.h"

namespace {

// Slots used by the commands and tabs, plus those of the commands that are
// listed but never run.
const QSet<int> kDrawn = {0, 1, 2, 3, 6, 7, 8, 10, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                          29, 30, 31, 33, 34, 35};

TEST(ImageList, DrawnSlotsHaveA16x16Picture) {
  for (int i = 0; i < ImageListCount; ++i) {
    SCOPED_TRACE(i);
    const QIcon icon = ImageListIcon(i);
    if (!kDrawn.contains(i)) {
      EXPECT_TRUE(icon.isNull());
      EXPECT_TRUE(ImageListPixmap(i).isNull());
      continue;
    }
    ASSERT_FALSE(icon.isNull());
    const QImage image = ImageListPixmap(i).toImage();
    ASSERT_EQ(image.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QRgb p = image.pixel(x, y);
        // Whole pixels only: nothing half transparent from anti-aliasing.
        EXPECT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << x << "," << y;
        if (qAlpha(p) == 255) ++opaque;
      }
    EXPECT_GE(opaque, 30);
  }
}

TEST(ImageList, OutOfRangeIsNull) {
  for (int i : {-1, ImageListCount, 1000}) EXPECT_TRUE(ImageListIcon(i).isNull()) << i;
}

TEST(ImageList, LargerSizesForDenseScreens) {
  const QImage big = ImageListIcon(8).pixmap(QSize(32, 32), 1.0).toImage();
  ASSERT_EQ(big.size(), QSize(32, 32));
  // Each design pixel becomes a 2x2 block at double size.
  const QImage small = ImageListPixmap(8).toImage();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(big.pixel(2 * x + 1, 2 * y + 1), small.pixel(x, y));
}

TEST(ImageList, PicturesDiffer) {
  QSet<QByteArray> seen;
  for (int i : kDrawn) {
    const QImage image = ImageListPixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
    const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    EXPECT_FALSE(seen.contains(bytes)) << i;
    seen.insert(bytes);
  }
}

// With LUMEDA_ICON_SHEET=<file.png> set, also writes every slot at 16x16 scaled
// by four, for looking at the artwork.
TEST(ImageList, ContactSheet) {
  const QByteArray path = qgetenv("LUMEDA_ICON_SHEET");
  if (path.isEmpty()) return;
  QImage sheet(12 * 80, 3 * 80, QImage::Format_RGB32);
  sheet.fill(QColor(240, 240, 240));
  QPainter p(&sheet);
  for (int i = 0; i < ImageListCount; ++i) {
    const QRect cell((i % 12) * 80, (i / 12) * 80, 80, 80);
    p.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignTop | Qt::AlignLeft, QString::number(i));
    const QImage image = ImageListPixmap(i).toImage();
    if (!image.isNull()) p.drawImage(QRect(cell.x() + 8, cell.y() + 14, 64, 64), image);
  }
  p.end();
  EXPECT_TRUE(sheet.save(QString::fromLocal8Bit(path)));
}

}  // namespace
