#include "app/OpenPictureDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSplitter>

#include "platform/Picture.h"

namespace {
// The preview's box; smaller pictures are shown at their own size.
constexpr int kPreviewSide = 200;
// Pictures above this are not decoded for a preview, so that walking
// through a folder of huge files stays quick.
constexpr int64_t kMaxPreviewPixels = int64_t(1) << 24;
}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
  setObjectName("OpenPictureDialog1");
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setOption(QFileDialog::ReadOnly);
  setNameFilters({"Todos (*.jpg *.bmp)", "JPEG Image File (*.jpg)", "Bitmaps (*.bmp)"});
  setDefaultSuffix("jpg");

  preview_ = new QLabel(this);
  preview_->setObjectName("Preview");
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::StyledPanel);
  preview_->setMinimumSize(kPreviewSide, kPreviewSide);
  // Qt's dialog keeps its folder tree and file list in a splitter: the
  // preview becomes its third pane, beside the list.
  if (auto* panes = findChild<QSplitter*>("splitter"))
    panes->addWidget(preview_);
  else
    layout()->addWidget(preview_);
  // The name box follows every choice (a click, the arrow keys, typing).
  if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
      showPreview(text.isEmpty() ? QString() : directory().absoluteFilePath(text));
    });
}

QString TOpenPictureDialog::StartFolder(const QString& lastChosen, const QString& imageFolder) {
  const QString lastFolder = lastChosen.isEmpty() ? QString() : QFileInfo(lastChosen).absolutePath();
  for (const QString& folder : {lastFolder, imageFolder})
    if (!folder.isEmpty() && QDir(folder).exists()) return folder;
  return QDir::homePath();
}

QString TOpenPictureDialog::Execute(const QString& imageFolder) {
  setDirectory(StartFolder(lastChosen_, imageFolder));
  if (!lastChosen_.isEmpty() && QFileInfo(lastChosen_).isFile())
    selectFile(QFileInfo(lastChosen_).fileName());
  if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return {};
  lastChosen_ = selectedFiles().first();
  return lastChosen_;
}

void TOpenPictureDialog::done(int result) {
  // A completion list still open when the dialog goes would keep the
  // pointer and keyboard grabbed, and the next click or key would be lost.
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible())
      completer->popup()->hide();
  QFileDialog::done(result);
}

void TOpenPictureDialog::showPreview(const QString& path) {
  preview_->setPixmap(QPixmap());
  preview_->setText("Sem pré-visualização");
  if (!QFileInfo(path).isFile()) return;
  const QSize claimed = QImageReader(path).size();
  if (!claimed.isValid() || int64_t(claimed.width()) * claimed.height() > kMaxPreviewPixels) return;
  // The same loader as the open command, so the preview shows what opening gives.
  TPicture picture;
  if (!picture.LoadFromFile(path)) return;
  QImage image = picture.Bitmap().Image();
  if (image.width() > kPreviewSide || image.height() > kPreviewSide)
    image = image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  preview_->setPixmap(QPixmap::fromImage(image));
}
