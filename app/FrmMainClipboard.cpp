// The main window's clipboard: copying the active tab's picture, and pasting
// a picture into a new tab, our own at once, another program's through the
// intake (platform/Clipboard.h) from the event loop; a picture that has to
// be decoded is decoded beside the window, as an opened file is.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>

#include "app/FrmMain.h"

bool ClipboardOffersPicture(const QMimeData* data) {
  if (!data) return false;
  if (data->hasImage()) return true;
  for (const QString& format : data->formats())
    if (format.startsWith("image/")) return true;
  return false;
}

void TFormMain::EditCopy1Execute() {
  TTabSheet* page = ActivePage();
  if (!page) return;
  TBusyCursor busy;
  const TPicture& picture = page->Tag->Picture();
  // A JPEG picture goes on as its decoded pixels; the band is never part of it.
  if (!picture.Empty()) QApplication::clipboard()->setImage(picture.Bitmap().Image());
  UpdateControls();
}

namespace {
// Our own clipboard's picture file, as another program's would come: the
// best kind the intake reads, or NoPicture.
TClipboardRead OwnClipboardFile(const QMimeData* data) {
  TClipboardRead read;
  read.type = data ? ChooseClipboardPictureType(data->formats()) : QString();
  if (read.type.isEmpty()) return read;
  read.state = TClipboardState::Picture;
  read.bytes = data->data(read.type);
  return read;
}
}  // namespace

void TFormMain::EditPaste1Execute() {
  // A paste already under way goes on alone.
  if (PasteUnderWay()) return;
  if (QApplication::clipboard()->ownsClipboard()) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Our own copies hold the picture itself.
    if (data && data->hasImage()) {
      const QImage image = qvariant_cast<QImage>(data->imageData());
      if (!image.isNull()) {
        pasteBitmap(TBitmap(image), {});
        return;
      }
    }
    pastePicture(OwnClipboardFile(data));
    return;
  }
  // Another program's picture comes through the intake, from the event loop
  // and within one deadline: its owner may be slow or hostile, and the window
  // keeps painting meanwhile.
  pasteCursor_.emplace(Qt::BusyCursor);
  clipboardReader_->Start();
}

void TFormMain::deliverPaste() {
  if (!pastedRead_) return;
  // A command or a modal window under way keeps the tabs it works on.
  if (commandDepth_ > 0 || QApplication::activeModalWidget()) {
    pasteRetry_.start();
    return;
  }
  const TClipboardRead read = std::move(*pastedRead_);
  pastedRead_.reset();
  runGuarded([&] { pastePicture(read); });
}

void TFormMain::pastePicture(const TClipboardRead& read) {
  QString error;
  TPicture picture;
  if (read.state == TClipboardState::NoAnswer) {
    error = "A área de transferência não respondeu: o programa que a ocupa não entregou a imagem.";
  } else if (read.state == TClipboardState::Refused) {
    error = read.error;
  } else if (read.state == TClipboardState::Picture) {
    TBusyCursor busy;
    pasteDecoding_ = true;
    const auto decoded = qScopeGuard([this] { pasteDecoding_ = false; });
    bool cancelled = false;
    decodePicture(
        "A colar a imagem…",
        [&read](TPicture* into, const JpegProgress& progress, QString* why, const std::atomic<bool>* cancel) {
          TBitmap bitmap;
          if (!DecodeClipboardPicture(read.type, read.bytes, &bitmap, why, progress, cancel)) return false;
          into->AssignBitmap(std::move(bitmap));
          return true;
        },
        &picture, &error, &cancelled);
    // A cancelled paste leaves nothing behind, not even a message.
    if (cancelled) return;
  }
  pasteBitmap(picture.Bitmap(), error);
}

void TFormMain::pasteBitmap(const TBitmap& bitmap, const QString& error) {
  if (!error.isEmpty()) {
    QMessageBox::warning(this, "Lumeda Captura", error);
    return;
  }
  if (bitmap.Empty()) return;
  AddControls();
  SetTabCaption(PageControl1->currentIndex(), QString("SemNome%1").arg(PageControl1->currentIndex()));
  // The pasted picture keeps its own size, like a capture.
  Image->Picture().AssignBitmap(bitmap);
  Image->PictureChanged();
  setScrollRanges(ActivePage());
  StatusBar1->SetPanelText(StatusPanel::PictureSize, PictureSizeText(" A: ", Image->Picture()));
  applyZoom();
}
