/*
 * Picks the picture type to request from a clipboard and decodes the bytes received for it. Both
 * steps use the one list in ClipboardPictureTypes, so a type that is chosen is also accepted for
 * decoding.
 */
#include "platform/Clipboard.h"

#include "platform/Picture.h"

const QStringList& ClipboardPictureTypes() {
  static const QStringList types = {
      QStringLiteral("image/png"),
      QStringLiteral("image/bmp"),
      QStringLiteral("image/x-bmp"),
      QStringLiteral("image/x-MS-bmp"),
      QStringLiteral("image/jpeg"),
      QStringLiteral("image/x-icon"),
      QStringLiteral("image/vnd.microsoft.icon"),
  };
  return types;
}

QString ChooseClipboardPictureType(const QStringList& offered) {
  // Looping over our own list makes its order decide: JPEG offered before PNG still gives PNG. The
  // result has our spelling, whatever the owner's letter case.
  for (const QString& type : ClipboardPictureTypes())
    if (offered.contains(type, Qt::CaseInsensitive)) return type;
  return {};
}

bool DecodeClipboardPicture(const QString& type, const QByteArray& bytes, TBitmap* bitmap, QString* error,
                            const JpegProgress& progress, const std::atomic<bool>* cancel) {
  // The type only admits the bytes; LoadFromData is not told which it was.
  if (!ClipboardPictureTypes().contains(type, Qt::CaseInsensitive)) {
    if (error) *error = QStringLiteral("A área de transferência não tem uma imagem num formato conhecido.");
    return false;
  }
  TPicture picture;
  QString why;
  if (!picture.LoadFromData(bytes, &why, progress, cancel)) {
    if (error)
      *error = QStringLiteral("Não foi possível colar a imagem da área de transferência: %1").arg(why);
    return false;
  }
  *bitmap = picture.Bitmap();
  return true;
}
