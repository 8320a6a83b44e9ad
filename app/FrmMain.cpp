/*
 * Builds the main window and routes the user's actions through it. The constructor makes the
 * QActions first, then the tool bar and menus that point at them, and last runs the start-up step
 * that reads the picture folder from the settings. A button, menu entry or shortcut ends in the
 * same QAction, whose handler runs inside runGuarded; that counts running commands and turns
 * exceptions into a message box. UpdateControls derives what is enabled from the number of tabs
 * and the clipboard's state, so it has to run after either changes. Another program's clipboard is
 * read through callbacks, which lead to UpdateControls for its state and to deliverPaste for its
 * contents.
 */
#include "app/FrmMain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/AppError.h"
#include "app/ImageList.h"
#include "app/OpenPictureDialog.h"
#include "capture/ScreenCapture.h"
#include "settings/EasyReg.h"
#include "settings/ImageFolder.h"

// Starts as null, and the constructor does not set it, so code that runs while the window is being
// built must use `this`.
TFormMain* FormMain = nullptr;

namespace {

const char* const kTitle = "Lumeda Captura";

// How often a paste that arrived during a command looks whether it has ended.
constexpr int kPasteRetryMs = 50;

// A tool button whose tool tip stays its own even when its command changes.
class TToolButton : public QToolButton {
 public:
  TToolButton(const char* name, QAction* command, const QString& toolTip, QWidget* parent)
      : QToolButton(parent), toolTip_(toolTip) {
    setObjectName(name);
    // setDefaultAction copies the command's text, icon and tool tip into the button, so the
    // button's own tip has to be applied after it.
    setDefaultAction(command);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setFixedWidth(23);
    applyToolTip();
  }

 protected:
  // When the command changes, for instance by being enabled, QToolButton copies its properties
  // again and overwrites the tip. The private tip is therefore put back after the base class has
  // handled the event.
  void actionEvent(QActionEvent* event) override {
    QToolButton::actionEvent(event);
    applyToolTip();
  }

 private:
  void applyToolTip() {
    // An empty tip leaves the command's own in place, as for ToolButton6, which shows the tip of
    // EditCopy1.
    if (!toolTip_.isEmpty()) setToolTip(toolTip_);
  }
  QString toolTip_;
};

// The part of a hint shown as a tool tip: the text before a bar.
QString shortHint(const QString& hint) { return hint.section('|', 0, 0); }

// A fixed-width gap with a separator line, as the tool bar's separators.
QWidget* Separator(const char* name, int width) {
  // Created without a parent; QToolBar::addWidget takes ownership when the caller inserts it.
  auto* line = new QFrame;
  line->setObjectName(name);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedWidth(width);
  return line;
}

// A menu entry that shows its own caption (and hint, icon) for a command and
// follows the command's enabled state.
QAction* menuEntry(QMenu* menu, QAction* command, const QString& caption, const QString& hint = {},
                   int imageIndex = kNoIcon) {
  // With nothing to override, the command itself goes into the menu and shares its whole state and
  // shortcut with the other places that show it. Callers must know which case they get: changing
  // the returned action then changes the command everywhere.
  if (caption.isEmpty() && hint.isEmpty() && imageIndex == kNoIcon) {
    menu->addAction(command);
    return command;
  }
  // The separate entry belongs to the menu and starts as a copy of the command's present state.
  // The shortcut is not copied, because Qt treats one key on two active actions of a window as
  // ambiguous and triggers neither.
  auto* entry = new QAction(caption.isEmpty() ? command->text() : caption, menu);
  entry->setObjectName(command->objectName() + "MenuItem");
  entry->setIcon(imageIndex != kNoIcon ? ImageListIcon(imageIndex) : command->icon());
  entry->setToolTip(hint.isEmpty() ? command->toolTip() : hint);
  entry->setCheckable(command->isCheckable());
  entry->setChecked(command->isChecked());
  entry->setEnabled(command->isEnabled());
  entry->setVisible(command->isVisible());
  // Forwarding to trigger() keeps a single path to the handler, including its runGuarded wrapper.
  // A disabled command ignores the call.
  QObject::connect(entry, &QAction::triggered, command, [command] { command->trigger(); });
  // After creation the enabled state is the one property carried over. A later change to the
  // command's text, icon, check mark or visibility does not reach this entry.
  QObject::connect(command, &QAction::changed, entry,
                   [entry, command] { entry->setEnabled(command->isEnabled()); });
  menu->addAction(entry);
  return entry;
}

}  // namespace

void ReportError(const QString& text) {
  // The active window is the parent, so the message appears over an open dialog instead of behind
  // it. With no active window the parent is null and the box stands alone. exec() runs its own
  // event loop, so timers and clipboard callbacks can still fire before it returns.
  QMessageBox box(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("ErrorReport");
  box.exec();
}

// ---- TStatusBar ----------------------------------------------------------

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
  constexpr int kBarHeight = 19;
  constexpr int kPanelHeight = 17;
  constexpr int kPanelGap = 2;
  // The order matches StatusPanel, whose values serve as indexes. With the 2 pixel gap the panels
  // start at 0, 402, 554 and 706, so in the initial 684 pixel window the third is cut off and the
  // fourth lies out of view.
  constexpr int kPanelWidths[kStatusPanelCount] = {400, 150, 150, 150};
  setSizeGripEnabled(false);
  setFixedHeight(kBarHeight);
  // Panels keep their widths and are cut off by a narrow window rather than
  // widening it, so they sit side by side without a layout.
  auto* strip = new QWidget(this);
  strip->setMinimumWidth(0);
  addWidget(strip, 1);
  int left = 0;
  for (int i = 0; i < kStatusPanelCount; ++i) {
    auto* panel = new QLabel(strip);
    panel->setObjectName(QString("Panel%1").arg(i));
    panel->setGeometry(left, 0, kPanelWidths[i], kPanelHeight);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // A QLabel normally guesses whether its text is rich text; plain text makes a folder name
    // containing tags appear literally.
    panel->setTextFormat(Qt::PlainText);
    left += kPanelWidths[i] + kPanelGap;
    panels_.append(panel);
  }
}

// The enum value is the position in panels_, which the constructor fills from left to right. A new
// panel needs an enum value, a higher kStatusPanelCount and a width.
QString TStatusBar::PanelText(StatusPanel panel) const { return panels_[int(panel)]->text(); }

void TStatusBar::SetPanelText(StatusPanel panel, const QString& text) { panels_[int(panel)]->setText(text); }

// ---- construction ----------------------------------------------------------

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormMain");
  setWindowTitle(kTitle);
  setWindowIcon(QIcon(":/icons/app.svg"));

  ScreenCapture1 = new TScreenCapture(this);
  ScreenCapture1->setObjectName("ScreenCapture1");
  ScreenCapture1->SetAuto(false);
  ScreenCapture1->SetShowCursor(false);
  ScreenCapture1->SetVersion("6.0");

  Reg1 = new TEasyReg(this);
  Reg1->setObjectName("Reg1");
  Reg1->SetRegBaseKey(bkHKEY_CURRENT_USER);
  Reg1->SetProgramName("Lumeda Captura");

  // Must come before the tool bar and menus, which store these pointers. The QAction members have
  // no initial value, so reading one earlier is undefined behaviour.
  createActions();
  createToolBar();
  createMenus();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setDocumentMode(true);
  PageControl1->setUsesScrollButtons(true);
  layout->addWidget(PageControl1, 1);
  ProgressBar1 = new QProgressBar(central);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedHeight(8);
  ProgressBar1->hide();
  layout->addWidget(ProgressBar1);
  setCentralWidget(central);
  // currentChanged also fires when code switches or adds tabs. While settingPage_ is true, such a
  // change does not run PageControl1Change.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (!settingPage_) PageControl1Change();
  });

  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  setStatusBar(StatusBar1);

  OpenPictureDialog1 = new TOpenPictureDialog(this);

  // Client area 684 x 464, centred on the screen.
  resize(684, 464 + menuBar()->sizeHint().height());
  // Subtracting the window's own centre gives its top left corner. For an available area of 1920 x
  // 1040 and a menu bar 22 high, the window is 684 x 486 and goes to (959 - 341, 519 - 242) =
  // (618, 277). Without a primary screen the position is left to the platform.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // Commands that need a tab start disabled, whatever start-up meets.
  UpdateControls();

  // Key preview: the window sees every key before the focused control.
  qApp->installEventFilter(this);

  // The answer arrives through this callback, possibly long after Start(). Until then
  // foreignClipboard_ keeps its previous value, at first NoPicture, so paste stays disabled for
  // foreign contents.
  clipboardProbe_ = std::make_unique<TClipboardProbe>([this](TClipboardState state) {
    foreignClipboard_ = state;
    UpdateControls();
  });
  connect(QApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
    // Changes of the mouse selection or find buffer are ignored. Contents owned by this program
    // need no probe, as UpdateControls inspects them directly.
    if (mode == QClipboard::Clipboard && !QApplication::clipboard()->ownsClipboard())
      clipboardProbe_->Start();
  });
  // The signal reports later changes only, so whatever is already on the clipboard at start-up has
  // to be asked for once here.
  clipboardProbe_->Start();
  clipboardReader_ = std::make_unique<TClipboardReader>([this](const TClipboardRead& read) {
    // The busy cursor ends as soon as reading does, even if the paste itself must still wait.
    pasteCursor_.reset();
    // Stored before delivery so that a later deliverPaste() from the retry timer, which gets no
    // argument, can find it. PasteUnderWay() also reports true for as long as it is held.
    pastedRead_ = read;
    deliverPaste();
  });
  // Each start gives a single attempt; a paste that still cannot be delivered has to start the
  // timer again.
  pasteRetry_.setSingleShot(true);
  pasteRetry_.setInterval(kPasteRetryMs);
  connect(&pasteRetry_, &QTimer::timeout, this, [this] { deliverPaste(); });

  // Runs last, when every control it touches exists. The guard turns a failure into a message, so
  // the window is still constructed instead of the exception leaving the constructor.
  runGuarded([this] { FormCreate(); });
}

// Stops application events from reaching eventFilter before the members and child widgets are
// destroyed.
TFormMain::~TFormMain() { qApp->removeEventFilter(this); }

// Creates one command and registers it with the window, which owns it. A null handler leaves it
// without effect when triggered, apart from toggling its check mark if it is checkable.
QAction* TFormMain::newCommand(const char* name, const char* category, const QString& caption,
                               const QString& hint, const QKeySequence& shortcut, int imageIndex,
                               void (TFormMain::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  action->setProperty("Category", category);
  action->setProperty("Hint", hint);
  action->setProperty("ImageIndex", imageIndex);
  // The full hint stays in the "Hint" property, while the tip is shortened: "New|Create a new
  // file" gives "New". Without a hint the caption is used minus its mnemonic marks, so "Save
  // &As..." gives "Save As...".
  action->setToolTip(hint.isEmpty() ? QString(caption).remove('&') : shortHint(hint));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (imageIndex != kNoIcon) action->setIcon(ImageListIcon(imageIndex));
  if (handler)
    connect(action, &QAction::triggered, this,
            [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
  // Shortcuts work for every command, also those without a menu entry or button.
  addAction(action);
  ActionList1.append(action);
  return action;
}

void TFormMain::createActions() {
  using K = QKeySequence;
  // FileNew1, FileOpen1 and EditPaste1 get neither a menu entry nor a button, so in this window
  // the user reaches them by shortcut.
  FileNew1 = newCommand("FileNew1", "File", "&New", "New|Create a new file", K("Ctrl+N"), kIconNew,
                        &TFormMain::FileNew1Execute);
  FileOpen1 = newCommand("FileOpen1", "File", "&Open", "Open|Open a file", K("Ctrl+O"), kIconOpen,
                         &TFormMain::FileOpen1Execute);
  FileClose1 =
      newCommand("FileClose1", "File", "Fechar", "Fechar", {}, kIconClose, &TFormMain::FileClose1Execute);
  FileCloseAll1 = newCommand("FileCloseAll1", "File", "Fechat Todos", "Fechar Todos", {}, kIconCloseAll,
                             &TFormMain::FileCloseAll1Execute);
  FileSave1 = newCommand("FileSave1", "File", "Gravar", "Gravar", K("Ctrl+S"), kIconSave,
                         &TFormMain::FileSave1Execute);
  FileExit1 = newCommand("FileExit1", "File", "Sair", "Sair do programa", {}, kIconExit,
                         &TFormMain::FileExit1Execute);
  EditCopy1 = newCommand("EditCopy1", "Edit", "Copiar", "Copiar imagem para o clipboard", K("Ctrl+C"),
                         kIconCopy, &TFormMain::EditCopy1Execute);
  EditPaste1 = newCommand("EditPaste1", "Edit", "&Paste", "Paste|Inserts Clipboard contents", K("Ctrl+V"),
                          kIconPaste, &TFormMain::EditPaste1Execute);
  EditCrop1 = newCommand("EditCrop1", "Edit", "Cortar", "Cortar a área selecionada", {}, kIconCrop,
                         &TFormMain::EditCrop1Execute);
  HelpAbout1 = newCommand("HelpAbout1", "Help", "Sobre", "Sobre o Autor", {}, kIconAbout,
                          &TFormMain::HelpAbout1Execute);
  CaptureDesktop1 = newCommand("CaptureDesktop1", "Capture", "Desktop", "Capturar a imagem do Desktop", {},
                               kIconDesktop, &TFormMain::CaptureDesktop1Execute);
  CaptureArea1 = newCommand("CaptureArea1", "Capture", "Area", "Capturar a área seleccionada", {}, kIconArea,
                            &TFormMain::CaptureArea1Execute);
  CaptureActive1 = newCommand("CaptureActive1", "Capture", "Janela", "Capturar a imagem na janela activa", {},
                              kIconWindow, &TFormMain::CaptureActive1Execute);
  CaptureObject1 = newCommand("CaptureObject1", "Capture", "Objecto", "Capturar o objecto seleccionado", {},
                              kIconObject, &TFormMain::CaptureObject1Execute);
  OptionsMinimize1 =
      newCommand("OptionsMinimize1", "Options", "Minimizar",
                 "Minimize Main Window|Minimize Main Window Before Capture", {}, kNoIcon, nullptr);
  OptionsMinimize1->setCheckable(true);
  OptionsMinimize1->setChecked(true);
  OptionsAutomatic1 =
      newCommand("OptionsAutomatic1", "Options", "Automatico",
                 "Automatic|Automatically sned Image to Clipboard on Capture", {}, kNoIcon, nullptr);
  OptionsDelay1 = newCommand("OptionsDelay1", "Options", "Demora...", "Delay|Set capture delay time", {},
                             kNoIcon, nullptr);
  GravarTodas =
      newCommand("GravarTodas", "File", "GravarTodas", {}, {}, kIconSaveAll, &TFormMain::GravarTodasExecute);
  // Has no icon of its own; the menu entry and the tool button each add kIconConfigure themselves.
  Cnfigurar = newCommand("Cnfigurar", "File", "Cinfigurar", {}, {}, kNoIcon, &TFormMain::CnfigurarExecute);

  // Commands the list holds that nothing invokes.
  FileSaveAs1 =
      newCommand("FileSaveAs1", "File", "Save &As...", {}, {}, kIconSaveAs, &TFormMain::FileSaveAs1Execute);
  ExportForArticle1 =
      newCommand("ExportForArticle1", "File", "ExportForArticle1", {}, {}, kIconExport, nullptr);
  FileProperties1 = newCommand("FileProperties1", "File", "&Properties", {}, {}, kIconProperties, nullptr);
  EditCopyToSel1 = newCommand("EditCopyToSel1", "Edit", "Copy To Selection", {}, {}, kIconCopy, nullptr);
  EditUndo1 = newCommand("EditUndo1", "Edit", "Undo", {}, {}, kIconUndo, nullptr);
  EditDevice1 = newCommand("EditDevice1", "Color", "&Device", {}, {}, kNoIcon, nullptr);
  EditDevice1->setCheckable(true);
  EditDevice1->setChecked(true);
  EditBlackandWhite1 = newCommand("EditBlackandWhite1", "Color", "Black and White", {}, {}, kNoIcon, nullptr);
  Edit16Color1 = newCommand("Edit16Color1", "Color", "16 Color", {}, {}, kNoIcon, nullptr);
  Edit256Color1 = newCommand("Edit256Color1", "Color", "256 Color", {}, {}, kNoIcon, nullptr);
  Edit15Bit1 = newCommand("Edit15Bit1", "Color", "15 Bit", {}, {}, kNoIcon, nullptr);
  Edit16Bit1 = newCommand("Edit16Bit1", "Color", "16 Bit", {}, {}, kNoIcon, nullptr);
  Edit24Bit1 = newCommand("Edit24Bit1", "Color", "24 Bit", {}, {}, kNoIcon, nullptr);
  Edit32Bit1 = newCommand("Edit32Bit1", "Color", "32 Bit", {}, {}, kNoIcon, nullptr);
  EditGrayscale1 = newCommand("EditGrayscale1", "Color", "Grayscale", {}, {}, kNoIcon, nullptr);
  // Tags follow the order of the list, from 1 for EditDevice1 to 8 for Edit32Bit1, so reordering
  // it renumbers the commands. EditGrayscale1 gets no tag.
  int tag = 1;
  for (QAction* a : {EditDevice1, EditBlackandWhite1, Edit16Color1, Edit256Color1, Edit15Bit1, Edit16Bit1,
                     Edit24Bit1, Edit32Bit1})
    a->setProperty("Tag", tag++);
  ImageRotate1 = newCommand("ImageRotate1", "Image", "Rotate", {}, {}, kIconRotate, nullptr);
  ImageFlipHorzontal1 =
      newCommand("ImageFlipHorzontal1", "Image", "Flip Horizontal", {}, {}, kIconFlipHorizontal, nullptr);
  ImageFlipVertical1 =
      newCommand("ImageFlipVertical1", "Image", "Flip Vertical", {}, {}, kIconFlipVertical, nullptr);
  ImageResize1 = newCommand("ImageResize1", "Image", "Resize", {}, {}, kNoIcon, nullptr);
  ImageZoom1 = newCommand("ImageZoom1", "Image", "Zoom", {}, {}, kNoIcon, nullptr);
}

void TFormMain::createMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");

  QMenu* file = bar->addMenu("&Ficheiro");
  file->setObjectName("Ficheiro1");
  // An empty caption puts the command itself in the menu, whereas the entry for FileCloseAll1
  // below has its own caption and becomes a separate action.
  menuEntry(file, FileClose1, {});
  menuEntry(file, FileCloseAll1, "Fechar Todas");
  menuEntry(file, FileSave1, {});
  menuEntry(file, GravarTodas, {});
  file->addSeparator();
  menuEntry(file, Cnfigurar, "Configurar", "Definir a pasta de gravação das imagens", kIconConfigure);
  file->addSeparator();
  menuEntry(file, FileExit1, {});

  QMenu* edit = bar->addMenu("&Editar");
  edit->setObjectName("Editar1");
  menuEntry(edit, EditCopy1, {});
  menuEntry(edit, EditCrop1, {});

  QMenu* capture = bar->addMenu("&Capturar");
  capture->setObjectName("Capturar1");
  for (QAction* a : {CaptureDesktop1, CaptureArea1, CaptureActive1, CaptureObject1})
    menuEntry(capture, a, {});

  QMenu* options = bar->addMenu("Confi&gurar");
  options->setObjectName("Miminized1");
  // The caption makes menuEntry return a separate action, so hiding it leaves the command itself
  // visible and enabled. With an empty caption this call would hide the command too.
  menuEntry(options, OptionsMinimize1, " Minimizar")->setVisible(false);
  menuEntry(options, OptionsAutomatic1, "Automatico")->setVisible(false);
  menuEntry(options, OptionsDelay1, {});
  // A QMenu in a menu bar is hidden through its menuAction(); this removes the whole heading,
  // including the entry for OptionsDelay1.
  options->menuAction()->setVisible(false);

  QMenu* help = bar->addMenu("&Ajuda");
  help->setObjectName("Ajuda1");
  menuEntry(help, HelpAbout1, "Ajuda / Sobre", "Ajuda e informação sobre o autor");
}

void TFormMain::createToolBar() {
  ToolBar2 = new QToolBar(this);
  ToolBar2->setObjectName("ToolBar2");
  ToolBar2->setMovable(false);
  ToolBar2->setFloatable(false);
  ToolBar2->setIconSize(QSize(ImageListIconSize, ImageListIconSize));
  ToolBar2->setFixedHeight(30);
  ToolBar2->setContentsMargins(5, 0, 0, 0);
  addToolBar(Qt::TopToolBarArea, ToolBar2);

  auto button = [this](const char* name, QAction* command, const QString& toolTip = {}) {
    ToolBar2->addWidget(new TToolButton(name, command, toolTip, ToolBar2));
  };
  button("ToolButton4", FileClose1, "Fechar a imagem selecionada");
  button("ToolButton12", FileCloseAll1, "Fechar todas as imagens");
  button("ToolButton2", FileSave1, "Gravar a imagem selecionada");
  button("ToolButton5", GravarTodas, "Gravar todas as imagens");
  {
    auto* configure =
        new TToolButton("ToolButton24", Cnfigurar, "Definir a pasta de gravação das imagens", ToolBar2);
    // Has to follow construction, because setDefaultAction there copies the command's empty icon
    // over the button's.
    configure->setIcon(ImageListIcon(kIconConfigure));
    ToolBar2->addWidget(configure);
  }
  button("ToolButton6", EditCopy1);
  ToolBar2->addWidget(Separator("ToolButton7", 8));
  button("ToolButton21", EditCrop1);
  button("ToolButton14", CaptureDesktop1);
  button("ToolButton15", CaptureArea1);
  button("ToolButton16", CaptureActive1);
  button("ToolButton18", CaptureObject1, "Capturar o objecto seleccionado da janela");
  ToolBar2->addWidget(Separator("ToolButton17", 10));
  button("ToolButton1", HelpAbout1, "Ajuda e informação sobre o autor");

  // The zoom controls live in the tool bar but are never shown.
  Label1 = new QLabel("  Escala:", ToolBar2);
  Label1->setObjectName("Label1");
  TrackBar1 = new QSlider(Qt::Horizontal, ToolBar2);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setFixedWidth(94);
  // The range is set before the value because a new slider ends at 99 and would clamp 100. The
  // lower bound of 1 keeps the percentage from reaching zero.
  TrackBar1->setRange(1, 500);
  TrackBar1->setValue(100);
  TrackBar1->setPageStep(10);
  TrackBar1->setTickInterval(50);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setToolTip("100%");
  PctBtn = new QToolButton(ToolBar2);
  PctBtn->setObjectName("PctBtn");
  PctBtn->setFixedWidth(41);
  PctBtn->setText("100%");
  PctBtn->setToolTip("Click = 100%");
  PctBtn->setAutoRaise(true);
  // addWidget returns the action that controls the widget's place in the bar. Visibility must be
  // set on that action, since QToolBar overrides a hide() on the widget itself.
  for (QWidget* w : std::initializer_list<QWidget*>{Label1, TrackBar1, PctBtn})
    ToolBar2->addWidget(w)->setVisible(false);
  // Connected after setValue(100), so building the bar does not call TrackBar1Change while the
  // tabs and status bar do not exist yet.
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  connect(PctBtn, &QToolButton::clicked, this, [this] { PctBtnClick(); });

  ToolBar2->addWidget(Separator("ToolButton3", 10));
  button("ToolButton19", FileExit1);
}

// ---- start-up, enabling, keys ---------------------------------------------

void TFormMain::FormCreate() {
  Reg1->SetCompanyName("Lumeda");
  Reg1->SetProgramName("Lumeda Captura");
  Reg1->SetProgramVersion("1.3");
  Reg1->SetRegBaseKey(bkHKEY_CURRENT_USER);

  ImageFolder.clear();
  // Without a stored value the folder stays empty and the first status panel is blank.
  if (Reg1->ValueExists("Pasta")) {
    ImageFolder = Reg1->ReadString("Pasta");
    // A folder that cannot be created is shown as read; saving reports it later.
    CreateMissingImageFolder(ImageFolder);
  }
  StatusBar1->SetPanelText(StatusPanel::Folder, ImageFolder);
  setWindowTitle(kTitle);
  RubberbandVisible = false;
  OpenPictureDialog1->selectFile(QString());
  UpdateControls();
}

// Can be called repeatedly, as it recomputes each state from scratch. FileOpen1, the capture
// commands, HelpAbout1 and FileExit1 are not touched, so they stay enabled without a tab.
void TFormMain::UpdateControls() {
  const bool hasTab = PageControl1 && PageControl1->count() > 0;
  // Changing a command also updates its buttons and, through the changed signal, the separate
  // entries made by menuEntry.
  for (QAction* a : {FileNew1, FileClose1, FileCloseAll1, FileSave1, FileSaveAs1, GravarTodas,
                     FileProperties1, EditCopyToSel1, EditCopy1})
    a->setEnabled(hasTab);
  // Only our own contents are looked at here; another program's answer
  // comes from the probe (its owner may never answer).
  QClipboard* clipboard = QApplication::clipboard();
  // For foreign contents any state other than NoPicture enables paste, so an answer that is not a
  // definite no still lets the user try. The result is kept for ClipboardHadPicture().
  clipboardHasPicture_ = clipboard->ownsClipboard() ? ClipboardOffersPicture(clipboard->mimeData())
                                                    : foreignClipboard_ != TClipboardState::NoPicture;
  EditPaste1->setEnabled(clipboardHasPicture_);
  for (QAction* a : {EditCrop1, EditUndo1, ExportForArticle1}) a->setEnabled(hasTab);
  if (TrackBar1) TrackBar1->setEnabled(hasTab);
}

// Returning true ends the handling here; QMainWindow would otherwise pass the tip to the status
// bar's showMessage().
bool TFormMain::event(QEvent* event) {
  // Hints are tool tips only: a status tip would hide the four panels.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

// Installed on the application, so it receives events for dialogs and for objects that are not
// widgets. isWidgetType() makes the cast valid, and the window() test keeps keys typed in a dialog
// out: Escape there must not close the main window.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: a key goes first to the focus widget (or the window when
  // nothing has focus) and may then travel up to its parents; look at it once.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    QWidget* focus = QApplication::focusWidget();
    // If a focused child ignores a key, Qt offers the same press to its parents. Those are not the
    // focus widget, so FormKeyDown does not run a second time.
    if (watched == focus || (!focus && watched == this)) {
      auto* key = static_cast<QKeyEvent*>(event);
      runGuarded([this, key] { FormKeyDown(key->key(), key->modifiers()); });
    }
  }
  // The key is not consumed, so the focused control still receives it after FormKeyDown has run.
  return QMainWindow::eventFilter(watched, event);
}

// Modifiers are ignored, so Shift+F12 acts like F12.
void TFormMain::FormKeyDown(int key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_F12) {
    // The slider emits valueChanged only if its value really changes. The tip, button text and
    // zoom are therefore updated explicitly, so F12 also reapplies the zoom when the slider is
    // already at 100.
    TrackBar1->setValue(100);
    // arg() replaces "%1" and leaves the last percent sign, giving "100%".
    TrackBar1->setToolTip(QString("%1%").arg(TrackBar1->value()));
    PctBtn->setText(QString("%1%").arg(TrackBar1->value()));
    applyZoom();
  } else if (key == Qt::Key_Escape) {
    close();
  }
}

void TFormMain::FileExit1Execute() { close(); }

void TFormMain::FileSaveAs1Execute() {}

void TFormMain::runGuarded(const std::function<void()>& body) {
  // A counter rather than a flag, because a command's dialog may start another command: the depth
  // goes 1, 2, 1, and CommandRunning() stays true until the outer one ends.
  ++commandDepth_;
  // Declared outside the try block, so the count drops only after a handler below has finished.
  // The error box thus still counts as part of the command, and an exception of another type also
  // restores the count on its way out.
  const auto done = qScopeGuard([this] { --commandDepth_; });
  try {
    body();
  } catch (const EAppError& e) {
    // Handlers are tried in order, so the application's own errors are shown with Text() before
    // the general handler gets a chance.
    ReportError(e.Text());
  } catch (const std::exception& e) {
    // what() returns plain bytes, which are read as UTF-8; text in another encoding would show
    // wrong characters.
    ReportError(QString::fromUtf8(e.what()));
  }
}
