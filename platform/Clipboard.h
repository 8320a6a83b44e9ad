#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/Bitmap.h"

// How long one paste waits in all for another program's clipboard before
// saying that it did not answer (a frozen owner must not freeze us).
constexpr int kClipboardAnswerMs = 1000;

// What another program's clipboard offers, as far as its owner told us.
enum class TClipboardState { NoPicture, Picture, NoAnswer };

// The picture kinds (MIME types) the clipboard intake reads, best first.
const QStringList& ClipboardPictureTypes();

// Which of the offered MIME types to ask for: the best one the intake reads,
// or an empty text when none is offered.
QString ChooseClipboardPictureType(const QStringList& offered);

// The clipboard intake: bytes offered as MIME type `type` decoded with the
// same kinds and limits as picture files. False with *error saying why.
bool DecodeClipboardPicture(const QString& type, const QByteArray& bytes, TBitmap* bitmap, QString* error);

// The bytes of the best picture another program's clipboard offers. Waits
// for its owner at most timeoutMs in all (a transfer that keeps sending
// parts counts as answering).
struct TClipboardRead {
  TClipboardState state = TClipboardState::NoPicture;
  QString type;
  QByteArray bytes;
};
TClipboardRead ReadClipboardPicture(int timeoutMs = kClipboardAnswerMs);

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
