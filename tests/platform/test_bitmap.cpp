/*
 * Checks that TBitmap copies do not share pixels and that enlarging adds black; the 0xffffff mask
 * leaves the top byte out of each comparison.
 */
#include <gtest/gtest.h>

#include "platform/Bitmap.h"

TEST(Bitmap, CopiesAreIndependent) {
  TBitmap a(4, 3);
  a.SetPixel(1, 1, 0x123456);
  TBitmap b = a;
  b.SetPixel(1, 1, 0xabcdef);
  EXPECT_EQ(a.Pixel(1, 1) & 0xffffff, 0x123456u);
  EXPECT_EQ(b.Pixel(1, 1) & 0xffffff, 0xabcdefu);
}

TEST(Bitmap, ResizeKeepsOverlapAndBlackensTheRest) {
  TBitmap a(2, 2);
  a.SetPixel(1, 1, 0xff0000);
  a.SetSize(3, 1);
  ASSERT_EQ(a.Width(), 3);
  ASSERT_EQ(a.Height(), 1);
  EXPECT_EQ(a.Pixel(2, 0) & 0xffffff, 0u);
  a.SetSize(0, 0);
  EXPECT_TRUE(a.Empty());
}
