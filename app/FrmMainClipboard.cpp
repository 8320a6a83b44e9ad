// The main window's clipboard: copying the active tab's picture, and pasting
// a picture into a new tab, our own at once, another program's through the
// intake (platform/Clipboard.h) from the event loop.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>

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
// Our own clipboard's picture. An empty bitmap when there is nothing to
// paste, with *error set when a picture is refused.
TBitmap OwnClipboardPicture(QString* error) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return {};
  // Our own copies hold the picture itself.
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) return TBitmap(image);
  }
  const QString type = ChooseClipboardPictureType(data->formats());
  TBitmap bitmap;
  if (!type.isEmpty()) DecodeClipboardPicture(type, data->data(type), &bitmap, error);
  return bitmap;
}
}  // namespace

void TFormMain::EditPaste1Execute() {
  if (QApplication::clipboard()->ownsClipboard()) {
    QString error;
    const TBitmap bitmap = OwnClipboardPicture(&error);
    pasteBitmap(bitmap, error);
    return;
  }
  // Another program's picture comes through the intake, from the event loop
  // and within one deadline: its owner may be slow or hostile, and the window
  // keeps painting meanwhile. A paste already under way goes on alone.
  if (PasteUnderWay()) return;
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
  QString error;
  TBitmap bitmap;
  if (read.state == TClipboardState::NoAnswer)
    error = "A área de transferência não respondeu: o programa que a ocupa não entregou a imagem.";
  else if (read.state == TClipboardState::Refused)
    error = read.error;
  else if (read.state == TClipboardState::Picture)
    DecodeClipboardPicture(read.type, read.bytes, &bitmap, &error);
  runGuarded([&] { pasteBitmap(bitmap, error); });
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
