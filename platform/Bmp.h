#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

// What a BMP file's headers declare. Every size is checked against
// kMaxPicturePixels before any product is formed, so no length overflows.
struct TBmpHeader {
  int64_t dataOffset = 0;
  int64_t infoSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // rows, whatever their order
  bool topDown = false;
  int bits = 0;
  int compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3/6 bit fields
  int64_t paletteOffset = 0;
  int paletteEntryBytes = 4;
  int64_t paletteEntries = 0;  // as the header declares them (0: the default for bits)

  bool RunLength() const { return compression == 1 || compression == 2; }
  bool Uncompressed() const { return compression == 0 || compression == 3 || compression == 6; }
  // Bytes an uncompressed picture's rows take (4-byte aligned rows).
  int64_t PixelBytes() const { return (width * bits + 31) / 32 * 4 * height; }
};

// True when data starts like a BMP file ("BM").
bool IsBmpData(const QByteArray& head);

// Reads the headers from the file's first bytes (at least 54 when the file
// has them). False with *error for headers no BMP reader could use; a
// picture above kMaxPicturePixels is refused with the usual "demasiado
// grande" text.
bool ParseBmpHeader(const QByteArray& head, TBmpHeader* header, QString* error);

// Decodes a run-length coded (RLE8 or RLE4) bitmap from the whole file into
// an RGB32 image. Pixels the codes never set, and everything after data that
// ends early, get palette colour 0 (black without a palette), so the result
// never depends on memory the decoder did not write.
bool DecodeBmpRunLength(const QByteArray& file, const TBmpHeader& header, QImage* image, QString* error);
