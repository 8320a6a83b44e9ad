// The image tabs of the main window: creating, selecting and closing them,
// the status bar, decoding progress, new images, the full-screen view and
// the about window. (Zoom: FrmMainZoom.cpp; clipboard: FrmMainClipboard.cpp.)
#include <QApplication>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/FrmMain.h"
#include "app/ImageList.h"
#include "app/USobre.h"
#include "app/fullscrn.h"

// ---- tabs ----------------------------------------------------------------

TTabSheet* TFormMain::Page(int index) const { return qobject_cast<TTabSheet*>(PageControl1->widget(index)); }

TTabSheet* TFormMain::ActivePage() const { return qobject_cast<TTabSheet*>(PageControl1->currentWidget()); }

QString TFormMain::TabCaption(int index) const { return PageControl1->tabText(index).replace("&&", "&"); }

void TFormMain::SetTabCaption(int index, const QString& caption) {
  // '&' would otherwise mark a mnemonic in a tab's text.
  PageControl1->setTabText(index, QString(caption).replace("&", "&&"));
}

int TFormMain::TabImageIndex(int index) const {
  const TTabSheet* page = Page(index);
  return page ? page->ImageIndex : -1;
}

void TFormMain::SetTabImageIndex(TTabSheet* page, int imageIndex) {
  page->ImageIndex = imageIndex;
  PageControl1->setTabIcon(PageControl1->indexOf(page), ImageListIcon(imageIndex));
}

// Makes a tab active the way a command does: without the user's tab-change event.
void TFormMain::setActivePage(int index) {
  settingPage_ = true;
  PageControl1->setCurrentIndex(index);
  settingPage_ = false;
}

void TFormMain::AddControls() {
  TabSheet = new TTabSheet(PageControl1);
  const int index = PageControl1->count();
  settingPage_ = true;
  PageControl1->addTab(TabSheet, QString());
  settingPage_ = false;
  setActivePage(index);

  ScrollBox = new TScrollBox(TabSheet);
  ScrollBox->setObjectName(QString("ScrollBox%1").arg(index));
  auto* fill = new QVBoxLayout(TabSheet);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(ScrollBox);
  TabSheet->ScrollBox = ScrollBox;

  Image = new TImageControl;
  Image->setObjectName(QString("Image%1").arg(index));
  ScrollBox->SetChild(Image);
  Image->move(0, 0);
  Image->OnMouseDown = [this](TImageControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    NewImageMouseDown(s, b, m, x, y);
  };
  Image->OnMouseMove = [this](TImageControl* s, Qt::KeyboardModifiers m, int x, int y) {
    NewImageMouseMove(s, m, x, y);
  };
  Image->OnMouseUp = [this](TImageControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    NewImageMouseUp(s, b, m, x, y);
  };
  Image->OnDblClick = [this](TImageControl* s) { NewImageDblClick(s); };

  TabSheet->Tag = Image;
  SetTabCaption(index, QString("i_%1").arg(PageControl1->currentIndex()));
  SetTabImageIndex(TabSheet, kIconTab);
  dropSelection();
  UpdateControls();
}

// Makes page's scroll box the current one and sets its scroll ranges to the
// picture's own size.
void TFormMain::setScrollRanges(TTabSheet* page) {
  const TPicture& picture = page->Tag->Picture();
  ScrollBox = page->ScrollBox;
  ScrollBox->SetHorzRange(picture.Width());
  ScrollBox->SetVertRange(picture.Height());
}

QString PictureSizeText(const QString& heightLabel, const TPicture& picture) {
  if (picture.Empty()) return " ";
  return QString("%1%2 px  L: %3 px ").arg(heightLabel).arg(picture.Height()).arg(picture.Width());
}

void TFormMain::PageControl1Change() {
  // The selection belongs to the tab it was drawn on.
  dropSelection();
  if (TTabSheet* page = ActivePage())
    StatusBar1->SetPanelText(StatusPanel::PictureSize, PictureSizeText(" A: ", page->Tag->Picture()));
  StatusBar1->SetPanelText(StatusPanel::Pointer, " ");
  StatusBar1->SetPanelText(StatusPanel::DragSize, " ");
}

void TFormMain::ClearStatusBar() {
  for (int i = 0; i < kStatusPanelCount; ++i) StatusBar1->SetPanelText(StatusPanel(i), QString());
}

void TFormMain::ProgressUpdate(TProgressStage stage, int percentDone) {
  if (stage == TProgressStage::psRunning)
    setWindowTitle(QString("%1%").arg(percentDone));
  else
    setWindowTitle("Lumeda Captura");
  ProgressBar1->setValue(percentDone);
}

// ---- new images ------------------------------------------------------------

void TFormMain::FileNew1Execute() {
  AddControls();
  SetTabCaption(PageControl1->currentIndex(), QString("SemNome%1").arg(PageControl1->currentIndex()));
  SetTabImageIndex(TabSheet, kIconTab);
}

// ---- closing ---------------------------------------------------------------

void TFormMain::closeActiveTab() {
  TTabSheet* page = ActivePage();
  if (!page) return;
  const int index = PageControl1->currentIndex();
  // The selection belongs to the tab it was drawn on, and no tab keeps
  // another's: "Cortar" never crops with the coordinates of a closed tab.
  dropSelection();
  settingPage_ = true;
  PageControl1->removeTab(index);
  settingPage_ = false;
  // No field may keep referring to the widgets about to go.
  if (TabSheet == page) TabSheet = nullptr;
  if (ScrollBox == page->ScrollBox) ScrollBox = nullptr;
  if (Image == page->Tag) Image = nullptr;
  // Frees the image control, the scroll box and the page, and the picture with them.
  delete page;
  const int left = PageControl1->count();
  // The tab before the closed one becomes active; closing the first activates the last.
  if (left >= 2) {
    setActivePage(index > 0 ? index - 1 : left - 1);
    PageControl1Change();
  } else if (left == 1) {
    setActivePage(0);
  }
  UpdateControls();
  if (left == 0) ClearStatusBar();
}

void TFormMain::FileClose1Execute() { closeActiveTab(); }

void TFormMain::FileCloseAll1Execute() {
  const int count = PageControl1->count();
  for (int i = 0; i < count; ++i) closeActiveTab();
}

// ---- full-screen view and about window ----------------------------------------

void TFormMain::NewImageDblClick(TImageControl*) {
  TTabSheet* page = ActivePage();
  if (!page) return;
  const TPicture& picture = page->Tag->Picture();
  if (picture.Empty()) return;  // nothing to show, nothing reported
  // The double click's press set the cross; the picture is shown with the normal cursor.
  crossCursor_.reset();
  TFullScreen* const startUpViewer = FullScreen;
  {
    TFullScreen viewer(this);
    FullScreen = &viewer;
    viewer.ShowPicture(picture.Bitmap().Image());
  }
  FullScreen = startUpViewer;
}

void TFormMain::HelpAbout1Execute() { FormSobre->exec(); }
