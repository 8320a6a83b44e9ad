#pragma once
// The program's one JPEG encoder, free of Qt's image classes so that a
// program which only writes screen copies needs no more than Qt Core.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdio>

// Rows of 32-bit pixels whose bytes in memory are B, G, R and one the
// encoder ignores: QImage's RGB32 and a 24-bit X screen's layout alike.
struct TPixelRows {
  const unsigned char* Bits = nullptr;  // the first row
  std::ptrdiff_t Stride = 0;            // bytes from one row to the next
  int Width = 0;
  int Height = 0;
};

// A baseline, sequential colour JPEG with the library's default parameters
// at the given quality. Returns an empty array (and sets *error) when the
// library fails or memory runs out.
QByteArray CompressJpeg(const TPixelRows& pixels, int quality, QString* error = nullptr);
// The same stream written to file. False with *error set when the library
// fails; write errors are left in the file's error indicator.
bool CompressJpeg(const TPixelRows& pixels, int quality, std::FILE* file, QString* error = nullptr);
