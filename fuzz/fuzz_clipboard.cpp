// The clipboard intake: a list of offered kinds (the first input line, kinds
// separated by spaces) and the bytes offered for the chosen one (the rest).
#include <cstdint>
#include <cstdlib>

#include "FuzzMain.h"
#include "platform/Clipboard.h"
#include "platform/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzApplication();
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype newline = input.indexOf('\n');
  const QStringList offered =
      QString::fromLatin1(newline < 0 ? input : input.left(newline)).split(' ', Qt::SkipEmptyParts);
  const QByteArray bytes = newline < 0 ? QByteArray() : input.mid(newline + 1);
  const QString type = ChooseClipboardPictureType(offered);
  if (!type.isEmpty() && !offered.contains(type, Qt::CaseInsensitive)) std::abort();
  TBitmap bitmap;
  QString error;
  if (DecodeClipboardPicture(type, bytes, &bitmap, &error)) {
    if (int64_t(bitmap.Width()) * bitmap.Height() > kMaxPicturePixels) std::abort();
  } else if (error.isEmpty()) {
    std::abort();
  }
  return 0;
}
