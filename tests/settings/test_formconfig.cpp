// The configuration window: its layout and texts, and choosing the image folder
// through the real Qt directory dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "settings/ImageFolder.h"
#include "settings/ScreenDelay.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

namespace {

// Runs `action` on the folder dialog as soon as it is up, from inside its
// modal loop. Gives up (and fails) after a while rather than hanging.
void WhenFolderDialogOpens(std::function<void(QFileDialog*)> action) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->objectName() == "sFolderDialog" && dialog->isVisible()) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      action(dialog);
    } else if (clock->elapsed() > 10000) {
      timer->stop();
      ADD_FAILURE() << "the folder dialog did not open";
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    }
  });
  timer->start(20);
}

// Types an absolute folder into the dialog and confirms it with Return.
void TypeFolder(QFileDialog* dialog, const QString& folder) {
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  // Set as a whole (as if pasted): typed key by key, the completer's popup
  // would take the keys.
  edit->setText(folder);
  QTest::keyClick(edit, Qt::Key_Return);
}

void Cancel(QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }

class FormConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageFolder.clear();
    form = std::make_unique<TFormConfig>();
    FormConfig = form.get();
  }
  void TearDown() override {
    FormConfig = nullptr;
    form.reset();
    ImageFolder.clear();
  }

  // Clicks "Pasta" and lets `action` answer the dialog.
  void ChooseWith(std::function<void(QFileDialog*)> action) {
    WhenFolderDialogOpens(std::move(action));
    form->bPastaClick();
  }
  void Choose(const QString& folder) {
    ChooseWith([folder](QFileDialog* d) { TypeFolder(d, folder); });
  }

  std::unique_ptr<TFormConfig> form;
};

TEST_F(FormConfigTest, WindowAndControls) {
  EXPECT_EQ(form->objectName(), "FormConfig");
  EXPECT_EQ(form->windowTitle(), "Lumeda Captura | Configuração");
  EXPECT_EQ(form->size(), QSize(416, 94));
  EXPECT_FALSE(form->windowIcon().isNull());

  EXPECT_EQ(form->Label2->text(), "Define aqui a pasta onde as imagens irão ser gravadas");
  EXPECT_EQ(form->Label2->pos(), QPoint(8, 15));

  struct Control {
    QWidget* widget;
    const char* name;
    QRect geometry;
  } controls[] = {
      {form->sPasta, "sPasta", {8, 34, 393, 21}},
      {form->BitBtn1, "BitBtn1", {335, 61, 70, 25}},
      {form->bPasta, "bPasta", {8, 61, 70, 25}},
      {form->edScreenDelay, "edScreenDelay", {250, 102, 71, 21}},
      {form->UpDown1, "UpDown1", {321, 102, 25, 21}},
  };
  for (const Control& c : controls) {
    EXPECT_EQ(c.widget->objectName(), c.name);
    EXPECT_EQ(c.widget->geometry(), c.geometry) << c.name;
    EXPECT_EQ(form->findChild<QWidget*>(c.name), c.widget) << c.name;
  }
  EXPECT_FALSE(form->sPasta->isEnabled());
  EXPECT_TRUE(form->sPasta->text().isEmpty());
  EXPECT_EQ(form->BitBtn1->text(), "Fechar");
  EXPECT_EQ(form->bPasta->text(), "Pasta");
  EXPECT_FALSE(form->bPasta->icon().isNull());
  EXPECT_EQ(form->sFolder->objectName(), "sFolder");
  EXPECT_TRUE(form->sFolder->Directory().isEmpty());

  // The unused delay field.
  EXPECT_EQ(form->Label1->text(), "Tempo de espera para a caprurada imagem:");
  EXPECT_EQ(form->Label1->pos(), QPoint(18, 105));
  EXPECT_EQ(form->edScreenDelay->text(), "500");
  EXPECT_EQ(form->UpDown1->minimum(), 1);
  EXPECT_EQ(form->UpDown1->maximum(), 1000);
  EXPECT_EQ(form->UpDown1->singleStep(), 5);
  EXPECT_EQ(form->UpDown1->value(), 500);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (QWidget* hidden : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->edScreenDelay),
                          static_cast<QWidget*>(form->UpDown1)})
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  EXPECT_TRUE(form->bPasta->isVisible());
  form->UpDown1->stepUp();
  EXPECT_EQ(form->edScreenDelay->text(), "505");
  form->hide();
}

TEST_F(FormConfigTest, ChoosingAFolderSetsBoxAndImageFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Choose(dir.path());
  EXPECT_EQ(form->sPasta->text(), dir.path());
  EXPECT_EQ(form->sFolder->Directory(), dir.path());
  EXPECT_EQ(ImageFolder, dir.path() + "/");
}

TEST_F(FormConfigTest, RootFolderEndsWithOneSlash) {
  Choose("/");
  EXPECT_EQ(form->sPasta->text(), "/");
  EXPECT_EQ(ImageFolder, "/");
}

TEST_F(FormConfigTest, CancelKeepsEverything) {
  // Cancelling with nothing chosen yet, after one choice, and after two.
  QTemporaryDir first, second;
  ImageFolder = "/before/";
  form->sPasta->setText("/before/");
  ChooseWith(Cancel);
  EXPECT_EQ(form->sPasta->text(), "/before/");
  EXPECT_EQ(ImageFolder, "/before/");
  EXPECT_TRUE(form->sFolder->Directory().isEmpty());

  Choose(first.path());
  ChooseWith(Cancel);
  EXPECT_EQ(form->sPasta->text(), first.path());
  EXPECT_EQ(ImageFolder, first.path() + "/");
  EXPECT_EQ(form->sFolder->Directory(), first.path());

  Choose(second.path());
  Choose(first.path());
  ChooseWith(Cancel);
  EXPECT_EQ(ImageFolder, first.path() + "/");
  EXPECT_EQ(form->sFolder->Directory(), first.path());
}

TEST_F(FormConfigTest, AFolderWhoseNameIsNotValidUtf8IsRefusedWhenChosen) {
  QTemporaryDir dir;
  const QByteArray real = QFile::encodeName(dir.path()) + "/caf\xe9";
  ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
  // Qt shows the name with a replacement character; an earlier start-up made
  // a folder of that look-alike name, so the dialog accepts it.
  const QString lookAlike = QFile::decodeName(real);
  ASSERT_TRUE(QDir().mkdir(lookAlike));
  ImageFolder = "/before/";
  form->sPasta->setText("/before/");
  QString shown;
  ModalScript script;
  script.then(ModalScript::AcceptMessageBox(&shown));
  Choose(lookAlike);
  EXPECT_TRUE(shown.contains("não é um caminho utilizável")) << shown.toStdString();
  EXPECT_EQ(ImageFolder, "/before/");
  EXPECT_EQ(form->sPasta->text(), "/before/");
}

TEST_F(FormConfigTest, DialogOpensOnTheFolderLastChosen) {
  QTemporaryDir dir;
  Choose(dir.path());
  QString openedOn;
  ChooseWith([&](QFileDialog* d) {
    openedOn = d->directory().absolutePath();
    Cancel(d);
  });
  EXPECT_EQ(openedOn, dir.path());
}

// The whole round as the main window runs it: the folder is put into the box,
// the window is shown modally, "Pasta" opens the dialog on that folder, a new
// folder is chosen, "Fechar" closes with OK; opened again, the box keeps it.
TEST_F(FormConfigTest, ModalRoundOpensOnTheShownFolder) {
  QTemporaryDir shown, chosen;
  ImageFolder = shown.path() + "/";
  form->sPasta->setText(ImageFolder);

  QString openedOn;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    WhenFolderDialogOpens([&](QFileDialog* d) {
      openedOn = d->directory().absolutePath();
      TypeFolder(d, chosen.path());
      QTimer::singleShot(0, [&] { QTest::mouseClick(form->BitBtn1, Qt::LeftButton); });
    });
    QTest::mouseClick(form->bPasta, Qt::LeftButton);
  });
  EXPECT_EQ(form->exec(), 1);
  EXPECT_EQ(openedOn, shown.path());
  EXPECT_EQ(ImageFolder, chosen.path() + "/");
  EXPECT_EQ(form->sPasta->text(), chosen.path());

  // Second opening: the box kept its text and the dialog opens on it.
  openedOn.clear();
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    WhenFolderDialogOpens([&](QFileDialog* d) {
      openedOn = d->directory().absolutePath();
      Cancel(d);
      QTimer::singleShot(0, [&] { QTest::mouseClick(form->BitBtn1, Qt::LeftButton); });
    });
    QTest::mouseClick(form->bPasta, Qt::LeftButton);
  });
  EXPECT_EQ(form->exec(), 1);
  EXPECT_EQ(openedOn, chosen.path());
  EXPECT_EQ(ImageFolder, chosen.path() + "/");
}

// The window system's close command cancels the window (modal result 2) and
// changes nothing.
TEST_F(FormConfigTest, CloseBoxCancels) {
  ImageFolder = "/kept/";
  form->sPasta->setText("/kept/");
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Managed by the window manager, which is what the close command needs.
    fixtures::WaitFor([&] { return form->isActiveWindow(); });
    testx::Shell(QString("wmctrl -i -c 0x%1").arg(form->winId(), 0, 16));
  });
  QTimer::singleShot(15000, form.get(), [f = form.get()] { f->done(99); });  // never hang
  EXPECT_EQ(form->exec(), 2);
  EXPECT_EQ(ImageFolder, "/kept/");
  EXPECT_EQ(form->sPasta->text(), "/kept/");
}

}  // namespace
