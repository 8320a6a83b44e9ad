// The picture loader on arbitrary bytes: every kind it accepts (JPEG, BMP
// with our run-length decoder, PNG, ICO) and the refusal of the rest.
#include <cstdint>
#include <cstdlib>

#include "FuzzMain.h"
#include "platform/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzApplication();
  TPicture picture;
  QString error;
  if (picture.LoadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error)) {
    if (int64_t(picture.Width()) * picture.Height() > kMaxPicturePixels) std::abort();
    // Every pixel is read, so that memory the decoder did not write shows up
    // under a checker that tracks it.
    uint32_t sum = 0;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) sum += picture.Bitmap().ScanLine(y)[x];
    if (sum == 0x12345678u) return 0;
  } else if (error.isEmpty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
