#include "platform/Picture.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstdlib>
#include <new>

#include "platform/ImageReaderLimit.h"

namespace {

// A JPEG file larger than this cannot hold a picture we would accept anyway.
constexpr qint64 kMaxJpegFileBytes = qint64(2) << 30;

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Qt's BMP reader accepts a file cut short and paints the missing rows with
// whatever memory held; an uncompressed BMP's size is known from its header,
// so a short one is refused here.
bool IsTruncatedBmp(QFile& file) {
  char h[54] = {};
  if (file.peek(h, sizeof h) < 30 || h[0] != 'B' || h[1] != 'M') return false;
  const auto u16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(h + at)); };
  const auto u32 = [&](int at) { return qint64(qFromLittleEndian<quint32>(h + at)); };
  const auto i32 = [&](int at) { return qint64(qFromLittleEndian<qint32>(h + at)); };
  const qint64 dataOffset = u32(10), infoSize = u32(14);
  qint64 width, height, bits, compression;
  if (infoSize == 12) {
    width = u16(18), height = u16(20), bits = u16(24), compression = 0;
  } else if (infoSize >= 40) {
    width = i32(18), height = std::abs(i32(22)), bits = u16(28), compression = u32(30);
  } else {
    return false;  // Qt refuses it anyway
  }
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed || width <= 0 || bits <= 0 || bits > 32) return false;
  const qint64 rowBytes = (width * bits + 31) / 32 * 4;
  return file.size() < dataOffset + rowBytes * height;
}

QString TooLarge(qint64 width, qint64 height) {
  return QStringLiteral("A imagem é demasiado grande (%1 x %2 pixels).").arg(width).arg(height);
}

}  // namespace

void TPicture::AssignBitmap(TBitmap bitmap) {
  kind_ = Kind::Bitmap;
  bitmap_ = std::move(bitmap);
  jpegBytes_ = QByteArray();
}

void TPicture::Clear() {
  kind_ = Kind::None;
  bitmap_ = TBitmap();
  jpegBytes_ = QByteArray();
}

bool TPicture::LoadFromFile(const QString& path, const JpegProgress& progress, QString* error) {
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      SetError(error, QStringLiteral("Não foi possível abrir \"%1\": %2").arg(path, file.errorString()));
      return false;
    }
    char head[3] = {};
    const qint64 headSize = file.peek(head, sizeof head);
    if (IsJpegData(QByteArray::fromRawData(head, int(headSize)))) {
      if (file.size() > kMaxJpegFileBytes) {
        SetError(error, QStringLiteral("O ficheiro \"%1\" é demasiado grande.").arg(path));
        return false;
      }
      QByteArray bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("Não foi possível ler \"%1\": %2").arg(path, file.errorString()));
        return false;
      }
      file.close();
      TBitmap decoded;
      if (!DecodeJpeg(bytes, &decoded, progress, error)) return false;
      kind_ = Kind::Jpeg;
      bitmap_ = std::move(decoded);
      jpegBytes_ = std::move(bytes);
      return true;
    }
    if (IsTruncatedBmp(file)) {
      SetError(error, QStringLiteral("O ficheiro \"%1\" está incompleto.").arg(path));
      return false;
    }
    file.close();

    TImageReaderLimit limit;
    QImageReader reader(path);
    const QSize claimed = reader.size();
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxPicturePixels) {
      SetError(error, TooLarge(claimed.width(), claimed.height()));
      return false;
    }
    QImage image = reader.read();
    if (image.isNull()) {
      SetError(error, QStringLiteral("Não foi possível ler a imagem \"%1\": %2").arg(path, reader.errorString()));
      return false;
    }
    if (qint64(image.width()) * image.height() > kMaxPicturePixels) {
      SetError(error, TooLarge(image.width(), image.height()));
      return false;
    }
    TBitmap bitmap(std::move(image));
    if (bitmap.Image().isNull()) throw std::bad_alloc();
    AssignBitmap(std::move(bitmap));
    return true;
  } catch (const std::bad_alloc&) {
    SetError(error, QStringLiteral("Memória insuficiente para abrir \"%1\".").arg(path));
    return false;
  }
}

QByteArray TPicture::JpegData(QString* error) const {
  switch (kind_) {
    case Kind::Jpeg:
      return jpegBytes_;
    case Kind::Bitmap:
      if (!bitmap_.Empty()) return EncodeJpeg(bitmap_, kJpegQuality, error);
      [[fallthrough]];
    case Kind::None:
      break;
  }
  SetError(error, QStringLiteral("A imagem está vazia: não há nada para gravar."));
  return {};
}
