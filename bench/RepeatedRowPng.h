#pragma once
// A large PNG that costs little to write or store: one row repeated down the
// whole picture, so the file stays small while the decoded picture does not.
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

inline QByteArray PngChunk(const char* type, const QByteArray& data) {
  QByteArray out(4, '\0');
  qToBigEndian(quint32(data.size()), out.data());
  const QByteArray body = QByteArray(type) + data;
  out += body;
  char crc[4];
  qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
  return out + QByteArray(crc, 4);
}

// A side x side PNG of `bits` per channel and colour type `colourType`
// (2 RGB, 6 RGBA) whose every row holds `row` (its filter byte first),
// compressed at zlib level `level`.
inline bool WriteRepeatedRowPng(const QString& path, int side, int bits, int colourType, int level,
                                const QByteArray& row) {
  QByteArray ihdr(13, '\0');
  qToBigEndian(quint32(side), ihdr.data());
  qToBigEndian(quint32(side), ihdr.data() + 4);
  ihdr[8] = char(bits);
  ihdr[9] = char(colourType);
  z_stream z = {};
  deflateInit(&z, level);
  QByteArray idat, buffer(1 << 20, '\0');
  for (int y = 0; y < side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    z.avail_in = uInt(row.size());
    const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      deflate(&z, flush);
      idat.append(buffer.constData(), buffer.size() - int(z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
                                                 PngChunk("IDAT", idat) + PngChunk("IEND", {})) > 0;
}
