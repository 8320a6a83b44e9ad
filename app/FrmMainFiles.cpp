// Saving tabs as JPEG files with automatic names, opening picture files, and
// choosing the image folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/AppError.h"
#include "app/FrmMain.h"
#include "app/ImageList.h"
#include "app/OpenPictureDialog.h"
#include "platform/FileSave.h"
#include "settings/EasyReg.h"
#include "settings/ImageFolder.h"
#include "settings/ScreenDelay.h"

// Asks for the image folder when none is set. Returns false when the user
// cancels: then nothing is saved and nothing is recorded.
bool TFormMain::folderPrompt() {
  if (!ImageFolder.isEmpty()) return true;
  if (!FormConfig->sFolder->Execute()) return false;
  QString error;
  if (!AcceptChosenDirectory(FormConfig->sFolder->Directory(), &error)) throw EAppError(error);
  FormConfig->sPasta->setText(FormConfig->sFolder->Directory());
  ImageFolder = ImageFolderFromDirectory(FormConfig->sPasta->text());
  Reg1->WriteString("Pasta", ImageFolder);
  StatusBar1->SetPanelText(StatusPanel::Folder, ImageFolder);
  return true;
}

// Writes tab `index` as the lowest free IMG_<n>.jpg from firstNumber on and
// renames the tab after the file. Throws with the reason when nothing could
// be written; the tab then keeps its caption.
void TFormMain::saveTab(int index, int firstNumber) {
  const TPicture& picture = Page(index)->Tag->Picture();
  if (picture.Empty()) throw EAppError(QStringLiteral("A imagem está vazia: não há nada para gravar."));
  QString error;
  const QByteArray bytes = picture.JpegData(&error);
  if (bytes.isEmpty()) throw EAppError(error);
  const TSaveResult saved = SaveNewImageFile(ImageFolder, firstNumber, bytes);
  if (!saved.ok) throw EAppError(saved.error);
  SetTabCaption(index, saved.fileName);
}

void TFormMain::FileSave1Execute() {
  if (!folderPrompt() || PageControl1->count() == 0) return;
  TBusyCursor busy;
  saveTab(PageControl1->currentIndex(), 0);
}

void TFormMain::GravarTodasExecute() {
  if (!folderPrompt() || PageControl1->count() == 0) return;
  TBusyCursor busy;
  const int active = PageControl1->currentIndex();
  for (int i = 0; i < PageControl1->count(); ++i) {
    setActivePage(i);
    // A blank tab has nothing to write; the others are still saved. A tab
    // that fails stops the run and stays active.
    if (Page(i)->Tag->Picture().Empty()) continue;
    saveTab(i, 1);
  }
  setActivePage(active);
}

namespace {
// How often the window looks at a decode running beside it.
constexpr int kOpenPollMs = 20;
}  // namespace

// Runs decode on a thread of its own while the window keeps painting; a
// progress window saying `label`, with "Cancelar", appears once it takes
// longer than OpenProgressDelayMs. False with *error when it failed or was
// cancelled (*cancelled tells which).
bool TFormMain::decodePicture(const QString& label, const TPictureDecode& decode, TPicture* picture,
                              QString* error, bool* cancelled) {
  std::atomic<bool> cancel{false}, finished{false};
  std::atomic<int> percent{0};
  TPicture loaded;
  QString why;
  bool ok = false;
  std::thread worker([&] {
    // Each rise reaches the caption and the bar in order, through the event loop.
    const auto report = [&](TProgressStage stage, int p) {
      if (stage != TProgressStage::psRunning) return;
      percent.store(p, std::memory_order_relaxed);
      QMetaObject::invokeMethod(
          this, [this, p] { ProgressUpdate(TProgressStage::psRunning, p); }, Qt::QueuedConnection);
    };
    ok = decode(&loaded, report, &why, &cancel);
    finished.store(true);
  });
  QProgressDialog progress(label, "Cancelar", 0, 100, this);
  progress.setObjectName("OpenProgress");
  progress.setWindowTitle("Lumeda Captura");
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(OpenProgressDelayMs);
  connect(&progress, &QProgressDialog::canceled, this, [&] { cancel.store(true); });
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  connect(&poll, &QTimer::timeout, this, [&] {
    if (progress.wasCanceled()) cancel.store(true);
    if (finished.load()) {
      loop.quit();
      return;
    }
    progress.setValue(percent.load(std::memory_order_relaxed));
    if (!progress.isVisible() && !cancel.load() && clock.elapsed() >= OpenProgressDelayMs) progress.show();
  });
  poll.start(kOpenPollMs);
  ProgressUpdate(TProgressStage::psStarting, 0);
  if (!finished.load()) loop.exec();
  // The loop also ends when the program quits: the decode is not waited for.
  if (!finished.load()) cancel.store(true);
  worker.join();
  poll.stop();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);  // the last reports, before the end
  progress.hide();
  ProgressUpdate(TProgressStage::psEnding, 100);
  *cancelled = cancel.load();
  if (!ok) {
    *error = why;
    return false;
  }
  *picture = std::move(loaded);
  return true;
}

void TFormMain::FileOpen1Execute() {
  // A name typed without an extension is looked for as a bitmap.
  OpenPictureDialog1->setDefaultSuffix("bmp");
  const QString path = OpenPictureDialog1->Execute(ImageFolder);
  if (!path.isEmpty()) {
    std::optional<TBusyCursor> busy(std::in_place);
    ProgressBar1->show();
    AddControls();
    QPointer<TTabSheet> page = ActivePage();
    TPicture loadedPicture;
    QString error;
    bool cancelled = false;
    const bool loaded = decodePicture(
        "A abrir a imagem…",
        [&path](TPicture* picture, const JpegProgress& progress, QString* why,
                const std::atomic<bool>* cancel) {
          return picture->LoadFromFile(path, progress, why, cancel);
        },
        &loadedPicture, &error, &cancelled);
    // The tab stays for every confirmed open; a cancelled one stays empty, unreported.
    if (!loaded && !cancelled) {
      busy.reset();
      QMessageBox box(QMessageBox::NoIcon, "Lumeda Captura", "Erro ao carregar imagem", QMessageBox::Ok,
                      this);
      box.setObjectName("LoadError");
      box.setInformativeText(error);
      box.exec();
    }
    if (!page || !loaded) {
      ProgressBar1->hide();
      return;
    }
    TPicture& picture = page->Tag->Picture();
    picture = std::move(loadedPicture);
    SetTabCaption(PageControl1->indexOf(page), QFileInfo(path).fileName());
    SetTabImageIndex(page, kIconTab);
    setScrollRanges(page);
    page->Tag->PictureChanged();
    page->Tag->setToolTip(QString("A: %1 px  L: %2 px").arg(picture.Height()).arg(picture.Width()));
  }
  ProgressBar1->hide();
  applyZoom();
}

void TFormMain::CnfigurarExecute() {
  if (!ImageFolder.isEmpty()) FormConfig->sPasta->setText(ImageFolder);
  FormConfig->exec();
  Reg1->WriteString("Pasta", ImageFolder);
  StatusBar1->SetPanelText(StatusPanel::Folder, ImageFolder);
}
