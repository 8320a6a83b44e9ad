#pragma once
// TScreenCapture: the non-visual component that takes pictures of the screen.
// Every capture method returns a new bitmap owned by the caller (nullptr when
// the user cancelled) and leaves a copy in the working image Bitmap().
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

class QWidget;
class TfrmPosition;
class TFixedFrameOverlay;

// A plain notification; the sender is the component.
using TNotifyEvent = std::function<void(QObject* sender)>;

class TScreenCapture : public QObject {
  Q_OBJECT
 public:
  // The owner's top-level window is the main window that Minimize hides.
  explicit TScreenCapture(QObject* owner = nullptr);
  ~TScreenCapture() override;

  // Number of successful captures since construction or ResetCaptureCount.
  int CaptureCount = 0;

  // --- capture operations ---
  // The monitor under the pointer (or MonitorNum) at once; with ShowCursor the
  // user first places the pointer on a frozen picture and clicks (nullptr
  // when that overlay is closed without a click).
  std::unique_ptr<TBitmap> CaptureDesktop();
  // Always the immediate monitor capture; draws the pointer when ShowCursor.
  std::unique_ptr<TBitmap> SpeedCaptureDesktop();
  // All monitors together (their bounding box).
  std::unique_ptr<TBitmap> CaptureWholeDesktop();
  // The foreground window after the wait, frame included.
  std::unique_ptr<TBitmap> CaptureActiveWindow();
  // The window or control the user clicks on a frozen picture of the monitor;
  // nullptr when the overlay is closed without a click.
  std::unique_ptr<TBitmap> CaptureObject();
  // A rectangle the user drags on a frozen picture of the monitor; nullptr
  // when cancelled. (Defined with the selection overlay in capture/selection.)
  std::unique_ptr<TBitmap> CaptureSelection();
  // A freehand outline drawn on a frozen picture of the primary monitor: its
  // bounding box, the enclosed pixels from the picture, white outside.
  std::unique_ptr<TBitmap> CapturePolygon();
  // A 16, 32 or 48 pixel square placed on a frozen picture of the primary monitor.
  std::unique_ptr<TBitmap> CaptureSmallIcon();
  std::unique_ptr<TBitmap> CaptureIcon();
  std::unique_ptr<TBitmap> CaptureLargeIcon();
  // A frame of the given size placed on a frozen picture of the capture monitor.
  std::unique_ptr<TBitmap> CaptureSpecificSize(int CaptureWidth, int CaptureHeight);
  // As CaptureSpecificSize, with the size asked from the user first; nullptr
  // when the user cancels that question.
  std::unique_ptr<TBitmap> CaptureSpecificSizeSelection();
  // The live screen's rectangle at (CaptureX, CaptureY) relative to the
  // capture monitor's top-left corner, without user interaction.
  std::unique_ptr<TBitmap> CaptureSpecificRegion(int CaptureX, int CaptureY, int CaptureWidth,
                                                 int CaptureHeight);
  // The same in screen coordinates; also records the rectangle (ObjectR*) and
  // the foreground window relative to it (Object*).
  std::unique_ptr<TBitmap> CaptureSpecificRegionPure(int CaptureX, int CaptureY, int CaptureWidth,
                                                     int CaptureHeight);
  // (The selection captures above are defined in capture/selection.)

  void ResetCaptureCount();

  // --- properties ---
  const TBitmap& Bitmap() const { return fBitmap; }

  bool Auto() const { return fAutomatic; }
  void SetAuto(bool v) { fAutomatic = v; }
  int Delay() const { return fDelay; }
  void SetDelay(int v) { fDelay = v; }
  bool Minimize() const { return fMinimized; }
  void SetMinimize(bool v) { fMinimized = v; }
  bool ShowCursor() const { return fShowCursor; }
  void SetShowCursor(bool v) { fShowCursor = v; }
  bool ShowHint() const { return fShowHint; }
  void SetShowHint(bool v) { fShowHint = v; }
  const TNotifyEvent& OnBeforeCapture() const { return fOnBeforeCapture; }
  void SetOnBeforeCapture(TNotifyEvent e) { fOnBeforeCapture = std::move(e); }
  const TNotifyEvent& OnAfterCapture() const { return fOnAfterCapture; }
  void SetOnAfterCapture(TNotifyEvent e) { fOnAfterCapture = std::move(e); }
  QString Version() const { return fVersion; }
  void SetVersion(const QString&) {}  // read-only in effect: writes are ignored
  int MonitorNum() const { return fMonitorNum; }
  void SetMonitorNum(int v) { fMonitorNum = v; }
  bool ShowInfoDialog() const { return fShowInfoDialog; }
  void SetShowInfoDialog(bool v) { fShowInfoDialog = v; }

  // Foreground window when the capture began (origin depends on the method).
  int ObjectLeft() const { return fObjectLeft; }
  void SetObjectLeft(int v) { fObjectLeft = v; }
  int ObjectTop() const { return fObjectTop; }
  void SetObjectTop(int v) { fObjectTop = v; }
  int ObjectWidth() const { return fObjectWidth; }
  void SetObjectWidth(int v) { fObjectWidth = v; }
  int ObjectHeight() const { return fObjectHeight; }
  void SetObjectHeight(int v) { fObjectHeight = v; }
  // The rectangle actually cut out (origin depends on the method).
  int ObjectRLeft() const { return fObjectRLeft; }
  void SetObjectRLeft(int v) { fObjectRLeft = v; }
  int ObjectRTop() const { return fObjectRTop; }
  void SetObjectRTop(int v) { fObjectRTop = v; }
  int ObjectRWidth() const { return fObjectRWidth; }
  void SetObjectRWidth(int v) { fObjectRWidth = v; }
  int ObjectRHeight() const { return fObjectRHeight; }
  void SetObjectRHeight(int v) { fObjectRHeight = v; }

  // The window that Minimize hides: the owner's top-level window, else the
  // first visible main window of the application.
  QWidget* MainWindow() const;

 protected:
  // ---- The capture protocol, shared by every capture method ----
  //
  // A capture method runs, in this order:
  //   CaptureScope scope(this);           // "finally": main window shown again
  //   RunBeforeSteps();                   // B1 event, B2 hide for real, B3 Delay
  //   RecordForeground();                 // B4 (where the method asks for it)
  //   ... overlay, OpenInfoWindow(...) when fShowInfoDialog ...
  //   ... on success: fill fBitmap, then
  //   return RunAfterSteps();             // A1 copy, A2 clipboard, A3 event, A4 count
  // and returns nullptr when nothing was captured (no after-steps then).

  // Shows the main window again when RunBeforeSteps hid it, on every way out
  // of the capture method (normal return or exception).
  class CaptureScope {
   public:
    explicit CaptureScope(TScreenCapture* owner) : owner_(owner) {}
    ~CaptureScope() { owner_->FinishCapture(); }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

   private:
    TScreenCapture* owner_;
  };

  // B1: OnBeforeCapture (when callBeforeEvent and assigned). B2: when Minimize,
  // hides the main window and waits until it is really off the screen.
  // B3: waits Delay milliseconds (no wait for Delay <= 0).
  void RunBeforeSteps(bool callBeforeEvent = true);
  // B4: records the foreground window's rectangle in screen coordinates into
  // ObjectLeft/Top/Width/Height and returns it (empty when there is none).
  TRect RecordForeground();
  // Opens the info window on an overlay: caption of Label1 := text; placed
  // at the overlay's top-right corner, 4 pixels in. It is the overlay's
  // child, so it shows above it and closes with it; frmPosition refers to it.
  TfrmPosition* OpenInfoWindow(QWidget* overlay, const QString& text);
  // A1..A4 after a successful capture: a new result bitmap (24-bit, an
  // independent copy of fBitmap), clipboard copy when Auto, OnAfterCapture,
  // CaptureCount + 1. Returns the result bitmap.
  std::unique_ptr<TBitmap> RunAfterSteps();
  // Shows the main window again if RunBeforeSteps hid it (CaptureScope calls it).
  void FinishCapture();
  // Assigns the working image to the system clipboard.
  void CopyToClipboard();
  // The immediate monitor capture shared by CaptureDesktop and SpeedCaptureDesktop.
  std::unique_ptr<TBitmap> CaptureMonitorNow();
  // The interactive desktop capture (CaptureDesktop with ShowCursor).
  std::unique_ptr<TBitmap> CaptureDesktopInteractive();
  // The fixed-size frame captures: runs the overlay that make() creates (with
  // the info text when ShowInfoDialog) and takes its cut.
  std::unique_ptr<TBitmap> CaptureFixedFrame(const std::function<std::unique_ptr<TFixedFrameOverlay>()>& make,
                                             const char* infoText);

  bool fAutomatic = true;
  TBitmap fBitmap;
  int fDelay = 500;
  bool fMinimized = true;
  bool fShowHint = true;
  bool fShowCursor = false;
  TNotifyEvent fOnBeforeCapture;
  TNotifyEvent fOnAfterCapture;
  int fMonitorNum = -1;
  int fWidth = 32;
  int fHeight = 32;
  bool fShowInfoDialog = false;
  QString fVersion = QStringLiteral("6.0");
  int fCaptureCount = 0;
  int fObjectLeft = 0, fObjectTop = 0, fObjectWidth = 0, fObjectHeight = 0;
  int fObjectRLeft = 0, fObjectRTop = 0, fObjectRWidth = 0, fObjectRHeight = 0;

 private:
  QPointer<QWidget> hiddenMainWindow_;  // set while B2 keeps it hidden
};
