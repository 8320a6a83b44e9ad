#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <vector>

#include "PictureFixtures.h"
#include "platform/Jpeg.h"
#include "platform/Picture.h"

using namespace fixtures;

namespace {

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  QString Write(const QString& name, const QByteArray& bytes) const {
    EXPECT_TRUE(WriteFile(Path(name), bytes));
    return Path(name);
  }
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(PictureTest, JpegFileKeepsItsBytesAndSavesThemUnchanged) {
  const TBitmap pixels = MakePixels(300, 200, 9);
  const QByteArray jpeg = Cjpeg(pixels, dir_.path(), {"-quality", "75", "-progressive"});
  ASSERT_FALSE(jpeg.isEmpty());
  const QString path = Write("foto.jpg", jpeg);
  TPicture picture;
  QString error;
  ASSERT_TRUE(picture.LoadFromFile(path, {}, &error)) << error.toStdString();
  EXPECT_EQ(picture.GetKind(), TPicture::Kind::Jpeg);
  EXPECT_FALSE(picture.Empty());
  EXPECT_EQ(picture.Width(), 300);
  EXPECT_EQ(picture.Height(), 200);
  EXPECT_TRUE(picture.JpegBytes() == jpeg);
  EXPECT_TRUE(picture.JpegData() == jpeg);  // re-saved byte for byte
  TBitmap decoded;
  ASSERT_TRUE(DecodeJpeg(jpeg, &decoded));
  EXPECT_TRUE(picture.Bitmap().Image() == decoded.Image());
}

TEST_F(PictureTest, JpegIsRecognisedByContentWhateverTheName) {
  const QByteArray jpeg = EncodeJpeg(MakePixels(40, 30));
  for (const char* name : {"a.bmp", "b.png", "noextension", "c.JPEG"}) {
    SCOPED_TRACE(name);
    TPicture picture;
    ASSERT_TRUE(picture.LoadFromFile(Write(name, jpeg)));
    EXPECT_EQ(picture.GetKind(), TPicture::Kind::Jpeg);
    EXPECT_EQ(picture.Width(), 40);
  }
}

TEST_F(PictureTest, BitmapFilesLoadTheirExactPixelsAndSaveAsJpeg) {
  const TBitmap pixels = MakePixels(123, 45, 4);
  for (const char* name : {"shot.bmp", "shot.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(pixels.Image().save(Path(name)));
    TPicture picture;
    QString error;
    ASSERT_TRUE(picture.LoadFromFile(Path(name), {}, &error)) << error.toStdString();
    EXPECT_EQ(picture.GetKind(), TPicture::Kind::Bitmap);
    EXPECT_TRUE(picture.JpegBytes().isEmpty());
    EXPECT_EQ(picture.Bitmap().Image().format(), QImage::Format_RGB32);
    EXPECT_TRUE(picture.Bitmap().Image() == pixels.Image());
    const QByteArray saved = picture.JpegData();
    EXPECT_TRUE(saved == EncodeJpeg(pixels));
    EXPECT_TRUE(saved == Cjpeg(pixels, dir_.path(), {"-quality", "90"}));
  }
}

TEST_F(PictureTest, UnreadableFilesGiveAnErrorAndLeaveThePictureAsItWas) {
  const QByteArray jpeg = EncodeJpeg(MakePixels(200, 150, 2));
  ASSERT_TRUE(MakePixels(50, 40).Image().save(Path("good.bmp")));
  const QByteArray bmp = ReadFile(Path("good.bmp"));
  QByteArray bmpBadHeader = bmp;
  bmpBadHeader[14] = char(0x7f);  // impossible info-header size
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  struct Case {
    const char* name;
    QString path;
    QString inError = {};
  };
  const std::vector<Case> cases = {
      {"text named .jpg", Write("notes.jpg", "just some text, not a picture\n")},
      {"empty .jpg", Write("empty.jpg", QByteArray())},
      {"truncated jpeg", Write("cut.jpg", jpeg.left(jpeg.size() / 2))},
      {"jpeg without its end", Write("cut2.jpg", jpeg.left(jpeg.size() - 30))},
      {"jpeg claiming 65535x65535", Write("huge.jpg", WithFrameSize(jpeg, 65535, 65535))},
      {"truncated bmp", Write("cut.bmp", bmp.left(200))},
      {"bmp with a damaged header", Write("bad.bmp", bmpBadHeader)},
      {"bmp missing its last rows", Write("short.bmp", bmp.left(bmp.size() - 50))},
      {"bmp claiming 30000x30000", Write("huge.bmp", BmpHeader(30000, 30000))},
      {"rle bmp claiming 20000x20000", Write("huge-rle.bmp", BmpHeader(20000, 20000, true))},
      {"png claiming 20000x20000", Write("huge.png", PngHeader(20000, 20000)), "20000 x 20000"},
      {"text named .bmp", Write("notes.bmp", "BM but not really\n")},
      {"bmp claiming 2147483647 x 2147483647", Write("max.bmp", BmpHeader(INT32_MAX, INT32_MAX))},
      {"rle bmp claiming 8000 x 8000 in a few bytes", Write("big-rle.bmp", BmpHeader(8000, 8000, true)),
       "8000 x 8000"},
      {"svg picture", Write("vector.bmp", "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"),
       "formato"},
      {"xpm picture",
       Write("pixmap.bmp", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n"),
       "formato"},
      {"missing file", Path("nothere.jpg")},
      {"a folder", Path("folder.jpg")},
  };
  const TBitmap before = MakePixels(7, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    picture.AssignBitmap(before);
    QString error;
    EXPECT_FALSE(picture.LoadFromFile(c.path, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(c.inError)) << error.toStdString();
    EXPECT_EQ(picture.GetKind(), TPicture::Kind::Bitmap);
    EXPECT_TRUE(picture.Bitmap().Image() == before.Image());

    TPicture fresh;
    EXPECT_FALSE(fresh.LoadFromFile(c.path));
    EXPECT_TRUE(fresh.Empty());
    EXPECT_EQ(fresh.GetKind(), TPicture::Kind::None);
  }
}

TEST_F(PictureTest, LoadingAJpegReportsProgress) {
  const QString path = Write("big.jpg", EncodeJpeg(MakePixels(600, 900)));
  std::vector<TProgressStage> stages;
  int last = -1;
  bool rising = true;
  TPicture picture;
  ASSERT_TRUE(picture.LoadFromFile(path, [&](TProgressStage s, int p) {
    stages.push_back(s);
    if (s == TProgressStage::psRunning) {
      rising = rising && p > last;
      last = p;
    }
  }));
  ASSERT_GE(stages.size(), 3u);
  EXPECT_EQ(stages.front(), TProgressStage::psStarting);
  EXPECT_EQ(stages.back(), TProgressStage::psEnding);
  EXPECT_TRUE(rising);
  EXPECT_GE(last, 90);
}

TEST(Picture, KindsAndEmptiness) {
  TPicture picture;
  EXPECT_EQ(picture.GetKind(), TPicture::Kind::None);
  EXPECT_TRUE(picture.Empty());
  EXPECT_TRUE(picture.JpegData().isEmpty());

  picture.AssignBitmap(TBitmap(0, 0));
  EXPECT_EQ(picture.GetKind(), TPicture::Kind::Bitmap);
  EXPECT_TRUE(picture.Empty());
  QString error;
  EXPECT_TRUE(picture.JpegData(&error).isEmpty());  // an empty picture is never written
  EXPECT_FALSE(error.isEmpty());

  const TBitmap pixels = MakePixels(30, 20);
  picture.AssignBitmap(pixels);
  EXPECT_FALSE(picture.Empty());
  EXPECT_EQ(picture.Width(), 30);
  EXPECT_EQ(picture.Height(), 20);
  EXPECT_TRUE(picture.JpegData() == EncodeJpeg(pixels));

  picture.Clear();
  EXPECT_EQ(picture.GetKind(), TPicture::Kind::None);
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.Width(), 0);
}

TEST_F(PictureTest, AssigningPixelsToAJpegPictureDropsItsFileBytes) {
  TPicture picture;
  ASSERT_TRUE(picture.LoadFromFile(Write("x.jpg", EncodeJpeg(MakePixels(20, 20)))));
  const TBitmap other = MakePixels(8, 6, 3);
  picture.AssignBitmap(other);
  EXPECT_EQ(picture.GetKind(), TPicture::Kind::Bitmap);
  EXPECT_TRUE(picture.JpegBytes().isEmpty());
  EXPECT_TRUE(picture.JpegData() == EncodeJpeg(other));
}

TEST_F(PictureTest, AJpegPictureHoldsItsPixelsOnce) {
  // The file's bytes and one decoded image; copies of the picture share both.
  TPicture picture;
  ASSERT_TRUE(picture.LoadFromFile(Write("y.jpg", EncodeJpeg(MakePixels(64, 64)))));
  const TPicture copy = picture;
  EXPECT_EQ(copy.Bitmap().Image().constBits(), picture.Bitmap().Image().constBits());
  EXPECT_EQ(copy.JpegBytes().constData(), picture.JpegBytes().constData());
  EXPECT_EQ(picture.JpegData().constData(), picture.JpegBytes().constData());
}

TEST_F(PictureTest, RunLengthBitmapsDecodeToTheirPixels) {
  const QVector<QRgb> palette = {qRgb(10, 200, 30), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(1, 2, 3)};
  struct Case {
    const char* name;
    QByteArray file;
  };
  // Every pixel set by the codes, so that Qt's reader is a fair reference.
  const std::vector<Case> cases = {
      {"rle8 runs and an odd absolute stretch",
       RleBmp(5, 2, 8, palette, QByteArray::fromHex("0201 0003 020301 00 0000 0502 0001"))},
      {"rle4 runs and absolute nibbles",
       RleBmp(6, 2, 4, palette, QByteArray::fromHex("0612 0000 0005 12300000 0130 0001"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage reference;
    ASSERT_TRUE(reference.loadFromData(c.file, "BMP"));
    TPicture picture;
    QString error;
    ASSERT_TRUE(picture.LoadFromFile(Write("rle.bmp", c.file), {}, &error)) << error.toStdString();
    EXPECT_EQ(picture.Bitmap().Image().convertToFormat(QImage::Format_RGB32),
              reference.convertToFormat(QImage::Format_RGB32));
  }
}

TEST_F(PictureTest, PixelsARunLengthBitmapLeavesUnsetGetTheFirstPaletteColour) {
  const QVector<QRgb> palette = {qRgb(10, 200, 30), qRgb(255, 0, 0)};
  struct Case {
    const char* name;
    QByteArray codes;
    int redPixels;  // set in the bottom row from the left
  };
  const std::vector<Case> cases = {
      {"only an end-of-bitmap code", QByteArray::fromHex("0001"), 0},
      {"data ending early", QByteArray::fromHex("0301"), 3},
      {"an absolute stretch cut short", QByteArray::fromHex("0201 0009 0101"), 2},
      {"a move past the last row", QByteArray::fromHex("0101 0002 00ff 0101"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write("short-rle.bmp", RleBmp(40, 30, 8, palette, c.codes));
    for (int load = 0; load < 2; ++load) {
      TPicture picture;
      QString error;
      ASSERT_TRUE(picture.LoadFromFile(path, {}, &error)) << error.toStdString();
      const QImage& image = picture.Bitmap().Image();
      ASSERT_EQ(image.size(), QSize(40, 30));
      int wrong = 0;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const QRgb expected = (y == 29 && x < c.redPixels) ? palette[1] : palette[0];
          wrong += (image.pixel(x, y) & 0xffffff) != (expected & 0xffffff);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(PictureTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  const QString fifo = Path("pipe.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {fifo, QString("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    TPicture picture;
    QString error;
    EXPECT_FALSE(picture.LoadFromFile(path, {}, &error));
    EXPECT_TRUE(error.contains("não é um ficheiro normal")) << error.toStdString();
    EXPECT_TRUE(picture.Empty());
  }
}

TEST_F(PictureTest, PicturesInMemoryHaveTheSameKindsAndLimitsAsFiles) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(MakePixels(30, 20).Image().save(&buffer, "PNG"));
  }
  const QByteArray jpeg = EncodeJpeg(MakePixels(30, 20));
  struct Case {
    const char* name;
    QByteArray bytes;
    TPicture::Kind kind;  // None: refused
    QString inError = {};
  };
  const std::vector<Case> cases = {
      {"png", png, TPicture::Kind::Bitmap},
      {"jpeg", jpeg, TPicture::Kind::Jpeg},
      {"png claiming 20000x20000", PngHeader(20000, 20000), TPicture::Kind::None, "20000 x 20000"},
      {"truncated rle bmp", RleBmp(4, 4, 8, {qRgb(1, 2, 3)}, QByteArray::fromHex("0001")),
       TPicture::Kind::Bitmap},
      {"text", "nothing to see", TPicture::Kind::None, "formato"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    QString error;
    EXPECT_EQ(picture.LoadFromData(c.bytes, &error), c.kind != TPicture::Kind::None);
    EXPECT_EQ(picture.GetKind(), c.kind);
    EXPECT_TRUE(error.contains(c.inError)) << error.toStdString();
  }
}

TEST_F(PictureTest, IconsAreCheckedByThePicturesTheyHoldBeforeDecoding) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(MakePixels(16, 16).Image().save(&buffer, "PNG"));
  }
  // The info header of a BMP inside an icon: twice the height (colours and mask).
  QByteArray bmpInfo(40, '\0');
  qToLittleEndian(quint32(40), bmpInfo.data());
  qToLittleEndian(quint32(30000), bmpInfo.data() + 4);
  qToLittleEndian(quint32(60000), bmpInfo.data() + 8);
  struct Case {
    const char* name;
    QByteArray bytes;
    QString inError;  // empty: loads
  };
  const Case cases[] = {
      {"png icon", IconFile(png, 16, 16), {}},
      {"png of 23000 x 23000 in an entry of 256 x 256", IconFile(PngHeader(23000, 23000)), "23000 x 23000"},
      {"png of 12000 x 12000 in a few bytes", IconFile(PngHeader(12000, 12000)), "declara 12000 x 12000"},
      {"bmp of 30000 x 30000", IconFile(bmpInfo + QByteArray(64, '\0')), "30000 x 30000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    QString error;
    EXPECT_EQ(picture.LoadFromFile(Write("icon.ico", c.bytes), {}, &error), c.inError.isEmpty())
        << error.toStdString();
    EXPECT_TRUE(error.contains(c.inError)) << error.toStdString();
    EXPECT_EQ(picture.Width(), c.inError.isEmpty() ? 16 : 0);
    // The clipboard's intake reads icons the same way.
    EXPECT_EQ(TPicture().LoadFromData(c.bytes), c.inError.isEmpty());
  }
}
