// Peak memory of opening the largest picture of each accepted kind: JPEG,
// BMP (uncompressed and run-length), PNG with 16 bits per channel (the
// largest decode Qt's reader makes) and ICO. Each file is opened by a child
// process whose peak resident memory (ru_maxrss) is reported beside the
// picture's own 4-byte pixels.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>

#include "RepeatedRowPng.h"
#include "platform/Jpeg.h"
#include "platform/Picture.h"

namespace {

constexpr int kSide = 16384;  // kSide^2 == kMaxPicturePixels

// Writes four bytes at offset at, low byte first as BMP and ICO fields need; b must already reach
// at + 4, since nothing here grows it.
void Put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Builds the 14-byte file header, the 40-byte info header and a grey palette; the pixel data is
// the caller's to append. With 256 palette entries the data starts at 54 + 4 * 256 = 1078.
// WriteIco reuses it for the info header alone.
QByteArray BmpHeader(int width, int height, int bits, int compression, qint64 dataBytes, int paletteEntries) {
  const int offset = 54 + 4 * paletteEntries;
  QByteArray h(offset, '\0');
  h[0] = 'B';
  h[1] = 'M';
  // The size field has 32 bits, so a larger total is capped instead of wrapping.
  Put32(h, 2, quint32(std::min<qint64>(offset + dataBytes, 0xffffffffLL)));
  Put32(h, 10, quint32(offset));
  Put32(h, 14, 40);
  Put32(h, 18, quint32(width));
  Put32(h, 22, quint32(height));
  qToLittleEndian(quint16(1), h.data() + 26);
  qToLittleEndian(quint16(bits), h.data() + 28);
  Put32(h, 30, quint32(compression));
  Put32(h, 46, quint32(paletteEntries));
  for (int i = 0; i < paletteEntries; ++i) Put32(h, 54 + 4 * i, quint32(i * 0x010101));
  return h;
}

bool WriteBmp24(const QString& path) {
  QFile f(path);
  // 16384 * 3 = 49152 bytes, already a multiple of 4, so the rows need none of the padding BMP
  // otherwise asks for. Another kSide could need it.
  const qint64 row = qint64(kSide) * 3;
  if (!f.open(QIODevice::WriteOnly) || f.write(BmpHeader(kSide, kSide, 24, 0, row * kSide, 0)) < 0)
    return false;
  QByteArray line(int(row), '\0');
  for (int i = 0; i < line.size(); ++i) line[i] = char(i * 7);
  for (int y = 0; y < kSide; ++y)
    if (f.write(line) != line.size()) return false;
  return true;
}

bool WriteBmpRle8(const QString& path) {
  // The codes are built before the header, which must state their length.
  QByteArray codes;
  for (int y = 0; y < kSide; ++y) {
    // A run is a count byte and a palette index, so it covers at most 255 pixels: 64 full runs
    // make 16320, and the last one covers the remaining 64.
    for (int x = 0; x < kSide; x += 255)
      codes.append(char(std::min(255, kSide - x))).append(char(y % 200 + 1));
    // Zero count bytes are escapes: 0 0 ends a row, and 0 1 after the loop ends the bitmap.
    codes.append('\0').append('\0');
  }
  codes.append('\0').append('\1');
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(BmpHeader(kSide, kSide, 8, 1, codes.size(), 256) + codes) > 0;
}

// 16 bits per channel, RGBA: the largest decode Qt's reader makes.
bool WritePng16(const QString& path) {
  // Four channels of two bytes make 8 per pixel. The extra first byte is the row's PNG filter
  // type, left at 0 (none), which is why the fill starts at 1.
  QByteArray row(1 + kSide * 8, '\0');
  for (int i = 1; i < row.size(); ++i) row[i] = char(i * 13);
  return WriteRepeatedRowPng(path, kSide, 16, 6, 1, row);
}

bool WriteJpeg(const QString& path) {
  TBitmap pixels(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    uint32_t* line = pixels.ScanLine(y);
    for (int x = 0; x < kSide; ++x)
      line[x] = 0xff000000u | uint32_t((x * 3) & 0xff) << 16 | uint32_t(y & 0xff) << 8;
  }
  const QByteArray jpeg = EncodeJpeg(pixels);
  QFile f(path);
  return !jpeg.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
}

bool WriteIco(const QString& path) {
  // 256 x 256, 32 bits: the largest an icon entry describes.
  const int side = 256, pixels = side * side * 4, mask = side * side / 8;
  // A 6-byte directory and one 16-byte entry, hence the image offset of 22 below. The entry's
  // width and height bytes stay 0, which stands for 256.
  QByteArray ico(6 + 16, '\0');
  qToLittleEndian(quint16(1), ico.data() + 2);
  qToLittleEndian(quint16(1), ico.data() + 4);
  qToLittleEndian(quint16(1), ico.data() + 6 + 4);
  qToLittleEndian(quint16(32), ico.data() + 6 + 6);
  Put32(ico, 6 + 8, quint32(40 + pixels + mask));
  Put32(ico, 6 + 12, 22);
  // An icon image has no BMP file header, so the first 14 bytes are cut off. Its height is doubled
  // to 512 because it counts the colour rows and the mask rows together.
  QByteArray dib = BmpHeader(side, side * 2, 32, 0, 0, 0).mid(14);
  dib += QByteArray(pixels, '\x80') + QByteArray(mask, '\0');
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(ico + dib) > 0;
}

// Opens path in a child process; its peak resident memory in MiB, or -1.
double PeakMiBOfOpening(const QString& path, QString* size) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    TPicture picture;
    QString error;
    const bool ok = picture.LoadFromFile(path, {}, &error);
    const QByteArray text =
        ok ? QByteArray::number(picture.Width()) + " x " + QByteArray::number(picture.Height())
           : "refused: " + error.toUtf8();
    (void)!::write(pipefd[1], text.constData(), size_t(text.size()));
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipefd[1]);
  char buf[512];
  const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
  ::close(pipefd[0]);
  *size = QString::fromUtf8(buf, n > 0 ? int(n) : 0);
  int status = 0;
  rusage usage = {};
  // wait4 gives the usage of this one child; RUSAGE_CHILDREN would keep the largest of the
  // children so far. Linux counts ru_maxrss in KiB.
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  struct Kind {
    const char* name;
    const char* file;
    bool (*write)(const QString&);
  };
  const Kind kinds[] = {
      {"JPEG 16384 x 16384", "big.jpg", WriteJpeg},
      {"BMP 24-bit 16384 x 16384", "big.bmp", WriteBmp24},
      {"BMP RLE8 16384 x 16384", "big-rle.bmp", WriteBmpRle8},
      {"PNG 16-bit RGBA 16384 x 16384", "big.png", WritePng16},
      {"ICO 256 x 256", "big.ico", WriteIco},
  };
  std::printf("%-32s %14s %12s %12s\n", "picture", "file MiB", "pixels MiB", "peak MiB");
  int failures = 0;
  for (const Kind& k : kinds) {
    const QString path = dir.filePath(k.file);
    if (!k.write(path)) {
      std::printf("%-32s could not be written\n", k.name);
      ++failures;
      continue;
    }
    QString size;
    const double peak = PeakMiBOfOpening(path, &size);
    const double fileMiB = double(QFile(path).size()) / (1024.0 * 1024.0);
    if (peak < 0) {
      std::printf("%-32s %14.1f  %s\n", k.name, fileMiB, qPrintable(size));
      ++failures;
    } else {
      const QStringList wh = size.split(" x ");
      // For 16384 x 16384 this is 1024 MiB.
      const double pixelsMiB = wh.value(0).toDouble() * wh.value(1).toDouble() * 4 / (1024.0 * 1024.0);
      std::printf("%-32s %14.1f %12.1f %12.1f\n", k.name, fileMiB, pixelsMiB, peak);
    }
    // Frees the disk space before the next kind; the 24-bit BMP alone takes 768 MiB.
    QFile::remove(path);
  }
  return failures == 0 ? 0 : 1;
}
