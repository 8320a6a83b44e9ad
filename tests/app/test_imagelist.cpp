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
const QSet<int> kDrawn = {0,  1,  2,  3,  6,  7,  8,  10, 19, 20, 21, 22,
                          23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 34, 35};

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

// Every slot side by side, its design pixels blown up four times for looking
// at the artwork: each must come out as a 4 x 4 block of its own colour over
// the sheet, and an empty slot as bare sheet. With LUMEDA_ICON_SHEET=<file.png>
// set the sheet is also written there.
TEST(ImageList, ContactSheet) {
  constexpr int kScale = 4, kCell = 80, kColumns = 12, kIconTop = 16;
  const QRgb background = qRgb(240, 240, 240);
  QImage sheet(kColumns * kCell, (ImageListCount + kColumns - 1) / kColumns * kCell, QImage::Format_RGB32);
  sheet.fill(background);
  QPainter p(&sheet);
  const auto iconOrigin = [&](int i) {
    return QPoint((i % kColumns) * kCell + 8, (i / kColumns) * kCell + kIconTop);
  };
  for (int i = 0; i < ImageListCount; ++i) {
    const QRect cell((i % kColumns) * kCell, (i / kColumns) * kCell, kCell, kCell);
    p.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignTop | Qt::AlignLeft, QString::number(i));
    const QSize size(ImageListIconSize * kScale, ImageListIconSize * kScale);
    p.drawPixmap(QRect(iconOrigin(i), size), ImageListPixmap(i));  // no smoothing: whole blocks
  }
  p.end();

  for (int i = 0; i < ImageListCount; ++i) {
    SCOPED_TRACE(i);
    const QImage design = ImageListPixmap(i).toImage();
    for (int y = 0; y < ImageListIconSize * kScale; ++y) {
      for (int x = 0; x < ImageListIconSize * kScale; ++x) {
        const QRgb d = design.isNull() ? 0 : design.pixel(x / kScale, y / kScale);
        const QRgb expected = qAlpha(d) == 255 ? d : background;
        ASSERT_EQ(sheet.pixel(iconOrigin(i) + QPoint(x, y)), expected) << x << "," << y;
      }
    }
  }
  const QString path = qEnvironmentVariable("LUMEDA_ICON_SHEET");
  if (!path.isEmpty()) {
    EXPECT_TRUE(sheet.save(path));
  }
}

}  // namespace
