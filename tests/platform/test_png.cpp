// The command line's PNG encoder, read back by libpng through Qt (which
// checks every chunk's CRC and the deflate stream).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <vector>

#include "PictureFixtures.h"
#include "platform/PngCompress.h"

using namespace fixtures;

namespace {

TPixelRows RowsOf(const TBitmap& bitmap) {
  const QImage& image = bitmap.Image();
  return {image.constBits(), image.bytesPerLine(), image.width(), image.height()};
}

// What CompressPng wrote into a temporary file.
QByteArray Encode(const TPixelRows& rows, bool* ok, QString* error) {
  std::FILE* file = std::tmpfile();
  if (!file) return {};
  *ok = CompressPng(rows, file, error) && std::fflush(file) == 0 && !std::ferror(file);
  QByteArray bytes;
  std::rewind(file);
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, qsizetype(n));
  std::fclose(file);
  return bytes;
}

}  // namespace

TEST(Png, DecodesToExactlyThePixelsGiven) {
  struct Size {
    int width, height;
  };
  // The last is large enough for several IDAT chunks.
  for (const Size s : {Size{1, 1}, Size{17, 13}, Size{640, 480}, Size{1001, 333}, Size{2400, 1500}}) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    const TBitmap pixels = MakePixels(s.width, s.height, uint32_t(s.width));
    bool ok = false;
    QString error;
    const QByteArray png = Encode(RowsOf(pixels), &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    const QImage decoded = QImage::fromData(png, "png");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_FALSE(decoded.hasAlphaChannel());
    EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) ==
                pixels.Image().convertToFormat(QImage::Format_RGB32));
    if (s.width == 2400) {
      EXPECT_GE(png.count("IDAT"), 2);
    }
  }
}

TEST(Png, ThePaddingByteAndTheRowStrideAreIgnored) {
  // Rows with a gap after them and an alpha byte that is not 0xff, as a screen copy may have.
  const int width = 5, height = 3, stride = width * 4 + 12;
  std::vector<unsigned char> bits(size_t(stride) * height, 0x5a);
  QImage expected(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &bits[size_t(y) * stride + x * 4];
      p[0] = uchar(x * 40), p[1] = uchar(y * 90), p[2] = uchar(200 - x * 30), p[3] = uchar(x * 7);
      expected.setPixel(x, y, qRgb(p[2], p[1], p[0]));
    }
  bool ok = false;
  const QByteArray png = Encode({bits.data(), stride, width, height}, &ok, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(QImage::fromData(png, "png").convertToFormat(QImage::Format_RGB32) == expected);
}

TEST(Png, AnEmptyPictureOrAFullDiskIsAnError) {
  bool ok = true;
  QString error;
  EXPECT_TRUE(Encode({nullptr, 0, 0, 0}, &ok, &error).isEmpty());
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.isEmpty());

  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  const TBitmap pixels = MakePixels(300, 200);
  // The encoder finishes; the failure waits in the file's error indicator, as for JPEG.
  const bool written =
      CompressPng(RowsOf(pixels), full, &error) && std::fflush(full) == 0 && !std::ferror(full);
  std::fclose(full);
  EXPECT_FALSE(written);
}
