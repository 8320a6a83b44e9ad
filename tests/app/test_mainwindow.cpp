// The main window as a user meets it: start-up state, command enabling,
// menus, tool bar, keys, tabs, zoom and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/Zoom.h"
#include "settings/EasyReg.h"
#include "settings/ImageFolder.h"
#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"
#include "support/XInput.h"
#include "support/XServer.h"

namespace {
// Hidden menus are skipped and the bar's own order is kept, so comparing the result with a list
// checks the order of the titles too.
QStringList menuTitles(QMenuBar* bar) {
  QStringList titles;
  for (QAction* a : bar->actions())
    if (a->isVisible()) titles << a->text();
  return titles;
}
}  // namespace

TEST_F(MainWindowTest, FirstStartShowsEmptyWindowWithTabCommandsGreyedOut) {
  EXPECT_EQ(main->windowTitle(), "Lumeda Captura");
  EXPECT_EQ(main->PageControl1->count(), 0);
  EXPECT_EQ(Panel(0), "");
  EXPECT_EQ(ImageFolder, "");
  for (QAction* a : {main->EditCopy1, main->EditCrop1, main->FileClose1, main->FileCloseAll1, main->FileSave1,
                     main->GravarTodas, main->FileNew1})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  for (QAction* a : {main->CaptureDesktop1, main->CaptureArea1, main->CaptureActive1, main->CaptureObject1,
                     main->Cnfigurar, main->FileExit1, main->HelpAbout1, main->FileOpen1})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_FALSE(main->EditPaste1->isEnabled());
  EXPECT_FALSE(main->TrackBar1->isEnabled());
  // The first run creates the program key, empty.
  EXPECT_FALSE(main->Reg1->ValueExists("Pasta"));
}

TEST_F(MainWindowTest, LayoutMenusToolBarAndStatusPanels) {
  EXPECT_EQ(menuTitles(main->menuBar()), QStringList({"&Ficheiro", "&Editar", "&Capturar", "&Ajuda"}));
  QStringList buttons;
  // isVisibleTo(main) asks whether a button would show if the window did. findChildren follows
  // child order, so the expected list fixes that order rather than positions on screen. Children
  // without the "ToolButton" prefix are left out.
  for (QToolButton* b : main->ToolBar2->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->isVisibleTo(main.get()) && b->objectName().startsWith("ToolButton")) buttons << b->objectName();
  EXPECT_EQ(buttons, QStringList({"ToolButton4", "ToolButton12", "ToolButton2", "ToolButton5", "ToolButton24",
                                  "ToolButton6", "ToolButton21", "ToolButton14", "ToolButton15",
                                  "ToolButton16", "ToolButton18", "ToolButton1", "ToolButton19"}));
  auto* closeButton = main->findChild<QToolButton*>("ToolButton4");
  main->UpdateControls();  // a change of the command must not take the button's own tip
  EXPECT_EQ(closeButton->toolTip(), "Fechar a imagem selecionada");
  EXPECT_EQ(main->findChild<QToolButton*>("ToolButton14")->toolTip(), "Capturar a imagem do Desktop");
  EXPECT_FALSE(main->TrackBar1->isVisibleTo(main.get()));
  EXPECT_FALSE(main->PctBtn->isVisibleTo(main.get()));
  EXPECT_FALSE(main->Label1->isVisibleTo(main.get()));
  EXPECT_FALSE(main->ProgressBar1->isVisibleTo(main.get()));
  // An ASSERT, because the loop below looks up Panel0 to Panel3 by name and dereferences the
  // result, which is null for a panel that does not exist.
  ASSERT_EQ(main->StatusBar1->PanelCount(), 4);
  const int widths[] = {400, 150, 150, 150};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(main->StatusBar1->findChild<QLabel*>(QString("Panel%1").arg(i))->width(), widths[i]);
  // Commands by name, with their captions and shortcuts.
  auto* save = main->findChild<QAction*>("FileSave1");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "Gravar");
  EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(main->FileCloseAll1->text(), "Fechat Todos");
  EXPECT_EQ(main->Cnfigurar->text(), "Cinfigurar");
  EXPECT_EQ(main->FileNew1->toolTip(), "New");
  EXPECT_EQ(main->FileNew1->property("Category").toString(), "File");
}

TEST_F(MainWindowTest, StoredFolderIsReadCreatedAndShown) {
  QTemporaryDir base;
  // Neither "capturas" nor "novas" exists yet, so start-up has to create the parent as well. The
  // closing slash is part of the stored text and must come back unchanged in ImageFolder and the
  // panel.
  const QString folder = base.path() + "/capturas/novas/";
  main->Reg1->WriteString("Pasta", folder);
  Restart();
  EXPECT_EQ(ImageFolder, folder);
  EXPECT_EQ(Panel(0), folder);
  EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(MainWindowTest, UncreatableStoredFolderDoesNotStopStartUp) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  const QString folder = file.fileName() + "/inside/";  // a file stands in the way
  main->Reg1->WriteString("Pasta", folder);
  Restart();
  // The stored folder is still displayed although no directory could be made for it.
  EXPECT_EQ(Panel(0), folder);
  EXPECT_TRUE(main->isVisible());
}

TEST_F(MainWindowTest, CtrlNNeedsAnOpenTabAndCreatesBlankTabs) {
  // FileNew1 is disabled while no tab is open, so the shortcut must leave the count at 0.
  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(main->PageControl1->count(), 0);
  AddPictureTab(20, 10);
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(main->PageControl1->count(), 2);
  // The blank tab is the second page, index 1, and its caption carries that index even though it
  // is the first blank one.
  EXPECT_EQ(main->TabCaption(1), "SemNome1");
  EXPECT_EQ(main->TabImageIndex(1), 0);
  EXPECT_EQ(main->Image->size(), QSize(105, 105));
  main->PageControl1Change();
  // A blank tab puts a single space in the size panel, unlike the empty string left when no tab is
  // open.
  EXPECT_EQ(Panel(1), " ");
}

TEST_F(MainWindowTest, CaptionsFollowThePageIndexAndAreReused) {
  AddPictureTab(10, 10);
  AddPictureTab(10, 10);
  EXPECT_EQ(main->TabCaption(0), "i_0");
  EXPECT_EQ(main->TabCaption(1), "i_1");
  main->PageControl1->setCurrentIndex(0);
  // Closing page 0 moves the tab "i_1" down to index 0. The next picture lands at index 1 and is
  // named "i_1" as well, so a caption does not identify a tab.
  main->FileClose1Execute();
  AddPictureTab(10, 10);
  EXPECT_EQ(main->TabCaption(0), "i_1");
  EXPECT_EQ(main->TabCaption(1), "i_1");
  EXPECT_EQ(main->PageControl1->currentIndex(), 1);
}

TEST_F(MainWindowTest, SelectingATabShowsItsSize) {
  AddPictureTab(1024, 768);
  main->FileNew1Execute();
  // Leaves pointer text behind on purpose, so that selecting a tab has something to reset to a
  // single space.
  main->StatusBar1->SetPanelText(StatusPanel::Pointer, "(1,2)");
  // A click on the tab bar goes through the widget's own signals, so this also covers the link
  // from a tab change to the panels.
  QTest::mouseClick(main->PageControl1->tabBar(), Qt::LeftButton, {},
                    main->PageControl1->tabBar()->tabRect(0).center());
  EXPECT_EQ(main->PageControl1->currentIndex(), 0);
  // Height comes first: the 1024 by 768 picture gives A 768 and L 1024.
  EXPECT_EQ(Panel(1), " A: 768 px  L: 1024 px ");
  EXPECT_EQ(Panel(2), " ");
  EXPECT_EQ(Panel(3), " ");
  QTest::mouseClick(main->PageControl1->tabBar(), Qt::LeftButton, {},
                    main->PageControl1->tabBar()->tabRect(1).center());
  EXPECT_EQ(Panel(1), " ");
}

struct CloseCase {
  int tabs;
  int active;
  int expectedActive;  // index among the remaining tabs
};

class CloseNeighbourTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

// Closing the active tab at index a selects a - 1. Closing index 0 wraps round to the last
// remaining tab, at index tabs - 2: with ABCD, closing A leaves BCD and selects D at index 2.
TEST_P(CloseNeighbourTest, TabBeforeTheClosedOneBecomesActive) {
  const CloseCase c = GetParam();
  for (int i = 0; i < c.tabs; ++i) {
    AddPictureTab(10 + i, 10);
    main->SetTabCaption(i, QString(QChar('A' + i)));
  }
  main->PageControl1->setCurrentIndex(c.active);
  main->FileClose1Execute();
  ASSERT_EQ(main->PageControl1->count(), c.tabs - 1);
  EXPECT_EQ(main->PageControl1->currentIndex(), c.expectedActive);
}

// In the last case the expected -1 is the current index Qt reports for a tab widget without pages.
INSTANTIATE_TEST_SUITE_P(Neighbours, CloseNeighbourTest,
                         ::testing::Values(CloseCase{4, 1, 0},     // B of ABCD -> A
                                           CloseCase{4, 0, 2},     // A -> D
                                           CloseCase{4, 3, 2},     // D -> C
                                           CloseCase{2, 0, 0},     // the other one
                                           CloseCase{1, 0, -1}));  // none left

TEST_F(MainWindowTest, ClosingTheLastTabEmptiesEveryPanelAndDisablesCommands) {
  // Gives the folder panel some text, so that the check for four empty strings covers clearing it
  // too.
  main->StatusBar1->SetPanelText(StatusPanel::Folder, "/pasta/");
  AddPictureTab(10, 10);
  main->FileClose1Execute();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Panel(i), "") << i;
  EXPECT_FALSE(main->FileSave1->isEnabled());
  for (int i = 0; i < 5; ++i) AddPictureTab(10, 10);
  // trigger() does nothing on a disabled action, so this also needs the command to have been
  // enabled again by the new tabs.
  main->FileCloseAll1->trigger();
  EXPECT_EQ(main->PageControl1->count(), 0);
  EXPECT_FALSE(main->EditCopy1->isEnabled());
}

TEST_F(MainWindowTest, ClosingFreesTheTabWidgets) {
  AddPictureTab(64, 64);
  // QPointer turns null when its object is destroyed. Both are taken before the close and read
  // straight after it, so the widgets must be gone by the time FileClose1Execute returns.
  QPointer<TImageControl> image = main->Image;
  QPointer<TScrollBox> box = main->ScrollBox;
  main->FileClose1Execute();
  EXPECT_TRUE(image.isNull());
  EXPECT_TRUE(box.isNull());
}

TEST(Zoom, SizeRuleRoundsHalvesToEvenAndIsAtLeastOne) {
  struct Case {
    int size, percent, expected;
  };
  // Halves go to the even neighbour: 101 at 50% is 50.5 and gives 50, 75 gives 37.5 and then 38,
  // 103 gives 51.5 and then 52. 40 at 1% is 0.4, which would round to 0 and is raised to 1, as is
  // a size of 0.
  const Case cases[] = {{101, 50, 50}, {75, 50, 38}, {40, 1, 1},  {640, 500, 3200}, {480, 500, 2400},
                        {103, 50, 52}, {0, 100, 1},  {0, 500, 1}, {640, 100, 640},  {3000, 50, 1500}};
  for (const Case& c : cases)
    EXPECT_EQ(ZoomSize(c.size, c.percent), c.expected) << c.size << "@" << c.percent;
  EXPECT_EQ(ZoomSize(65535, 500), 327675);  // no 32-bit overflow of the product
}

TEST_F(MainWindowTest, ZoomResizesOnlyTheActiveImageAndKeepsScrollRanges) {
  AddPictureTab(640, 480);
  // Moving the track bar is what applies the zoom: 640 and 480 at 500% become 3200 and 2400.
  main->TrackBar1->setValue(500);
  EXPECT_EQ(main->Image->size(), QSize(3200, 2400));
  // The scroll ranges stay at the unzoomed 640 by 480 while the image itself is five times as
  // large.
  EXPECT_EQ(main->ScrollBox->HorzRange(), 640);
  EXPECT_EQ(main->ScrollBox->VertRange(), 480);
  EXPECT_EQ(main->PctBtn->text(), "500%");
  // The F12 hint belongs to the tool tip while the zoom differs from 100%; after the reset the tip
  // is the bare percentage.
  EXPECT_EQ(main->TrackBar1->toolTip(), "500% - F12 Reiniciar");
  Key(Qt::Key_F12);
  EXPECT_EQ(main->Image->size(), QSize(640, 480));
  EXPECT_EQ(main->TrackBar1->value(), 100);
  EXPECT_EQ(main->TrackBar1->toolTip(), "100%");
  EXPECT_EQ(main->PctBtn->text(), "100%");
}

TEST_F(MainWindowTest, F12WithoutTabsOnlyResetsTheZoomControls) {
  // The track bar is disabled without tabs, but code can still set it. Any start value other than
  // 100 gives F12 something to undo.
  main->TrackBar1->setValue(37);
  Key(Qt::Key_F12);
  EXPECT_EQ(main->TrackBar1->value(), 100);
  EXPECT_EQ(main->PctBtn->text(), "100%");
}

TEST_F(MainWindowTest, EscapeClosesTheMainWindow) {
  ASSERT_TRUE(main->isVisible());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, RegistryErrorsReachTheGeneralErrorReport) {
  // A damaged settings database: start-up shows the error and goes on.
  QDir().mkpath(configDir.path() + "/lumeda");
  QFile db(configDir.path() + "/lumeda/registry.db");
  ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Plain 'x' bytes are no valid database. Their count, 4096, is compared at the end to notice a
  // file that was recreated or truncated.
  db.write(QByteArray(4096, 'x'));
  db.close();
  // The restart runs inside the helper, which catches the text of the message shown meanwhile. The
  // damaged file must be written and closed before this.
  const QString shown = MessageShownBy([this] { Restart(); });
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(Panel(0), "");
  // Command enabling stands although start-up stopped short: no tab, no tab commands.
  for (QAction* a : {main->EditCopy1, main->EditCrop1, main->FileClose1, main->FileCloseAll1, main->FileSave1,
                     main->GravarTodas, main->FileNew1})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  // The damaged file is left as it was for the user to look at.
  EXPECT_EQ(QFileInfo(db.fileName()).size(), 4096);
}

TEST_F(MainWindowTest, DoubleClickShowsThePictureAloneUntilAKeyIsTyped) {
  AddPictureTab(64, 48);
  // Remembers the global viewer, so the test can tell that a double click neither uses it nor
  // leaves the global pointing elsewhere.
  TFullScreen* const startUpViewer = FullScreen;
  QImage shown;
  ModalScript script;
  // The step is queued before the double click because the viewer is modal and has to be dealt
  // with while it is open.
  script.then([&](QWidget* modal) {
    auto* viewer = qobject_cast<TFullScreen*>(modal);
    if (!viewer) return false;
    EXPECT_NE(viewer, startUpViewer);  // each double click has a viewer of its own
    // The picture is copied out while the viewer exists. QImage comparison also looks at the pixel
    // format, hence the conversion to RGB32 before comparing with the pattern.
    shown = viewer->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::keyClick(viewer, Qt::Key_A);
    return true;
  });
  QTest::mouseDClick(main->Image, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(script.done());
  EXPECT_EQ(shown, PatternImage(64, 48));
  EXPECT_EQ(FullScreen, startUpViewer);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // A blank tab shows nothing and reports nothing.
  main->FileNew1Execute();
  // No script step is waiting this time, so a viewer opened here would have nothing to close it.
  QTest::mouseDClick(main->Image, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Hovering a tool button or a menu entry with the real pointer shows its tool
// tip at most: the four panels stay in the status bar.
TEST_F(MainWindowTest, HintsNeverReplaceTheStatusPanels) {
  main->StatusBar1->SetPanelText(StatusPanel::Folder, "/pasta/");
  auto* folderPanel = main->StatusBar1->findChild<QLabel*>("Panel0");
  // A temporary QStatusBar message hides the ordinary widgets in the bar, so both signs are
  // checked: no message text, and a folder panel still visible.
  auto panelsStay = [&] { return main->StatusBar1->currentMessage().isEmpty() && folderPanel->isVisible(); };

  // Parks the pointer in the corner first, so that moving onto the button is a real entry.
  xin::MoveTo(0, 0);
  auto* button = main->findChild<QToolButton*>("ToolButton14");
  const QPoint onButton = RootPoint(button, button->rect().center());
  xin::MoveTo(onButton.x(), onButton.y());
  // Pointer events arrive through the X server some time after the move. Without this wait the
  // panels could be checked before the hover has happened.
  ASSERT_TRUE(fixtures::WaitFor([&] { return button->underMouse(); }));
  EXPECT_TRUE(panelsStay());

  auto* file = main->findChild<QMenu*>("Ficheiro1");
  const QRect title = main->menuBar()->actionGeometry(file->menuAction());
  const QPoint onTitle = RootPoint(main->menuBar(), title.center());
  xin::MoveTo(onTitle.x(), onTitle.y());
  xin::Button(1, true);
  xin::Button(1, false);
  ASSERT_TRUE(fixtures::WaitFor([&] { return file->isVisible(); }));
  auto* entry = file->findChild<QAction*>("CnfigurarMenuItem");
  ASSERT_NE(entry, nullptr);
  const QPoint onEntry = file->mapToGlobal(file->actionGeometry(entry).center());
  // Two moves one pixel apart give the menu motion over the entry even if the pointer already
  // rested at the target.
  xin::MoveTo(onEntry.x(), onEntry.y() - 1);
  xin::MoveTo(onEntry.x(), onEntry.y());
  // The entry must be the active one before the panels are checked, as that is the moment a hint
  // would appear.
  ASSERT_TRUE(fixtures::WaitFor([&] { return file->activeAction() == entry; }));
  EXPECT_TRUE(panelsStay());
  // Closes the popup before the test ends, so that an open menu does not keep hold of keyboard and
  // pointer.
  xin::Key("Escape");
  EXPECT_TRUE(fixtures::WaitFor([&] { return !file->isVisible(); }));
  EXPECT_EQ(Panel(0), "/pasta/");
}
