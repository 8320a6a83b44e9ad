#pragma once
// The command line's PNG encoder: screen copies straight to a file through
// zlib, without Qt's image classes (the quick captures load Qt Core only).
#include <QString>
#include <cstdio>

#include "platform/JpegCompress.h"

// An 8-bit RGB PNG of pixels (alpha byte ignored), each row filtered with
// PNG's Sub filter and deflated at a fast level: screen pictures are mostly
// runs of one colour. False with *error set when zlib fails or memory runs
// out; write errors are left in the file's error indicator.
bool CompressPng(const TPixelRows& pixels, std::FILE* file, QString* error = nullptr);
