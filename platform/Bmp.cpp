/*
 * Reads the headers of a BMP file and unpacks run-length coded pixels into an RGB32 image.
 * ParseBmpHeader comes first: it checks sizes, depth and compression and fills a TBmpHeader.
 * DecodeBmpRunLength then takes that header with the whole file and relies on those checks for its
 * image size and palette layout. Failures return false through Fail, and the output is written
 * only on success.
 */
#include "platform/Bmp.h"

#include <QVector>
#include <QtEndian>

#include "platform/Error.h"
#include "platform/Jpeg.h"

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kCoreHeaderBytes = 12;  // OS/2 1.x
constexpr int64_t kInfoHeaderBytes = 40;

QVector<QRgb> ReadPalette(const QByteArray& file, const TBmpHeader& h) {
  // A declared count of 0 means the full palette for the depth, e.g. 16 entries for 4 bits.
  int64_t entries = h.paletteEntries > 0 ? h.paletteEntries : (int64_t(1) << h.bits);
  entries = std::min<int64_t>(entries, 256);
  // Limits the count to what the file holds: with the palette at 54, 4-byte entries and a 94-byte
  // file, 10 are read. A file ending before the palette gives a negative number, which the next
  // line turns into 0.
  const int64_t available = (int64_t(file.size()) - h.paletteOffset) / h.paletteEntryBytes;
  entries = std::max<int64_t>(0, std::min(entries, available));
  QVector<QRgb> palette;
  palette.reserve(int(entries));
  for (int64_t i = 0; i < entries; ++i) {
    const auto* p =
        reinterpret_cast<const uchar*>(file.constData() + h.paletteOffset + i * h.paletteEntryBytes);
    // Entries are stored blue, green, red; a fourth byte is skipped.
    palette.append(qRgb(p[2], p[1], p[0]));
  }
  return palette;
}

}  // namespace

bool IsBmpData(const QByteArray& head) { return head.size() >= 2 && head[0] == 'B' && head[1] == 'M'; }

bool ParseBmpHeader(const QByteArray& head, TBmpHeader* header, QString* error) {
  const auto damaged = [error] {
    return Fail(error, QStringLiteral("O cabeçalho do ficheiro BMP está danificado."));
  };
  // 18 bytes reach to the end of the info size field at offset 14, which must be read before the
  // header kind is known.
  if (!IsBmpData(head) || head.size() < kFileHeaderBytes + 4) return damaged();
  const char* h = head.constData();
  const auto u16 = [&](int at) { return int64_t(qFromLittleEndian<quint16>(h + at)); };
  const auto u32 = [&](int at) { return int64_t(qFromLittleEndian<quint32>(h + at)); };
  const auto i32 = [&](int at) { return int64_t(qFromLittleEndian<qint32>(h + at)); };
  // Filled locally and copied out at the end, so a refusal leaves *header as it was.
  TBmpHeader b;
  b.dataOffset = u32(10);
  b.infoSize = u32(14);
  // The short header has unsigned 16-bit sizes and no compression field, so compression keeps its
  // default of 0.
  if (b.infoSize == kCoreHeaderBytes && head.size() >= kFileHeaderBytes + kCoreHeaderBytes) {
    b.width = u16(18);
    b.height = u16(20);
    b.bits = int(u16(24));
    b.paletteEntryBytes = 3;
  } else if (b.infoSize >= kInfoHeaderBytes && head.size() >= kFileHeaderBytes + kInfoHeaderBytes) {
    b.width = i32(18);
    const int64_t height = i32(22);
    b.topDown = height < 0;
    // Negated as a 64-bit value, since the lowest 32-bit height, -2147483648, has no positive
    // 32-bit counterpart.
    b.height = height < 0 ? -height : height;
    b.bits = int(u16(28));
    b.compression = int(u32(30));
    b.paletteEntries = u32(46);
  } else {
    return damaged();
  }
  // Masks of a bit-field bitmap with the short header follow it.
  b.paletteOffset =
      kFileHeaderBytes + b.infoSize + (b.infoSize == kInfoHeaderBytes && b.compression == 3 ? 12 : 0);
  if (b.width <= 0 || b.height <= 0) return damaged();
  // Checked before any size is computed from them: both are below 2^31 here,
  // and below the limit their products stay far from overflowing.
  if (b.width * b.height > kMaxPicturePixels) return Fail(error, TooLargePictureText(b.width, b.height));
  const bool knownBits =
      b.bits == 1 || b.bits == 4 || b.bits == 8 || b.bits == 16 || b.bits == 24 || b.bits == 32;
  if (!knownBits || b.dataOffset < b.paletteOffset) return damaged();
  if (b.compression == 1 && b.bits != 8) return damaged();
  if (b.compression == 2 && b.bits != 4) return damaged();
  if (b.RunLength() && b.topDown) return damaged();  // run-length bitmaps are stored bottom-up only
  *header = b;
  return true;
}

bool DecodeBmpRunLength(const QByteArray& file, const TBmpHeader& h, QImage* image, QString* error) {
  // An offset equal to the file size passes: the loop below then reads nothing and the picture is
  // all background.
  if (!h.RunLength() || h.dataOffset > file.size())
    return Fail(error, QStringLiteral("O ficheiro BMP está danificado."));
  const QVector<QRgb> palette = ReadPalette(file, h);
  const QRgb background = palette.isEmpty() ? qRgb(0, 0, 0) : palette[0];
  QImage out(int(h.width), int(h.height), QImage::Format_RGB32);
  if (out.isNull()) return Fail(error, QStringLiteral("Memória insuficiente para a imagem."));
  out.fill(background);

  const bool rle8 = h.compression == 1;
  const auto* d = reinterpret_cast<const uchar*>(file.constData());
  int64_t pos = h.dataOffset;
  const int64_t end = file.size();
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  // Pixels outside the picture are dropped but x still advances, because literal runs and moves
  // can go past the right edge. An index beyond the palette gives the background.
  const auto put = [&](int64_t index) {
    if (x < h.width && y < h.height) {
      auto* row = reinterpret_cast<uint32_t*>(out.scanLine(int(h.height - 1 - y)));
      row[x] = index < palette.size() ? palette[int(index)] : background;
    }
    ++x;
  };
  // Each code takes two bytes, so a lone last byte is ignored.
  while (pos + 1 < end && y < h.height) {
    const int count = d[pos], code = d[pos + 1];
    pos += 2;
    if (count > 0) {  // a run of one index (RLE4: two alternating ones)
      // For example, the bytes 05 12 (hex) give indices 1, 2, 1, 2, 1 in RLE4 and five pixels of
      // index 18 in RLE8.
      for (int i = 0; i < count && x < h.width; ++i)
        put(rle8 ? code : (i % 2 == 0 ? code >> 4 : code & 0x0f));
    } else if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      break;
    } else if (code == 2) {  // move right and up
      if (pos + 1 >= end) break;
      // Both distances are unsigned, so the position never moves back; skipped pixels keep the
      // background.
      x += d[pos];
      y += d[pos + 1];
      pos += 2;
    } else {  // `code` indices as they are, padded to an even byte count
      // Five RLE4 indices take 3 bytes, and the odd count adds one of padding, so pos advances by
      // 4.
      const int64_t bytes = rle8 ? code : (code + 1) / 2;
      if (pos + bytes > end) break;  // cut short: the rest keeps the background
      for (int i = 0; i < code; ++i) {
        const uchar b = d[pos + (rle8 ? i : i / 2)];
        put(rle8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0f));
      }
      // The padding may carry pos past the end when the file lacks it; the loop condition then
      // stops.
      pos += bytes + (bytes & 1);
    }
  }
  *image = std::move(out);
  return true;
}
