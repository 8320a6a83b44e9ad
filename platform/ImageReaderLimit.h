#pragma once
// Qt's image readers refuse images above their own allocation limit (256 MB
// by default). While a TImageReaderLimit lives, that limit fits the largest
// picture the program holds instead. Guards nest and may live on several
// threads at once (a preview decodes beside the window): each raises the
// limit, and the limit stays raised until the last ends, which restores
// the one the first found.
#include <QImageReader>
#include <mutex>

#include "platform/Jpeg.h"

// kMaxPicturePixels pixels of up to 8 bytes (16-bit-per-channel formats), in MB.
constexpr int kMaxPictureAllocationMB = int((kMaxPicturePixels * 8) >> 20);

class TImageReaderLimit {
 public:
  TImageReaderLimit() {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().guards++ == 0) State().saved = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(kMaxPictureAllocationMB);
  }
  ~TImageReaderLimit() {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (--State().guards == 0) QImageReader::setAllocationLimit(State().saved);
  }
  TImageReaderLimit(const TImageReaderLimit&) = delete;
  TImageReaderLimit& operator=(const TImageReaderLimit&) = delete;

 private:
  struct Shared {
    std::mutex mutex;
    int guards = 0;
    int saved = 0;
  };
  static Shared& State() {
    static Shared state;
    return state;
  }
};
