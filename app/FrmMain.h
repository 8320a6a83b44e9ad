#pragma once
// The main window: commands, menus, tool bar, the image tabs and the status bar.
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <optional>

#include "app/ImageTab.h"
#include "platform/BusyCursor.h"
#include "platform/Clipboard.h"

class TEasyReg;
class TScreenCapture;
class TBitmap;
class TOpenPictureDialog;

// The status bar's panels, left to right.
enum class StatusPanel { Folder, PictureSize, Pointer, DragSize };
constexpr int kStatusPanelCount = 4;

// Status bar with four fixed-width text panels. Hints never take their place.
class TStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit TStatusBar(QWidget* parent = nullptr);
  QString PanelText(StatusPanel panel) const;
  void SetPanelText(StatusPanel panel, const QString& text);
  int PanelCount() const { return int(panels_.size()); }

 private:
  QVector<QLabel*> panels_;
};

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  // Components and controls, named as in the form.
  TScreenCapture* ScreenCapture1 = nullptr;
  TEasyReg* Reg1 = nullptr;
  QToolBar* ToolBar2 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  QLabel* Label1 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QToolButton* PctBtn = nullptr;
  TOpenPictureDialog* OpenPictureDialog1 = nullptr;

  // Commands of ActionList1.
  QAction *FileNew1, *FileOpen1, *FileClose1, *FileCloseAll1, *FileSave1, *FileSaveAs1, *FileExit1,
      *FileProperties1, *ExportForArticle1, *EditCopy1, *EditPaste1, *EditCrop1, *EditCopyToSel1, *EditUndo1,
      *EditDevice1, *EditBlackandWhite1, *Edit16Color1, *Edit256Color1, *Edit15Bit1, *Edit16Bit1, *Edit24Bit1,
      *Edit32Bit1, *EditGrayscale1, *ImageRotate1, *ImageFlipHorzontal1, *ImageFlipVertical1, *ImageResize1,
      *ImageZoom1, *HelpAbout1, *CaptureDesktop1, *CaptureArea1, *CaptureActive1, *CaptureObject1,
      *OptionsMinimize1, *OptionsAutomatic1, *OptionsDelay1, *GravarTodas, *Cnfigurar;
  QList<QAction*> ActionList1;

  void UpdateControls();
  void AddControls();
  void ClearStatusBar();
  void ProgressUpdate(TProgressStage stage, int percentDone);

  // The image tab at `index`, or the active one.
  TTabSheet* Page(int index) const;
  TTabSheet* ActivePage() const;
  QString TabCaption(int index) const;
  void SetTabCaption(int index, const QString& caption);
  int TabImageIndex(int index) const;
  void SetTabImageIndex(TTabSheet* page, int imageIndex);

  // Selection state (mouse drags over an image).
  bool bLeftDown = false;
  QPoint pointStart, pointEnd;
  bool RubberbandVisible = false;

  // Most recent tab page, scroll box and image control.
  TTabSheet* TabSheet = nullptr;
  TScrollBox* ScrollBox = nullptr;
  TImageControl* Image = nullptr;

  // Command handlers.
  void FileNew1Execute();
  void FileOpen1Execute();
  void FileClose1Execute();
  void FileCloseAll1Execute();
  void FileSave1Execute();
  void GravarTodasExecute();
  void FileExit1Execute();
  void EditCopy1Execute();
  void EditPaste1Execute();
  void EditCrop1Execute();
  void HelpAbout1Execute();
  void CaptureDesktop1Execute();
  void CaptureArea1Execute();
  void CaptureActive1Execute();
  void CaptureObject1Execute();
  void CnfigurarExecute();
  // A picture captured elsewhere (the command line) in a new tab of its own.
  void OpenCapture(std::unique_ptr<TBitmap> picture);
  void FileSaveAs1Execute();

  // Events.
  void FormCreate();
  void FormKeyDown(int key, Qt::KeyboardModifiers shift);
  void PageControl1Change();
  void TrackBar1Change();
  void PctBtnClick();
  void NewImageMouseDown(TImageControl* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                         int y);
  void NewImageMouseMove(TImageControl* sender, Qt::KeyboardModifiers shift, int x, int y);
  void NewImageMouseUp(TImageControl* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                       int y);
  void NewImageDblClick(TImageControl* sender);

  // How long an open decodes before its progress window with "Cancelar" appears.
  int OpenProgressDelayMs = 400;

  // Whether a paste is still under way (reading another program's clipboard
  // or decoding what it gave).
  bool PasteUnderWay() const { return clipboardReader_->Busy() || pastedRead_.has_value() || pasteDecoding_; }

  // Whether one of the user's commands (a capture, a save, a dialog it
  // opened) is still running.
  bool CommandRunning() const { return commandDepth_ > 0; }

  // Whether the clipboard held a picture at the last UpdateControls.
  bool ClipboardHadPicture() const { return clipboardHasPicture_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createToolBar();
  QAction* newCommand(const char* name, const char* category, const QString& caption, const QString& hint,
                      const QKeySequence& shortcut, int imageIndex, void (TFormMain::*handler)());
  void runGuarded(const std::function<void()>& body);
  void setActivePage(int index);
  void applyZoom();
  void setScrollRanges(TTabSheet* page);
  void closeActiveTab();
  void finishCapture(std::unique_ptr<TBitmap> result, int imageIndex, const QString& heightLabel);
  // Shows or hides the selection band on the active tab.
  void DrawRubberband(bool visible);
  // Forgets the selection: no band, no drag, both points at (0, 0).
  void dropSelection();
  bool folderPrompt();
  // How a picture is decoded beside the window: into *picture, reporting
  // progress, ending early once *cancel turns true; false with *error.
  using TPictureDecode = std::function<bool(TPicture* picture, const JpegProgress& progress, QString* error,
                                            const std::atomic<bool>* cancel)>;
  bool decodePicture(const QString& label, const TPictureDecode& decode, TPicture* picture, QString* error,
                     bool* cancelled);
  void saveTab(int index, int firstNumber);

  bool clipboardHasPicture_ = false;
  // Another program's clipboard is only ever asked without waiting on it.
  std::unique_ptr<TClipboardProbe> clipboardProbe_;
  // A paste from another program arrives from the event loop; while a
  // command or a modal window runs, its tab waits for it to end.
  std::unique_ptr<TClipboardReader> clipboardReader_;
  std::optional<TClipboardRead> pastedRead_;
  std::optional<TBusyCursor> pasteCursor_;
  QTimer pasteRetry_;
  bool pasteDecoding_ = false;
  void deliverPaste();
  void pastePicture(const TClipboardRead& read);
  void pasteBitmap(const TBitmap& bitmap, const QString& error);
  TClipboardState foreignClipboard_ = TClipboardState::NoPicture;
  bool settingPage_ = false;
  // Commands under way (a command's dialog may start another).
  int commandDepth_ = 0;
  // The image control the selection band belongs to.
  TImageControl* bandImage_ = nullptr;
  // The cross cursor from a mouse press on an image to the end of a left drag.
  std::optional<TBusyCursor> crossCursor_;
};

extern TFormMain* FormMain;

// Status panel 1's text for a picture: heightLabel, height, " px  L: ",
// width, " px "; one space for an empty picture.
QString PictureSizeText(const QString& heightLabel, const TPicture& picture);

// Whether clipboard data offers a picture in any image format.
bool ClipboardOffersPicture(const class QMimeData* data);

// Shows an error the way the program reports every unexpected failure: a
// message box with the error's text.
void ReportError(const QString& text);
