#pragma once
// Qt's image readers refuse images above their own allocation limit (256 MB
// by default). While a TImageReaderLimit lives, that limit fits the largest
// picture the program holds instead; guards nest, each restoring the limit
// it found.
#include <QImageReader>

#include "platform/Jpeg.h"

// kMaxPicturePixels pixels of up to 8 bytes (16-bit-per-channel formats), in MB.
constexpr int kMaxPictureAllocationMB = int((kMaxPicturePixels * 8) >> 20);

class TImageReaderLimit {
 public:
  TImageReaderLimit() : saved_(QImageReader::allocationLimit()) {
    QImageReader::setAllocationLimit(kMaxPictureAllocationMB);
  }
  ~TImageReaderLimit() { QImageReader::setAllocationLimit(saved_); }
  TImageReaderLimit(const TImageReaderLimit&) = delete;
  TImageReaderLimit& operator=(const TImageReaderLimit&) = delete;

 private:
  int saved_;
};
