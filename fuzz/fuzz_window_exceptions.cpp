// The scrolling capture's window-exception lines: "class;x1;y1;x2;y2;extras"
// per line, parsed for the class "Editor", and the rectangle their offsets
// cut from a window. A bad offset and a rectangle out of the window are the
// documented errors; anything else (an overflow among them) must not happen.
#include <cstdint>
#include <cstdlib>

#include "FuzzMain.h"
#include "capture/CaptureError.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"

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
    if (line >= 0) {
      const TRect window{100, 100, 500, 400};
      const TRect cut = scrolling::ExceptionRect(window, x1, y1, x2, y2);
      if (cut.IsEmpty() || cut.Intersected(window) != cut) std::abort();
    }
  } catch (const EConvertError&) {
  } catch (const ECaptureError&) {
  }
  QStringList fields;
  TScreenCapture::ParseDelimited(fields, text, text.left(1));
  if (!text.isEmpty() && fields.isEmpty()) std::abort();
  return 0;
}
