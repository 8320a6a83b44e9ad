// Saving tabs with automatic names, opening picture files, and the image
// folder, through the main window's commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/PictureFixtures.h"
#include "settings/EasyReg.h"
#include "settings/ImageFolder.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

namespace {
// Lists plain files only, sorted by name, so a test can compare the whole folder with a literal
// list. Subfolders and hidden files do not appear, and a folder that does not exist gives an empty
// list.
QStringList imagesIn(const QString& folder) {
  QStringList names = QDir(folder).entryList({"*"}, QDir::Files, QDir::Name);
  return names;
}

// Only the name matters to the callers: the one byte is no picture, but the file occupies its
// number, which the next save has to skip.
void touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
}

// A file that cannot be opened gives an empty array, which then fails the caller's comparison with
// real JPEG bytes.
QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}
}  // namespace

// Sets an image folder after the base set-up, so that saves go straight to writing instead of
// opening the folder prompt. The folder is temporary and private to each test, so numbering starts
// from an empty folder.
class SaveTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ImageFolder = ImageFolderFromDirectory(folder.path());
  }
  QString file(const QString& name) const { return folder.filePath(name); }
  QTemporaryDir folder;
};

TEST_F(SaveTest, SaveTakesTheLowestFreeNumberFromZero) {
  AddPictureTab(32, 24);
  main->FileSave1->trigger();
  EXPECT_EQ(imagesIn(folder.path()), QStringList({"IMG_0.jpg"}));
  EXPECT_EQ(main->TabCaption(0), "IMG_0.jpg");
  // With 0 and 2 taken, the next save fills the gap at 1 and the one after passes over 2 to reach
  // 3. Saving the same tab again makes a new file each time and renames the tab after it.
  touch(file("IMG_2.jpg"));
  main->FileSave1->trigger();
  main->FileSave1->trigger();
  EXPECT_EQ(imagesIn(folder.path()), QStringList({"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}));
  EXPECT_EQ(main->TabCaption(0), "IMG_3.jpg");
  // The file holds the picture.
  TPicture saved;
  ASSERT_TRUE(saved.LoadFromFile(file("IMG_3.jpg")));
  EXPECT_EQ(saved.Width(), 32);
  EXPECT_EQ(saved.Height(), 24);
}

TEST_F(SaveTest, SaveAllStartsAtOneForEveryTabAndRestoresTheActiveTab) {
  // Numbers 1 and 3 are occupied, so the first tab gets 2 and the second gets 4.
  touch(file("IMG_1.jpg"));
  touch(file("IMG_3.jpg"));
  AddPictureTab(10, 10);
  AddPictureTab(12, 12);
  main->PageControl1->setCurrentIndex(0);
  main->GravarTodas->trigger();
  EXPECT_EQ(main->TabCaption(0), "IMG_2.jpg");
  EXPECT_EQ(main->TabCaption(1), "IMG_4.jpg");
  EXPECT_EQ(main->PageControl1->currentIndex(), 0);
  // A second run overwrites nothing: 1 to 4 are now taken, so the tabs move on to 5 and 6. Two
  // touched files and four written ones make the six counted below.
  main->GravarTodas->trigger();
  EXPECT_EQ(main->TabCaption(0), "IMG_5.jpg");
  EXPECT_EQ(main->TabCaption(1), "IMG_6.jpg");
  EXPECT_EQ(imagesIn(folder.path()).size(), 6);
}

TEST_F(SaveTest, AnUnwritableFolderShowsTheErrorAndKeepsTheTab) {
  AddPictureTab(16, 16);
  const QString gone = folder.filePath("removida");
  QDir().mkpath(gone);
  // The folder exists while its name is turned into ImageFolder and is removed straight after, so
  // the setting is well formed but its target is gone by the time of the save.
  ImageFolder = ImageFolderFromDirectory(gone);
  QDir(gone).removeRecursively();
  QString shown;
  ModalScript script;
  // The script must be set up before the trigger, because the trigger returns only after the
  // message box has been closed.
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->FileSave1->trigger();
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(main->TabCaption(0), "i_0");
  // The save must not bring the missing folder back to make room for its file.
  EXPECT_FALSE(QDir(gone).exists());
  EXPECT_EQ(imagesIn(folder.path()), QStringList());
}

TEST_F(SaveTest, ABlankTabIsNotWritten) {
  main->FileNew1->setEnabled(true);
  // Adds a tab without loading a picture, so the save has nothing to write and must answer with a
  // message.
  main->AddControls();
  QString shown;
  ModalScript script;
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->FileSave1->trigger();
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(imagesIn(folder.path()), QStringList());
}

// Uses the base fixture, which leaves ImageFolder unset; that is what makes the save ask. The
// chosen path is kept with a slash added at its end.
TEST_F(MainWindowTest, FirstSaveAsksForTheFolderAndRemembersItAcrossRestarts) {
  QTemporaryDir chosen;
  AddPictureTab(8, 8);
  ModalScript script;
  script.then(ModalScript::ChooseInFileDialog(chosen.path()));
  main->FileSave1->trigger();
  EXPECT_EQ(ImageFolder, chosen.path() + "/");
  EXPECT_EQ(Panel(0), chosen.path() + "/");
  EXPECT_TRUE(QFile::exists(chosen.filePath("IMG_0.jpg")));
  // After the restart the folder can only come from the stored value "Pasta", which shows that the
  // first save wrote it and did not just keep it in memory.
  Restart();
  EXPECT_EQ(ImageFolder, chosen.path() + "/");
  EXPECT_EQ(main->Reg1->ReadString("Pasta"), chosen.path() + "/");
}

TEST_F(MainWindowTest, CancellingTheFolderPromptCancelsTheSave) {
  AddPictureTab(8, 8);
  ModalScript script;
  script.then([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return false;
    dialog->reject();
    return true;
  });
  main->FileSave1->trigger();
  EXPECT_EQ(ImageFolder, "");
  // ValueExists tells a value that was never written from an empty one. Here nothing may be
  // stored, while closing the configuration window in the next test does store an empty text.
  EXPECT_FALSE(main->Reg1->ValueExists("Pasta"));
  EXPECT_EQ(main->TabCaption(0), "i_0");
}

TEST_F(MainWindowTest, ClosingTheConfigurationWindowOnAFirstRunWritesAnEmptyFolder) {
  ModalScript script;
  script.then([&](QWidget* w) {
    if (w != FormConfig) return false;
    FormConfig->close();
    return true;
  });
  main->Cnfigurar->trigger();
  EXPECT_TRUE(main->Reg1->ValueExists("Pasta"));
  EXPECT_EQ(main->Reg1->ReadString("Pasta"), "");
  Restart();
  EXPECT_EQ(ImageFolder, "");
}

// Inherits the preset image folder, so a test can open a picture and save it again without meeting
// the folder prompt.
class OpenTest : public SaveTest {
 protected:
  // Opens path through the open dialog; returns the text of any message
  // shown, with its reason, when it gives one, on a line of its own.
  QString open(const QString& path) {
    QString shown;
    ModalScript script;
    script.then(ModalScript::ChooseInFileDialog(path));
    // This step comes into play only if the open reports something. When it succeeds no box
    // appears and shown stays empty, so callers read "" as success.
    script.then([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      shown = box->text() + (box->informativeText().isEmpty() ? "" : "\n" + box->informativeText());
      box->accept();
      return true;
    });
    main->FileOpen1->trigger();
    return shown;
  }
  // Writes image as a JPEG file into the folder; returns its path.
  QString jpegFile(const QString& name, const QImage& image) {
    const QString path = folder.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(EncodeJpeg(TBitmap(image)));
    return path;
  }
};

TEST_F(OpenTest, AJpegOpensAsItselfAndSavesByteForByte) {
  TBitmap bitmap(PatternImage(120, 80));
  const QByteArray jpeg = EncodeJpeg(bitmap);
  const QString path = folder.filePath("foto.jpg");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(jpeg);
  // Closing flushes the buffered bytes to disk; f is still in scope, so without this the program
  // could read an incomplete file.
  f.close();
  EXPECT_EQ(open(path), "");
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->TabCaption(0), "foto.jpg");
  EXPECT_EQ(main->TabImageIndex(0), 0);
  EXPECT_EQ(main->ActivePage()->Tag->Picture().GetKind(), TPicture::Kind::Jpeg);
  // The height comes first: for this 120 x 80 picture A shows 80 and L shows 120.
  EXPECT_EQ(main->Image->toolTip(), "A: 80 px  L: 120 px");
  EXPECT_EQ(main->ScrollBox->HorzRange(), 120);
  EXPECT_FALSE(main->ProgressBar1->isVisible());
  EXPECT_EQ(main->windowTitle(), "Lumeda Captura");
  main->FileSave1->trigger();
  // JPEG is lossy, so encoding the decoded pixels again would not be sure to give the same bytes.
  // Equality here means the save wrote out the data it had read.
  EXPECT_EQ(readAll(file("IMG_0.jpg")), jpeg);
}

TEST_F(OpenTest, OpenedPicturesAreSizedAtTheCurrentZoom) {
  const QString path = folder.filePath("grande.bmp");
  ASSERT_TRUE(PatternImage(300, 200).save(path, "BMP"));
  // The zoom is set before the open, so the new tab has to pick it up: 300 x 200 at 50 is shown as
  // 150 x 100. The picture itself keeps its full size, as the last check shows.
  main->TrackBar1->setValue(50);
  open(path);
  EXPECT_EQ(main->Image->size(), QSize(150, 100));
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), PatternImage(300, 200));
}

TEST_F(OpenTest, AFileThatCannotBeLoadedSaysWhyAndLeavesAnEmptyTab) {
  const QByteArray goodJpeg = EncodeJpeg(TBitmap(PatternImage(64, 64)));
  QByteArray goodBmp, goodPng;
  {
    QBuffer b(&goodBmp);
    b.open(QIODevice::WriteOnly);
    PatternImage(64, 64).save(&b, "BMP");
    QBuffer p(&goodPng);
    p.open(QIODevice::WriteOnly);
    PatternImage(64, 64).save(&p, "PNG");
  }
  QByteArray damagedJpeg = goodJpeg;
  // Overwrites every seventh byte from offset 200 on. The first 200 bytes and the last two, JPEG's
  // end marker, stay as they were, so the file is still recognised as a JPEG and fails as damaged,
  // not as unknown.
  for (int i = 200; i < damagedJpeg.size() - 2; i += 7) damagedJpeg[i] = char(0xff);
  struct Bad {
    const char* name;
    QByteArray bytes;
    QString reason;
  };
  // The reasons are looked for inside the message, so the stem "danificad" matches whichever
  // ending the text uses.
  const QString notAPicture = "não é uma imagem num formato conhecido", damaged = "danificad";
  const Bad files[] = {
      {"vazia.png", QByteArray(), notAPicture},
      {"texto.png", "isto não é uma imagem\n", notAPicture},
      {"texto.jpg", "isto também não\n", notAPicture},
      {"truncada.png", goodPng.left(goodPng.size() / 2), damaged},
      {"truncada.jpg", goodJpeg.left(goodJpeg.size() / 3), damaged},
      {"danificada.jpg", damagedJpeg, damaged},
      {"truncada.bmp", goodBmp.left(60), damaged},
      {"gigante.png", fixtures::PngHeader(20000, 20000), "demasiado grande: 20000 x 20000"},
      // Read by no one: the open does not wait for a writer.
      {"pipe.png", {}, "Não foi possível abrir"},
  };
  int tabs = 0;
  for (const Bad& bad : files) {
    SCOPED_TRACE(bad.name);
    const QString path = folder.filePath(bad.name);
    // This row needs a named pipe instead of a file, so its bytes go unused. An ordinary blocking
    // open for reading would hang the test here.
    if (QString(bad.name) == "pipe.png")
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
      ASSERT_TRUE(fixtures::WriteFile(path, bad.bytes));
    const QString shown = open(path);
    EXPECT_EQ(shown.section('\n', 0, 0), "Erro ao carregar imagem");
    EXPECT_TRUE(shown.section('\n', 1).contains(bad.reason)) << shown.toStdString();
    // The open's tab stays, empty, under its provisional caption.
    ++tabs;
    // Each failure adds one tab and none is reused, so the captions run from i_0 for the first
    // file to i_8 for the ninth.
    ASSERT_EQ(main->PageControl1->count(), tabs);
    EXPECT_EQ(main->TabCaption(tabs - 1), QString("i_%1").arg(tabs - 1));
    EXPECT_TRUE(main->ActivePage()->Tag->Picture().Empty());
    EXPECT_FALSE(main->ProgressBar1->isVisible());
    // No override cursor may be left behind on the failure path either, or the application would
    // go on showing it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(OpenTest, ANameWithoutExtensionLooksForABitmap) {
  ASSERT_TRUE(PatternImage(40, 30).save(folder.filePath("semext.bmp"), "BMP"));
  EXPECT_EQ(open(folder.filePath("semext")), "");
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->TabCaption(0), "semext.bmp");
}

// A JPEG tab works from its decoded pixels everywhere: the band is shown over
// them, and copy, crop and the full-screen view take them, never the band.
TEST_F(OpenTest, AJpegTabWorksFromItsDecodedPixels) {
  const QString path = jpegFile("foto.jpg", PatternImage(120, 80));
  // The reference goes through the program's own decoder, since the lossy JPEG does not give back
  // the exact pixels of PatternImage.
  TPicture reference;
  ASSERT_TRUE(reference.LoadFromFile(path));
  const QImage decoded = reference.Bitmap().Image();
  open(path);
  ASSERT_EQ(main->PageControl1->count(), 1);
  TImageControl* image = main->Image;
  ASSERT_EQ(image->Picture().GetKind(), TPicture::Kind::Jpeg);

  Drag(image, {10, 10}, {40, 30});
  ASSERT_TRUE(image->BandVisible());
  const QImage screen = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The band inverts what lies under it. Column 10 is its left edge, and row 20 falls between its
  // ends at 10 and 30. The complement flips the alpha byte too, so the OR makes it opaque again.
  EXPECT_EQ(screen.pixel(10, 20), ~decoded.pixel(10, 20) | 0xff000000u);  // on the band
  EXPECT_EQ(screen.pixel(20, 20), decoded.pixel(20, 20));                 // inside it

  main->EditCopy1->trigger();
  // The whole picture is copied although a band is drawn, and without the band's inverted pixels.
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), decoded);

  QImage viewed;
  ModalScript script;
  script.then([&](QWidget* modal) {
    auto* viewer = qobject_cast<TFullScreen*>(modal);
    if (!viewer) return false;
    // The pixels are taken while the viewer is still open; the key press that follows closes it
    // and lets the double click below return.
    viewed = viewer->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::keyClick(viewer, Qt::Key_A);
    return true;
  });
  QTest::mouseDClick(image, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(viewed, decoded);

  Drag(image, {10, 10}, {40, 30});
  main->EditCrop1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 2);
  // The end corner is exclusive: a drag from (10, 10) to (40, 30) crops 30 x 20 pixels.
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), decoded.copy(10, 10, 30, 20));
}

// Decoding shows its progress in the caption and the bar while the file opens.
TEST_F(OpenTest, OpeningAJpegShowsItsProgress) {
  const QString path = jpegFile("grande.jpg", PatternImage(1200, 1600));
  QStringList titles;
  bool barShownThroughout = true;
  QObject::connect(main.get(), &QWidget::windowTitleChanged, main.get(), [&](const QString& title) {
    titles << title;
    // The bar is checked at the moment each percentage appears, because it is hidden again by the
    // time the open returns.
    if (title.endsWith('%')) barShownThroughout = barShownThroughout && main->ProgressBar1->isVisible();
  });
  open(path);
  // At least five percentages and then the plain title. Starting last at -1 lets the first one be
  // 0%, and from there each must be higher than the one before.
  ASSERT_GE(titles.size(), 6);
  EXPECT_EQ(titles.last(), "Lumeda Captura");
  int last = -1;
  for (const QString& t : titles.mid(0, titles.size() - 1)) {
    ASSERT_TRUE(t.endsWith('%')) << t.toStdString();
    const int percent = t.chopped(1).toInt();
    EXPECT_GT(percent, last) << t.toStdString();
    last = percent;
  }
  EXPECT_EQ(main->ProgressBar1->value(), 100);  // the end of decoding sets it full
  EXPECT_TRUE(barShownThroughout);
  EXPECT_FALSE(main->ProgressBar1->isVisible());
  EXPECT_EQ(main->windowTitle(), "Lumeda Captura");
}

// A tab that cannot be written stops "GravarTodas" there: the tabs before it
// are saved, it and the ones after keep their captions, and it stays active.
TEST_F(SaveTest, SaveAllStopsAtATabThatCannotBeWritten) {
  AddPictureTab(10, 10);
  // A JPEG stores its width in 16 bits, so 65535 is the limit and 70000 cannot be encoded.
  AddPictureTab(70000, 1);  // wider than a JPEG file can be
  AddPictureTab(12, 12);
  main->PageControl1->setCurrentIndex(2);
  QString shown;
  ModalScript script;
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->GravarTodas->trigger();
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(imagesIn(folder.path()), QStringList({"IMG_1.jpg"}));
  EXPECT_EQ(main->TabCaption(0), "IMG_1.jpg");
  EXPECT_EQ(main->TabCaption(1), "i_1");
  EXPECT_EQ(main->TabCaption(2), "i_2");
  // Tab 2 was active before the command. After a full run the earlier tab is restored, but here
  // the failing tab is left in front so the user can see which one it was.
  EXPECT_EQ(main->PageControl1->currentIndex(), 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class StoreErrorTest : public MainWindowTest {
 protected:
  // Spoils the settings database behind the running program's back.
  void damageStore() {
    db.setFileName(configDir.filePath("lumeda/registry.db"));
    // Truncating rewrites the same file instead of replacing it, so a handle the program already
    // holds sees the damage too.
    ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
    db.write(QByteArray(4096, 'x'));
    db.close();
  }
  QFile db;
};

// The folder prompt's choice cannot be stored: the error is shown, nothing is
// written, the damaged store is left alone, and the folder holds for the
// next save, which asks nothing.
TEST_F(StoreErrorTest, DuringTheSavePrompt) {
  QTemporaryDir chosen;
  AddPictureTab(8, 8);
  // The damage comes after start-up, so the window has read a sound store and only the later write
  // fails.
  damageStore();
  QString shown;
  ModalScript script;
  script.then(ModalScript::ChooseInFileDialog(chosen.path()));
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->FileSave1->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(imagesIn(chosen.path()), QStringList());
  EXPECT_EQ(main->TabCaption(0), "i_0");
  // The size is still that of the junk written by damageStore, so the program has not recreated or
  // extended the file.
  EXPECT_EQ(QFileInfo(db.fileName()).size(), 4096);
  bool asked = false;
  ModalScript again;
  again.then([&](QWidget* modal) {
    asked = true;
    // Rejecting an unexpected dialog lets the trigger return, so the test fails on asked instead
    // of hanging.
    static_cast<QDialog*>(modal)->reject();
    return true;
  });
  main->FileSave1->trigger();
  EXPECT_FALSE(asked);
  EXPECT_EQ(imagesIn(chosen.path()), QStringList({"IMG_0.jpg"}));
}

TEST_F(StoreErrorTest, DuringConfigurar) {
  const QString before = ImageFolder;
  damageStore();
  QString shown;
  ModalScript script;
  script.then([&](QWidget* w) {
    if (w != FormConfig) return false;
    FormConfig->close();
    return true;
  });
  // The order matters: the window closes first, and the attempt to store its folder then brings up
  // the error. The folder in use must stay as it was.
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->Cnfigurar->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(ImageFolder, before);
  EXPECT_EQ(QFileInfo(db.fileName()).size(), 4096);
  EXPECT_TRUE(main->isVisible());
}

TEST_F(SaveTest, AStoredFolderTextNamingNoUsableFolderCreatesNothingAndSavingSaysWhy) {
  // Texts another program may have put into the settings.
  const QString base = folder.path();
  // One text holds the character that stands for undecodable bytes, the other a NUL. A NUL ends a
  // path for the system, so "a", NUL, "b" could be taken for a folder named "a"; the check for an
  // empty base folder would catch that.
  const QStringList stored = {base + "/caf" + QChar(QChar::ReplacementCharacter) + "/",
                              base + "/a" + QChar(0) + "b/"};
  for (const QString& value : stored) {
    SCOPED_TRACE(value.toStdString());
    main->Reg1->WriteString("Pasta", value);
    Restart();
    // The text must come back from the store unchanged, NUL included, or the save below would be
    // tried with some other folder.
    ASSERT_EQ(ImageFolder, value);
    AddPictureTab(8, 8);
    QString shown;
    ModalScript script;
    script.then(ModalScript::AcceptMessageBox(&shown));
    main->FileSave1->trigger();
    EXPECT_TRUE(shown.contains("não é um caminho utilizável")) << shown.toStdString();
    EXPECT_EQ(main->TabCaption(0), "i_0");
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }
}

TEST_F(OpenTest, ALongOpenShowsItsProgressWithACancel) {
  // Within the scan limits, but long to decode: 8192 x 4096 in 24 scans.
  const QByteArray jpeg =
      fixtures::ScriptedJpeg(fixtures::MakePixels(8192, 4096), fixtures::SingleCoefficientScans(24));
  ASSERT_FALSE(jpeg.isEmpty());
  const QString path = folder.filePath("longa.jpg");
  ASSERT_TRUE(fixtures::WriteFile(path, jpeg));
  // With no delay the progress dialog appears at once, so the test does not depend on how fast the
  // machine decodes.
  main->OpenProgressDelayMs = 0;
  bool cancelled = false;
  QString shown;
  ModalScript script;
  script.then(ModalScript::ChooseInFileDialog(path));
  script.then([&](QWidget* modal) {
    auto* progress = qobject_cast<QProgressDialog*>(modal);
    if (!progress) return false;
    EXPECT_EQ(progress->objectName(), "OpenProgress");
    auto* button = progress->findChild<QPushButton*>();
    EXPECT_EQ(button ? button->text() : QString(), "Cancelar");
    if (button) button->click();
    cancelled = true;
    return true;
  });
  // This step is there to catch an error box that must not come. If one did, it would be closed
  // and its text would fail the check on shown.
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->FileOpen1->trigger();
  ASSERT_TRUE(cancelled);
  // A cancelled open is not an error: its tab stays, empty, without a message.
  EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_TRUE(main->ActivePage()->Tag->Picture().Empty());
  EXPECT_EQ(main->TabCaption(0), "i_0");
  EXPECT_FALSE(main->ProgressBar1->isVisible());
}
