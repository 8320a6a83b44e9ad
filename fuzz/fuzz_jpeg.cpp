// The JPEG decoder on arbitrary bytes: it either fails with a message or
// returns a picture within the limits.
#include <cstdint>
#include <cstdlib>

#include "FuzzMain.h"
#include "platform/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzApplication();
  TBitmap bitmap;
  QString error;
  const bool ok =
      DecodeJpeg(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &bitmap, {}, &error);
  if (!ok && error.isEmpty()) std::abort();  // a refusal always says why
  if (ok && int64_t(bitmap.Width()) * bitmap.Height() > kMaxPicturePixels) std::abort();
  return 0;
}
