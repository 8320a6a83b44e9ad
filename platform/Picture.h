#pragma once
#include <QByteArray>
#include <QString>

class QIODevice;

#include "platform/Bitmap.h"
#include "platform/Jpeg.h"

// What an image control holds: nothing, a bitmap, or a JPEG image (the file's
// own bytes, kept unchanged for saving, plus one decoded bitmap for display).
// A value type; copies share their pixels and bytes until written.
class TPicture {
 public:
  enum class Kind { None, Bitmap, Jpeg };

  Kind GetKind() const { return kind_; }
  // Nothing, or a picture without pixels.
  bool Empty() const { return kind_ == Kind::None || bitmap_.Empty(); }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }

  // The pixels (the decoded ones for a JPEG image; an empty bitmap for nothing).
  const TBitmap& Bitmap() const { return bitmap_; }

  // Holds bitmap from now on (Kind::Bitmap); any JPEG bytes are dropped.
  void AssignBitmap(TBitmap bitmap);
  // Holds nothing.
  void Clear();

  // The file's bytes of a JPEG image; empty for the other kinds.
  const QByteArray& JpegBytes() const { return jpegBytes_; }

  // Loads a picture file into this picture. Only regular files are opened
  // (a pipe or device is refused without waiting on it). The kind is found
  // from the content, whatever the extension: JPEG streams are decoded by our
  // codec and keep their bytes (Kind::Jpeg); BMP, PNG and ICO files become
  // Kind::Bitmap (run-length BMPs by our own decoder, the rest through Qt's
  // readers); anything else is refused. Pictures above kMaxPicturePixels, or
  // larger than their data can plausibly hold, are refused. On failure
  // returns false, sets *error (saying whether the file could not be read,
  // is no picture, is too large or is damaged) and leaves this picture
  // unchanged. Progress (psRunning, rising) follows a JPEG decode, and the
  // bytes read for the other kinds. *cancel turning true stops any decode at
  // its next step, with an error. Safe on any thread, for a picture no other
  // thread uses.
  bool LoadFromFile(const QString& path, const JpegProgress& progress = {}, QString* error = nullptr,
                    const std::atomic<bool>* cancel = nullptr);

  // The same for a picture held in memory (a file's bytes as the clipboard
  // hands them over), with the same kinds, limits, progress and cancel.
  bool LoadFromData(const QByteArray& bytes, QString* error = nullptr, const JpegProgress& progress = {},
                    const std::atomic<bool>* cancel = nullptr);

  // The bytes a save writes: a JPEG image's own bytes unchanged, else the
  // pixels encoded as JPEG at kJpegQuality. Empty for an empty picture (or
  // when encoding fails, with *error set).
  QByteArray JpegData(QString* error = nullptr) const;

 private:
  bool load(QIODevice& device, const JpegProgress& progress, QString* error, const std::atomic<bool>* cancel);

  Kind kind_ = Kind::None;
  TBitmap bitmap_;
  QByteArray jpegBytes_;
};
