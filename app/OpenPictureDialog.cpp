#include "app/OpenPictureDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QThreadPool>

#include "platform/Picture.h"

namespace {
// The preview's box; smaller pictures are shown at their own size.
constexpr int kPreviewSide = 200;
// Pictures above this are not decoded for a preview, so that walking
// through a folder of huge files stays quick.
constexpr int64_t kMaxPreviewPixels = int64_t(1) << 24;

// The preview of the file at path, at most kPreviewSide square; a null
// image when there is none. Runs on any thread.
QImage PreviewImage(const QString& path, const std::atomic<bool>* cancel) {
  if (!QFileInfo(path).isFile()) return {};
  const QSize claimed = QImageReader(path).size();
  if (!claimed.isValid() || int64_t(claimed.width()) * claimed.height() > kMaxPreviewPixels) return {};
  // The same loader as the open command, so the preview shows what opening gives.
  TPicture picture;
  if (!picture.LoadFromFile(path, {}, nullptr, cancel)) return {};
  QImage image = picture.Bitmap().Image();
  if (image.width() > kPreviewSide || image.height() > kPreviewSide)
    image = image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}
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
  cancelPreview();
  QFileDialog::done(result);
}

TOpenPictureDialog::~TOpenPictureDialog() { cancelPreview(); }

void TOpenPictureDialog::cancelPreview() {
  if (previewCancel_) previewCancel_->store(true);
  previewCancel_.reset();
  previewPending_ = false;
  ++previewGeneration_;
}

void TOpenPictureDialog::showPreview(const QString& path) {
  cancelPreview();
  previewPath_ = path;
  preview_->setPixmap(QPixmap());
  preview_->setText("Sem pré-visualização");
  if (!QFileInfo(path).isFile()) return;
  // Decoding may take long (a large or hostile file): the dialog stays
  // responsive, and the result comes back through the event loop.
  previewPending_ = true;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  previewCancel_ = cancel;
  const quint64 generation = previewGeneration_;
  QPointer<TOpenPictureDialog> self(this);  // read on this thread only
  QThreadPool::globalInstance()->start([path, cancel, generation, self] {
    QImage image = PreviewImage(path, cancel.get());
    if (cancel->load()) return;
    QMetaObject::invokeMethod(
        qApp,
        [image = std::move(image), generation, self] {
          if (!self || self->previewGeneration_ != generation) return;
          self->previewPending_ = false;
          if (!image.isNull()) self->preview_->setPixmap(QPixmap::fromImage(image));
        },
        Qt::QueuedConnection);
  });
}
