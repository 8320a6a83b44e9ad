#include <gtest/gtest.h>

#include <climits>

#include "platform/ImageMemory.h"

TEST(ImageMemory, ImagesOfAnySizeAreOrdinaryWritableRgb32Images) {
  for (const QSize size : {QSize(1, 1), QSize(640, 480), QSize(3000, 2000), QSize(1, 2000000)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    QImage image = AllocateImage(size.width(), size.height());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.bytesPerLine(), qsizetype(size.width()) * 4);
    image.fill(0xff102030u);
    const int x = size.width() - 1, y = size.height() - 1;
    image.setPixel(x, y, 0xffabcdefu);
    // Copies share until written, then part.
    QImage copy = image;
    EXPECT_EQ(copy.constBits(), image.constBits());
    copy.setPixel(x, y, 0xff000000u);
    EXPECT_EQ(image.pixel(x, y), 0xffabcdefu);
    EXPECT_EQ(copy.pixel(x, y), 0xff000000u);
    if (x > 0 || y > 0) {
      EXPECT_EQ(image.pixel(0, 0), 0xff102030u);
    }
  }
}

TEST(ImageMemory, ImpossibleSizesGiveANullImage) {
  EXPECT_TRUE(AllocateImage(0, 10).isNull());
  EXPECT_TRUE(AllocateImage(10, -1).isNull());
  EXPECT_TRUE(AllocateImage(INT_MAX, 2).isNull());        // row too long
  EXPECT_TRUE(AllocateImage(1 << 20, 1 << 20).isNull());  // 4 TiB: no such memory
}
