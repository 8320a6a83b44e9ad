#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "PictureFixtures.h"
#include "platform/Jpeg.h"

using namespace fixtures;

namespace {

struct Size {
  int width, height;
};

// Pixels equal, ignoring nothing: the fourth byte must be 0xff as well.
::testing::AssertionResult SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure()
           << "sizes differ: " << a.width() << "x" << a.height() << " vs " << b.width() << "x" << b.height();
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << "): " << std::hex << a.pixel(x, y) << " vs " << b.pixel(x, y);
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Jpeg, EncodingIsByteIdenticalToCjpegQuality90) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Size s : {Size{1, 1}, Size{17, 13}, Size{640, 480}, Size{1001, 333}}) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    const TBitmap pixels = MakePixels(s.width, s.height, uint32_t(s.width));
    const QByteArray reference = Cjpeg(pixels, dir.path(), {"-quality", "90"});
    ASSERT_FALSE(reference.isEmpty());
    const QByteArray ours = EncodeJpeg(pixels);
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_TRUE(ours == reference);
  }
  // Pure noise compresses worst: the output outgrows the first buffer.
  TBitmap noise(400, 300);
  uint32_t state = 99;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      noise.ScanLine(y)[x] = 0xff000000u | ((state = state * 1664525u + 1013904223u) >> 8);
  const QByteArray reference = Cjpeg(noise, dir.path(), {"-quality", "90"});
  EXPECT_GT(reference.size(), 64 * 1024);
  EXPECT_TRUE(EncodeJpeg(noise) == reference);
}

TEST(Jpeg, EncodesOtherImageLayoutsByTheirColours) {
  const TBitmap pixels = MakePixels(64, 48);
  TBitmap rgb888;
  rgb888.Image() = pixels.Image().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(rgb888.Image().format(), QImage::Format_RGB888);
  EXPECT_TRUE(EncodeJpeg(rgb888) == EncodeJpeg(pixels));
}

TEST(Jpeg, EmptyBitmapGivesNoDataAndAnError) {
  QString error;
  EXPECT_TRUE(EncodeJpeg(TBitmap(), kJpegQuality, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(EncodeJpeg(TBitmap(0, 5)).isEmpty());
}

TEST(Jpeg, DecodingMatchesDjpegPixels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TBitmap pixels = MakePixels(203, 97, 7);
  const TBitmap large = MakePixels(1500, 900, 8);  // decoded into separately mapped memory
  const std::vector<QStringList> kinds = {
      {"-quality", "90"},                    // 4:2:0, sequential
      {"-quality", "75", "-sample", "1x1"},  // 4:4:4
      {"-quality", "85", "-grayscale"},      // one component
      {"-quality", "90", "-progressive"},    // progressive scans
      {"-quality", "90", "-restart", "1"},   // restart markers
  };
  for (size_t k = 0; k <= kinds.size(); ++k) {
    const QStringList args = k < kinds.size() ? kinds[k] : QStringList{"-quality", "90"};
    SCOPED_TRACE(args.join(' ').toStdString() + (k < kinds.size() ? "" : " large"));
    const QByteArray jpeg = Cjpeg(k < kinds.size() ? pixels : large, dir.path(), args);
    ASSERT_FALSE(jpeg.isEmpty());
    const QImage reference = Djpeg(dir.path() + "/out.jpg", dir.path());
    ASSERT_FALSE(reference.isNull());
    TBitmap decoded;
    QString error;
    ASSERT_TRUE(DecodeJpeg(jpeg, &decoded, {}, &error)) << error.toStdString();
    EXPECT_EQ(decoded.Image().format(), QImage::Format_RGB32);
    EXPECT_TRUE(SamePixels(decoded.Image(), reference));
    // Every pixel is a proper 0xffRRGGBB word.
    bool opaque = true;
    for (int y = 0; y < decoded.Height(); ++y)
      for (int x = 0; x < decoded.Width(); ++x) opaque = opaque && (decoded.ScanLine(y)[x] >> 24) == 0xff;
    EXPECT_TRUE(opaque);
  }
}

namespace {

// A CMYK JPEG as print tools write them (Adobe marker, inks stored inverted),
// holding the colours of rgb with no black ink.
QByteArray AdobeCmykJpeg(const QImage& rgb) {
  std::vector<JSAMPLE> row(size_t(rgb.width()) * 4);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(rgb.width());
  c.image_height = JDIMENSION(rgb.height());
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      // Inverted inks: 255 - (255 - R) = R, and no black (255).
      row[size_t(x) * 4 + 0] = JSAMPLE(qRed(p));
      row[size_t(x) * 4 + 1] = JSAMPLE(qGreen(p));
      row[size_t(x) * 4 + 2] = JSAMPLE(qBlue(p));
      row[size_t(x) * 4 + 3] = 255;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  free(out);
  return bytes;
}

}  // namespace

TEST(Jpeg, DecodesAdobeCmykFilesToTheirColours) {
  // Smooth colours, so that compression changes them only a little.
  QImage rgb(48, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) rgb.setPixel(x, y, qRgb(x * 5, y * 7, 200 - x * 2));
  TBitmap decoded;
  QString error;
  ASSERT_TRUE(DecodeJpeg(AdobeCmykJpeg(rgb), &decoded, {}, &error)) << error.toStdString();
  ASSERT_EQ(decoded.Width(), 48);
  ASSERT_EQ(decoded.Height(), 32);
  int worst = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      const QRgb a = decoded.Pixel(x, y), b = rgb.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  EXPECT_LE(worst, 6);
}

TEST(Jpeg, DamagedStreamsAreRefusedWithAnErrorAndNoPicture) {
  const QByteArray good = EncodeJpeg(MakePixels(320, 240, 3));
  ASSERT_FALSE(good.isEmpty());
  const int scan = ScanDataOffset(good);
  ASSERT_GT(scan, 0);
  QByteArray markerInData = good;
  markerInData[good.size() / 2] = char(0xff);
  markerInData[good.size() / 2 + 1] = char(0xd9);  // end of image in the middle of the data
  QByteArray badSof = good;
  badSof = WithFrameSize(good, 0, 240);
  QByteArray noSof = good;
  noSof[3] = char(0xfe);  // the first segment is turned into a comment, the rest stays
  struct Case {
    const char* name;
    QByteArray data;
  };
  const std::vector<Case> cases = {
      {"empty", QByteArray()},
      {"text", QByteArray("this is not a picture\n")},
      {"only SOI", good.left(2)},
      {"header only", good.left(scan)},
      {"truncated in the data", good.left(scan + (good.size() - scan) / 2)},
      {"truncated before EOI", good.left(good.size() - 40)},
      {"marker inside the data", markerInData},
      {"zero width", badSof},
      {"garbage after SOI", QByteArray("\xff\xd8\xff") + QByteArray(500, '\x5a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap(3, 2);
    bitmap.SetPixel(0, 0, 0x123456);
    QString error;
    EXPECT_FALSE(DecodeJpeg(c.data, &bitmap, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bitmap.Width(), 3);  // untouched
    EXPECT_EQ(bitmap.Pixel(0, 0) & 0xffffff, 0x123456u);
  }
}

TEST(Jpeg, ScansWithoutDataAreRefusedWithEitherEntropyCoding) {
  QTemporaryDir dir;
  const TBitmap pixels = MakePixels(64, 48, 5);
  for (const QStringList& coding :
       {QStringList{}, QStringList{"-arithmetic"}, QStringList{"-arithmetic", "-progressive"}}) {
    SCOPED_TRACE(coding.join(' ').toStdString());
    const QByteArray jpeg = Cjpeg(pixels, dir.path(), coding);
    ASSERT_FALSE(jpeg.isEmpty());
    TBitmap whole;
    ASSERT_TRUE(DecodeJpeg(jpeg, &whole));
    const QByteArray noScanData = jpeg.left(ScanDataOffset(jpeg)) + "\xff\xd9";
    TBitmap bitmap;
    QString error;
    EXPECT_FALSE(DecodeJpeg(noScanData, &bitmap, {}, &error));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(Jpeg, AFewBytesDeclaringAHugePictureAreRefused) {
  QTemporaryDir dir;
  // Arithmetic coding decodes zeros past its data: this would be a 538 MB picture.
  const QByteArray tiny = WithFrameSize(Cjpeg(MakePixels(8, 8), dir.path(), {"-arithmetic"}), 4160, 32816);
  ASSERT_FALSE(tiny.isEmpty());
  ASSERT_LT(tiny.size(), 1000);
  TBitmap bitmap;
  QString error;
  EXPECT_FALSE(DecodeJpeg(tiny, &bitmap, {}, &error));
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_TRUE(error.contains("4160 x 32816")) << error.toStdString();
}

TEST(Jpeg, HeadersClaimingHugePicturesAreRefusedBeforeAllocating) {
  const QByteArray good = EncodeJpeg(MakePixels(64, 64));
  for (const Size s : {Size{65535, 65535}, Size{20000, 20000}, Size{65535, 4097}}) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    const QByteArray huge = WithFrameSize(good, s.width, s.height);
    ASSERT_FALSE(huge.isEmpty());
    TBitmap bitmap;
    QString error;
    EXPECT_FALSE(DecodeJpeg(huge, &bitmap, {}, &error));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(Jpeg, PicturesAboveTheLimitAreRefusedWithTheirSize) {
  // 16385 x 16385 is just above 2^28 pixels; the library itself would accept it.
  const QByteArray huge = WithFrameSize(EncodeJpeg(MakePixels(64, 64)), 16385, 16385);
  TBitmap bitmap;
  QString error;
  EXPECT_FALSE(DecodeJpeg(huge, &bitmap, {}, &error));
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_TRUE(error.contains("16385 x 16385")) << error.toStdString();
}

TEST(Jpeg, ProgressStartsRisesAndEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TBitmap pixels = MakePixels(800, 1200, 5);
  for (const QStringList& args :
       {QStringList{"-quality", "90"}, QStringList{"-quality", "90", "-progressive"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const QByteArray jpeg = Cjpeg(pixels, dir.path(), args);
    ASSERT_FALSE(jpeg.isEmpty());
    std::vector<std::pair<TProgressStage, int>> seen;
    TBitmap decoded;
    ASSERT_TRUE(DecodeJpeg(jpeg, &decoded, [&](TProgressStage s, int p) { seen.emplace_back(s, p); }));
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front().first, TProgressStage::psStarting);
    EXPECT_EQ(seen.back().first, TProgressStage::psEnding);
    int last = -1, running = 0;
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, TProgressStage::psRunning);
      EXPECT_GT(seen[i].second, last);
      EXPECT_LE(seen[i].second, 100);
      last = seen[i].second;
      ++running;
    }
    EXPECT_GE(running, 10);
    EXPECT_GE(last, 90);
  }
}

TEST(Jpeg, ProgressEndsAlsoWhenDecodingFails) {
  const QByteArray good = EncodeJpeg(MakePixels(400, 400));
  std::vector<TProgressStage> stages;
  TBitmap bitmap;
  EXPECT_FALSE(
      DecodeJpeg(good.left(good.size() / 2), &bitmap, [&](TProgressStage s, int) { stages.push_back(s); }));
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages.front(), TProgressStage::psStarting);
  EXPECT_EQ(stages.back(), TProgressStage::psEnding);
}

TEST(Jpeg, RecognisesJpegByContent) {
  EXPECT_TRUE(IsJpegData(EncodeJpeg(MakePixels(8, 8))));
  EXPECT_FALSE(IsJpegData(QByteArray("\xff\xd8", 2)));
  EXPECT_FALSE(IsJpegData(QByteArray("BM\x00\x00", 4)));
  EXPECT_FALSE(IsJpegData(QByteArray()));
}

TEST(Jpeg, LongProgressionsAreRefusedBeforeTheirWork) {
  struct Case {
    const char* name;
    int side, scans;
    bool arithmetic;
    QString inError;  // empty: decodes
  };
  const Case cases[] = {
      {"100 scans", 64, kMaxJpegScans, false, {}},
      {"101 scans", 64, kMaxJpegScans + 1, false, "mais de 100 passagens"},
      {"180 arithmetic-coded scans", 64, 180, true, "mais de 100 passagens"},
      // 2048 x 2048 with 2x2 chroma: 98304 blocks, of which 65536 luminance.
      {"30 luminance scans at 2048 x 2048", 2048, 30, false, {}},
      {"60 luminance scans at 2048 x 2048", 2048, 60, false, "demasiado trabalho"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray jpeg =
        ScriptedJpeg(MakePixels(c.side, c.side, 3), SingleCoefficientScans(c.scans), c.arithmetic);
    ASSERT_FALSE(jpeg.isEmpty());
    TBitmap bitmap;
    QString error;
    EXPECT_EQ(DecodeJpeg(jpeg, &bitmap, {}, &error), c.inError.isEmpty()) << error.toStdString();
    EXPECT_TRUE(error.contains(c.inError)) << error.toStdString();
    EXPECT_EQ(bitmap.Width(), c.inError.isEmpty() ? c.side : 0);
  }
}

TEST(Jpeg, TheWorkBudgetGrowsWithThePicture) {
  EXPECT_EQ(JpegBlockVisitBudget(0), kJpegFreeBlockVisits);
  // A picture at the pixel limit, 4:4:4: three components of 2^22 blocks.
  const int64_t blocks = 3 * (kMaxPicturePixels / 64);
  EXPECT_EQ(JpegBlockVisitBudget(blocks), kJpegFreeBlockVisits + kJpegVisitsPerBlock * blocks);
}

TEST(Jpeg, ACancelledDecodeEndsWithAnErrorAndLeavesTheBitmap) {
  const QByteArray jpeg = ScriptedJpeg(MakePixels(256, 256, 4), SingleCoefficientScans(20));
  ASSERT_FALSE(jpeg.isEmpty());
  std::atomic<bool> cancel{false};
  TBitmap bitmap(3, 3);
  QString error;
  int reports = 0;
  EXPECT_FALSE(DecodeJpeg(
      jpeg, &bitmap,
      [&](TProgressStage stage, int) {
        if (stage == TProgressStage::psRunning && ++reports == 1) cancel = true;
      },
      &error, &cancel));
  EXPECT_EQ(reports, 1);  // nothing after the cancel
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_TRUE(error.contains("cancelada")) << error.toStdString();
}
