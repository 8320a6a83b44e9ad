// The open-picture dialog: where it starts, its preview, its filters, its
// language, cancelling it, and the keyboard and pointer after it closes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "app/OpenPictureDialog.h"
#include "platform/PictureFixtures.h"
#include "settings/ImageFolder.h"
#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"

namespace {
TOpenPictureDialog* asOpenDialog(QWidget* modal) { return qobject_cast<TOpenPictureDialog*>(modal); }
}  // namespace

class OpenDialogTest : public MainWindowTest {
 protected:
  // Runs "Open", lets `whileShown` look at the dialog, then cancels it.
  void showDialog(const std::function<void(TOpenPictureDialog*)>& whileShown) {
    ModalScript script;
    script.then([&](QWidget* modal) {
      TOpenPictureDialog* dialog = asOpenDialog(modal);
      if (!dialog) return false;
      whileShown(dialog);
      dialog->reject();
      return true;
    });
    main->FileOpen1->trigger();
    EXPECT_TRUE(script.done());
  }
  QString startFolder() {
    QString shown;
    showDialog([&](TOpenPictureDialog* d) { shown = d->directory().absolutePath(); });
    return shown;
  }
  // Opens path by typing it into the dialog's name box and pressing Return.
  void open(const QString& path) {
    ModalScript script;
    script.then([&](QWidget* modal) {
      TOpenPictureDialog* dialog = asOpenDialog(modal);
      if (!dialog) return false;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      name->setText(path);
      QTest::keyClick(name, Qt::Key_Return);
      return true;
    });
    main->FileOpen1->trigger();
  }
  QString picture(const QString& name, QSize size) {
    const QString path = folder.filePath(name);
    EXPECT_TRUE(PatternImage(size.width(), size.height()).save(path, "BMP"));
    return path;
  }
  QTemporaryDir folder;
};

TEST_F(OpenDialogTest, StartsInTheLastFilesFolderElseTheImageFolderElseHome) {
  QTemporaryDir images;
  EXPECT_EQ(startFolder(), QDir::homePath());
  ImageFolder = ImageFolderFromDirectory(images.path());
  EXPECT_EQ(startFolder(), images.path());
  const QString chosen = picture("escolhida.bmp", {8, 8});
  open(chosen);
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(startFolder(), folder.path());
  // The last file's folder is gone: back to the image folder.
  ASSERT_TRUE(folder.remove());
  EXPECT_EQ(startFolder(), images.path());
}

TEST_F(OpenDialogTest, PreviewBesideTheListShowsThePictureUnderTheCursor) {
  const QString small = picture("pequena.bmp", {40, 30});
  QFile text(folder.filePath("nota.bmp"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("isto não é uma imagem");
  text.close();
  ImageFolder = ImageFolderFromDirectory(folder.path());
  QImage shown;
  QString shownForText;
  bool besideTheList = false;
  showDialog([&](TOpenPictureDialog* dialog) {
    QLabel* preview = dialog->Preview();
    auto* list = dialog->findChild<QFrame*>("frame");  // the list and detail views
    besideTheList =
        list && list->isVisible() && preview->isVisible() &&
        preview->mapTo(dialog, QPoint(0, 0)).x() >= list->mapTo(dialog, QPoint(list->width(), 0)).x();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    name->setText("pequena.bmp");  // as a click on the file in the list puts it
    fixtures::WaitFor([&] { return !preview->pixmap().isNull(); });
    shown = preview->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    name->setText("nota.bmp");
    fixtures::WaitFor([&] { return preview->pixmap().isNull(); });
    shownForText = preview->text();
  });
  EXPECT_TRUE(besideTheList);
  EXPECT_EQ(shown, PatternImage(40, 30));  // a small picture at its own size
  EXPECT_EQ(shownForText, "Sem pré-visualização");
}

// A preview is decoded beside the dialog: choosing a file returns at once,
// Escape stays with the dialog, and a newer choice replaces an older one
// still decoding (here a file whose many scans take long).
TEST_F(OpenDialogTest, PreviewsAreDecodedBesideTheDialogAndTheNewestChoiceWins) {
  picture("pequena.bmp", {40, 30});
  const QByteArray slow =
      fixtures::ScriptedJpeg(fixtures::MakePixels(2048, 2048), fixtures::SingleCoefficientScans(30), true);
  ASSERT_FALSE(slow.isEmpty());
  ASSERT_TRUE(fixtures::WriteFile(folder.filePath("lenta.jpg"), slow));
  ImageFolder = ImageFolderFromDirectory(folder.path());
  bool pendingRightAfterChoice = false;
  QImage shown;
  showDialog([&](TOpenPictureDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    name->setText("pequena.bmp");
    pendingRightAfterChoice = dialog->PreviewPending() && dialog->Preview()->pixmap().isNull();
    fixtures::WaitFor([&] { return !dialog->PreviewPending(); });
    name->setText("lenta.jpg");
    name->setText("pequena.bmp");
    fixtures::WaitFor([&] { return !dialog->PreviewPending(); });
    // What the older choice decoded never shows, even once it is done.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    shown = dialog->Preview()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  });
  EXPECT_TRUE(pendingRightAfterChoice);
  EXPECT_EQ(shown, PatternImage(40, 30));
}

TEST_F(OpenDialogTest, EscapeWhileAPreviewDecodesClosesTheDialog) {
  const QByteArray slow =
      fixtures::ScriptedJpeg(fixtures::MakePixels(2048, 2048), fixtures::SingleCoefficientScans(30), true);
  ASSERT_TRUE(fixtures::WriteFile(folder.filePath("lenta.jpg"), slow));
  ImageFolder = ImageFolderFromDirectory(folder.path());
  bool closedByEscape = false;
  ModalScript script;
  script.then([&](QWidget* modal) {
    TOpenPictureDialog* dialog = asOpenDialog(modal);
    if (!dialog) return false;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    name->setText("lenta.jpg");
    EXPECT_TRUE(dialog->PreviewPending());
    QTest::keyClick(name, Qt::Key_Escape);
    closedByEscape = !dialog->isVisible();
    return true;
  });
  main->FileOpen1->trigger();
  EXPECT_TRUE(closedByEscape);
  EXPECT_EQ(main->PageControl1->count(), 0);
}

TEST_F(OpenDialogTest, FilterDescriptionsReadCleanly) {
  // "Name (*.ext *.ext)": one pair of parentheses, patterns apart by spaces.
  const QRegularExpression clean(R"(^[\p{L} ]*\p{L} \(\*\.[a-z]+( \*\.[a-z]+)*\)$)");
  QStringList filters;
  showDialog([&](TOpenPictureDialog* dialog) { filters = dialog->nameFilters(); });
  ASSERT_EQ(filters.size(), 3);
  for (const QString& f : filters) EXPECT_TRUE(clean.match(f).hasMatch()) << f.toStdString();
  EXPECT_TRUE(filters[0].contains("*.jpg") && filters[0].contains("*.bmp"));
}

TEST_F(OpenDialogTest, QtsOwnTextsArePortuguese) {
  QStringList texts;
  QString fileType;
  showDialog([&](TOpenPictureDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* b : buttons->buttons()) texts << b->text();
    for (const char* name : {"lookInLabel", "fileNameLabel"})
      texts << dialog->findChild<QLabel*>(name)->text();
    texts << dialog->windowTitle();
    fileType = dialog->findChild<QLabel*>("fileTypeLabel")->text();
  });
  // European forms ("Ficheiro"), none of Qt's English ones.
  EXPECT_EQ(texts.join('|').toStdString(), "&Abrir|Cancelar|Procurar em:|&Nome do Ficheiro:|Abrir");
  EXPECT_NE(fileType, "Files of type:");
  EXPECT_TRUE(fileType.contains("do tipo")) << fileType.toStdString();
}

TEST_F(OpenDialogTest, CancellingAddsNothing) {
  ImageFolder = ImageFolderFromDirectory(folder.path());
  picture("uma.bmp", {8, 8});
  ModalScript script;
  script.then([&](QWidget* modal) {
    if (!asOpenDialog(modal)) return false;
    QTest::keyClick(modal, Qt::Key_Escape);
    return true;
  });
  main->FileOpen1->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(main->PageControl1->count(), 0);
  EXPECT_FALSE(main->ProgressBar1->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(main->windowTitle(), "Lumeda Captura");
  EXPECT_FALSE(main->FileSave1->isEnabled());
}

// Typed from outside: a path whose completion list is showing when Return
// goes down. Afterwards Ctrl+S must reach the main window.
TEST_F(OpenDialogTest, ACompletionListLeftOpenKeepsNoGrab) {
  ImageFolder = ImageFolderFromDirectory(folder.path());
  picture("foto.bmp", {16, 16});
  picture("fotografia.bmp", {16, 16});
  QProcess typing;
  ModalScript script;
  script
      .then([&](QWidget* modal) {
        if (!asOpenDialog(modal)) return false;
        testx::Shell(QString("xdotool windowactivate --sync %1").arg(modal->winId()));
        // Never hang: a dialog still open after this long is cancelled.
        QTimer::singleShot(20000, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        typing.start("xdotool", {"type", "--delay", "15", folder.filePath("foto.bmp")});
        return true;
      })
      .then([&](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
        if (typing.state() != QProcess::NotRunning || !name->completer() ||
            !name->completer()->popup()->isVisible())
          return false;
        typing.start("xdotool", {"key", "Return"});
        return true;
      });
  main->FileOpen1->trigger();
  ASSERT_TRUE(script.done());
  typing.waitForFinished(5000);
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->TabCaption(0), "foto.bmp");
  testx::Shell(QString("xdotool windowactivate --sync %1 key ctrl+s").arg(main->winId()));
  EXPECT_TRUE(fixtures::WaitFor([&] { return QFile::exists(folder.filePath("IMG_0.jpg")); }, 3000));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
