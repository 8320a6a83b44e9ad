// The scrolling capture's window-exception lines: "class;x1;y1;x2;y2;extras"
// per line, parsed for the class "Editor". A bad offset is the parser's
// documented error; anything else must not happen.
#include <cstdint>
#include <cstdlib>

#include "FuzzMain.h"
#include "capture/ScreenCapture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzApplication();
  static TScreenCapture* capture = new TScreenCapture;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, mode = 0;
  bool stop = false;
  QString extras;
  try {
    const int line =
        capture->CalcWindowExceptions(QStringLiteral("Editor"), text, x1, y1, x2, y2, mode, stop, extras);
    if (line < -1) std::abort();
  } catch (const EConvertError&) {
  }
  QStringList fields;
  TScreenCapture::ParseDelimited(fields, text, text.left(1));
  if (!text.isEmpty() && fields.isEmpty()) std::abort();
  return 0;
}
