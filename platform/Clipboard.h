#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Jpeg.h"

// How long one paste waits in all for another program's clipboard before
// saying that it did not answer (a frozen owner must not freeze us).
constexpr int kClipboardAnswerMs = 1000;

// What another program's clipboard offers, as far as its owner told us
// (Refused: a picture we will not take, for the reason given with it).
enum class TClipboardState { NoPicture, Picture, NoAnswer, Refused };

// The largest clipboard contents read: an uncompressed picture of
// kMaxPicturePixels at 32 bits, with room for its headers. A larger
// announcement is refused before any of it is read.
constexpr qint64 kMaxClipboardBytes = kMaxPicturePixels * 4 + (qint64(1) << 20);

// Once the owner announces an answer in parts, the whole transfer must end
// within kClipboardTransferBaseMs plus the time the announced size takes at
// kClipboardBytesPerMs (16 MB/s, a slow local transfer): one deadline for
// the whole paste, however the parts trickle in.
constexpr qint64 kClipboardTransferBaseMs = 2000;
constexpr qint64 kClipboardBytesPerMs = (qint64(16) << 20) / 1000;
int ClipboardTransferMs(qint64 announcedBytes);

// The refusal of a clipboard picture announced larger than kMaxClipboardBytes.
QString ClipboardTooLargeText(qint64 announcedBytes);

// The picture kinds (MIME types) the clipboard intake reads, best first.
const QStringList& ClipboardPictureTypes();

// Which of the offered MIME types to ask for: the best one the intake reads,
// or an empty text when none is offered.
QString ChooseClipboardPictureType(const QStringList& offered);

// The clipboard intake: bytes offered as MIME type `type` decoded with the
// same kinds, limits, progress and cancel as picture files. False with
// *error saying why.
bool DecodeClipboardPicture(const QString& type, const QByteArray& bytes, TBitmap* bitmap, QString* error,
                            const JpegProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The bytes of the best picture another program's clipboard offers.
struct TClipboardRead {
  TClipboardState state = TClipboardState::NoPicture;
  QString type;
  QByteArray bytes;
  QString error;  // why a picture was Refused
};

// Reads another program's clipboard picture without ever blocking:
// `finished` is called from the event loop with the outcome, NoAnswer when
// the owner has not announced its picture within timeoutMs or has not sent
// it all within ClipboardTransferMs of its announcement.
class TClipboardReader {
 public:
  using Finished = std::function<void(const TClipboardRead&)>;
  explicit TClipboardReader(Finished finished);
  ~TClipboardReader();
  TClipboardReader(const TClipboardReader&) = delete;
  TClipboardReader& operator=(const TClipboardReader&) = delete;

  // Starts a read; false, changing nothing, while one is under way.
  bool Start(int timeoutMs = kClipboardAnswerMs);
  bool Busy() const;

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

// Asks another program's clipboard whether it offers a picture without ever
// blocking: `answered` is called from the event loop with the outcome, at
// the latest timeoutMs after Start. A new Start replaces a pending question.
class TClipboardProbe {
 public:
  using Answered = std::function<void(TClipboardState)>;
  explicit TClipboardProbe(Answered answered);
  ~TClipboardProbe();
  TClipboardProbe(const TClipboardProbe&) = delete;
  TClipboardProbe& operator=(const TClipboardProbe&) = delete;

  void Start(int timeoutMs = kClipboardAnswerMs);

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};
