#pragma once
// Pixels and files shared by the picture, JPEG and save tests.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Bitmap.h"

#include <jpeglib.h>

namespace fixtures {

// A picture with the structure of a real one: smooth gradients, sharp edges
// (window-like blocks and thin lines) and noise, reproducible from seed.
inline TBitmap MakePixels(int width, int height, uint32_t seed = 1) {
  TBitmap bitmap(width, height);
  uint32_t state = seed * 2654435761u + 12345u;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const uint32_t noise = (state >> 24) & 0x1f;
      uint32_t r = (x * 255 / (width > 1 ? width - 1 : 1) + noise) & 0xff;
      uint32_t g = (y * 255 / (height > 1 ? height - 1 : 1)) & 0xff;
      uint32_t b = ((x ^ y) * 3 + seed * 40) & 0xff;
      if (((x / 37) + (y / 23)) % 5 == 0) r = g = b = 240;  // flat light blocks
      if (x % 61 == 0 || y % 47 == 0) r = g = b = 10;       // thin dark lines
      row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  return bitmap;
}

inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Binary PPM (P6) of a bitmap's pixels, as cjpeg reads them.
inline QByteArray ToPpm(const TBitmap& bitmap) {
  QByteArray out = QByteArray("P6\n") + QByteArray::number(bitmap.Width()) + ' ' +
                   QByteArray::number(bitmap.Height()) + "\n255\n";
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const QRgb p = bitmap.Pixel(x, y);
      out.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
    }
  return out;
}

// Parses a binary PPM (P6, maxval 255) as written by djpeg; null image on error.
inline QImage FromPpm(const QByteArray& ppm) {
  QImage image;
  if (!image.loadFromData(ppm, "PPM")) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

// Runs a program, returns its exit code (-1 when it could not run).
inline int Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

// Compresses bitmap with the command-line cjpeg (extra args before the input).
inline QByteArray Cjpeg(const TBitmap& bitmap, const QString& dir, const QStringList& extra = {}) {
  const QString ppm = dir + "/in.ppm", jpg = dir + "/out.jpg";
  if (!WriteFile(ppm, ToPpm(bitmap))) return {};
  QStringList args = extra;
  args << "-outfile" << jpg << ppm;
  if (Run("cjpeg", args) != 0) return {};
  return ReadFile(jpg);
}

// Decompresses a JPEG file with the command-line djpeg.
inline QImage Djpeg(const QString& jpegPath, const QString& dir) {
  const QString ppm = dir + "/djpeg.ppm";
  if (Run("djpeg", {"-ppm", "-outfile", ppm, jpegPath}) != 0) return {};
  return FromPpm(ReadFile(ppm));
}

// Rewrites the frame size in the first SOFn marker of a JPEG stream.
inline QByteArray WithFrameSize(QByteArray jpeg, int width, int height) {
  for (int i = 2; i + 9 < jpeg.size();) {
    if (uint8_t(jpeg[i]) != 0xff) return {};
    const uint8_t marker = uint8_t(jpeg[i + 1]);
    const int length = (uint8_t(jpeg[i + 2]) << 8) | uint8_t(jpeg[i + 3]);
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      jpeg[i + 5] = char(height >> 8);
      jpeg[i + 6] = char(height & 0xff);
      jpeg[i + 7] = char(width >> 8);
      jpeg[i + 8] = char(width & 0xff);
      return jpeg;
    }
    i += 2 + length;
  }
  return {};
}

// Offset of the first byte of entropy-coded data (after the SOS header).
inline int ScanDataOffset(const QByteArray& jpeg) {
  for (int i = 2; i + 3 < jpeg.size();) {
    const uint8_t marker = uint8_t(jpeg[i + 1]);
    const int length = (uint8_t(jpeg[i + 2]) << 8) | uint8_t(jpeg[i + 3]);
    if (marker == 0xda) return i + 2 + length;
    i += 2 + length;
  }
  return -1;
}

// A BMP header (with hardly any pixel data) claiming width x height, 24-bit
// uncompressed or 8-bit run-length encoded.
inline QByteArray BmpHeader(int width, int height, bool rle = false) {
  const int palette = rle ? 256 * 4 : 0;
  QByteArray h(54 + palette, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
  h[0] = 'B';
  h[1] = 'M';
  put32(2, quint32(h.size() + 16));
  put32(10, quint32(h.size()));
  put32(14, 40);
  put32(18, quint32(width));
  put32(22, quint32(height));
  put16(26, 1);
  put16(28, rle ? 8 : 24);
  put32(30, rle ? 1 : 0);
  return h + QByteArray(16, '\x40');
}

// A run-length coded BMP (RLE8 with 8 bits, RLE4 with 4) of width x height
// with the given palette and code bytes.
inline QByteArray RleBmp(int width, int height, int bits, const QVector<QRgb>& palette,
                         const QByteArray& codes) {
  const int offset = 54 + int(palette.size()) * 4;
  QByteArray h(offset, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
  h[0] = 'B';
  h[1] = 'M';
  put32(2, quint32(offset + codes.size()));
  put32(10, quint32(offset));
  put32(14, 40);
  put32(18, quint32(width));
  put32(22, quint32(height));
  put16(26, 1);
  put16(28, quint16(bits));
  put32(30, bits == 8 ? 1 : 2);
  put32(34, quint32(codes.size()));
  put32(46, quint32(palette.size()));
  for (int i = 0; i < palette.size(); ++i) put32(54 + 4 * i, palette[i] & 0xffffffu);
  return h + codes;
}

inline QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
  const QByteArray body = type + data;
  quint32 crc = 0xffffffffu;
  for (char c : body) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  char length[4], tail[4];
  qToBigEndian(quint32(data.size()), length);
  qToBigEndian(~crc, tail);
  return QByteArray(length, 4) + body + QByteArray(tail, 4);
}

// A PNG file whose header claims width x height, with no pixel data.
inline QByteArray PngHeader(int width, int height) {
  char dims[13] = {};
  qToBigEndian(quint32(width), dims);
  qToBigEndian(quint32(height), dims + 4);
  dims[8] = 8;  // bit depth
  dims[9] = 2;  // RGB
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", QByteArray(dims, 13)) +
         PngChunk("IDAT", QByteArray()) + PngChunk("IEND", QByteArray());
}

// An icon file (ICO) holding one picture (a PNG or a BMP without its file
// header) whose directory entry claims dirWidth x dirHeight (0 means 256).
inline QByteArray IconFile(const QByteArray& picture, int dirWidth = 0, int dirHeight = 0) {
  QByteArray h(6 + 16, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
  put16(2, 1);  // icon
  put16(4, 1);  // one picture
  h[6] = char(dirWidth);
  h[7] = char(dirHeight);
  put16(10, 1);   // planes
  put16(12, 32);  // bits per pixel
  put32(14, quint32(picture.size()));
  put32(18, quint32(h.size()));
  return h + picture;
}

// A JPEG of bitmap (colour, 2x2 chroma subsampling, quality 75) written by
// libjpeg with the given scan script, Huffman- or arithmetic-coded. Empty
// when libjpeg refuses the script. (jpegtran reads at most 100 scans from a
// script file; the library itself takes any number.)
inline QByteArray ScriptedJpeg(const TBitmap& bitmap, const std::vector<jpeg_scan_info>& scans,
                               bool arithmetic = false) {
  struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  } err;
  jpeg_compress_struct c;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> row(size_t(bitmap.Width()) * 3);
  jpeg_create_compress(&c);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(bitmap.Width());
  c.image_height = JDIMENSION(bitmap.Height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  c.arith_code = arithmetic ? TRUE : FALSE;
  c.scan_info = scans.data();
  c.num_scans = int(scans.size());
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint32_t* in = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[size_t(x) * 3] = uint8_t(in[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(in[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(in[x]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

// A progressive scan script of `count` scans (at most 190): the DC
// coefficients of all components, then single AC coefficients of the
// luminance one by one (63 of them), then of the two chroma components.
inline std::vector<jpeg_scan_info> SingleCoefficientScans(int count) {
  std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
  for (int i = 1; i < count && i <= 3 * 63; ++i)
    scans.push_back({1, {(i - 1) / 63, 0, 0, 0}, (i - 1) % 63 + 1, (i - 1) % 63 + 1, 0, 0});
  return scans;
}

// The longest progression of a colour picture: every coefficient of every
// component alone, each in eleven successive-approximation steps: 2090 scans.
inline std::vector<jpeg_scan_info> LongestProgression() {
  constexpr int kTopBit = 10;
  std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2, 0}, 0, 0, 0, kTopBit}};
  for (int bit = kTopBit; bit > 0; --bit) scans.push_back({3, {0, 1, 2, 0}, 0, 0, bit, bit - 1});
  for (int component = 0; component < 3; ++component)
    for (int k = 1; k < 64; ++k) {
      scans.push_back({1, {component, 0, 0, 0}, k, k, 0, kTopBit});
      for (int bit = kTopBit; bit > 0; --bit) scans.push_back({1, {component, 0, 0, 0}, k, k, bit, bit - 1});
    }
  return scans;
}

}  // namespace fixtures
