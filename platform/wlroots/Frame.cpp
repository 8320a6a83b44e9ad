// A filled screen-copy buffer as a picture: the compositor's byte order
// into Qt's, rows put top first. Read byte by byte, so it holds on any CPU.
#include <QCoreApplication>

#include "platform/Backend.h"
#include "platform/Error.h"
#include "platform/Jpeg.h"
#include "platform/wlroots/ScreenCopy.h"

namespace platform::wlroots {
namespace {

// wl_shm's format codes: the first two are its own, the rest DRM's fourcc.
constexpr uint32_t kArgb8888 = 0;
constexpr uint32_t kXrgb8888 = 1;
constexpr uint32_t kAbgr8888 = 0x34324241;  // 'AB24'
constexpr uint32_t kXbgr8888 = 0x34324258;  // 'XB24'

}  // namespace

bool FormatSupported(uint32_t format) {
  return format == kArgb8888 || format == kXrgb8888 || format == kAbgr8888 || format == kXbgr8888;
}

QString FormatName(uint32_t format) {
  if (format == kArgb8888) return QStringLiteral("ARGB8888");
  if (format == kXrgb8888) return QStringLiteral("XRGB8888");
  QString name;
  for (int i = 0; i < 4; ++i) {
    const char c = char((format >> (8 * i)) & 0xff);
    name += c >= ' ' && c <= '~' ? QChar(c) : QChar('?');
  }
  return name;
}

bool FrameToImage(uint32_t format, int width, int height, int stride, bool yInvert, const uchar* data,
                  QImage* out, QString* error) {
  if (!FormatSupported(format))
    return Fail(error,
                QCoreApplication::translate(
                    "Wlroots", "A cópia do ecrã vem num formato de imagem que este programa não lê (%1).")
                    .arg(FormatName(format)));
  if (width <= 0 || height <= 0 || stride < width * 4 || int64_t(width) * height > kMaxPicturePixels || !data)
    return Fail(error, QCoreApplication::translate("Wlroots",
                                                   "A cópia do ecrã tem um tamanho que não se lê "
                                                   "(%1 × %2 píxeis, %3 bytes por linha).")
                           .arg(width)
                           .arg(height)
                           .arg(stride));
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return Fail(error, NoMemoryText(width, height));
  // In memory, little-endian: B G R x for the xRGB formats, R G B x for xBGR.
  const bool rgbOrder = format == kAbgr8888 || format == kXbgr8888;
  const int red = rgbOrder ? 0 : 2, blue = rgbOrder ? 2 : 0;
  for (int y = 0; y < height; ++y) {
    const uchar* src = data + size_t(yInvert ? height - 1 - y : y) * size_t(stride);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x, src += 4) dst[x] = qRgb(src[red], src[1], src[blue]);
  }
  *out = std::move(image);
  return true;
}

}  // namespace platform::wlroots
