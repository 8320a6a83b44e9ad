#pragma once
// TScreenCapture: the non-visual component that takes pictures of the screen.
// Every capture method returns a new bitmap owned by the caller (nullptr when
// the user cancelled) and leaves a copy in the working image Bitmap().
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include "capture/CaptureGeometry.h"
#include "platform/Bitmap.h"
#include "platform/CompositorWindows.h"
#include "platform/Geometry.h"
#include "platform/Windows.h"

#include <QStringList>
class QWidget;
class TfrmPosition;
class TFixedFrameOverlay;
struct TScrollSession;
namespace scrolling {
class TScrollCapture;
}

// A text that should be a number and is not (a window exception field).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  // The foreground window after the wait, frame included; only its part on
  // the screen (see WindowPart).
  std::unique_ptr<TBitmap> CaptureActiveWindow();
  // The window or control the user clicks on a frozen picture of the monitor,
  // as far as that monitor shows it (see WindowPart); nullptr when the
  // overlay is closed without a click.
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
  // capture monitor's top-left corner, without user interaction; black where
  // no monitor is, and refused (ECaptureError) when after the wait no monitor
  // shows any of it.
  std::unique_ptr<TBitmap> CaptureSpecificRegion(int CaptureX, int CaptureY, int CaptureWidth,
                                                 int CaptureHeight);
  // The same in screen coordinates; also records the rectangle (ObjectR*) and
  // the foreground window relative to it (Object*).
  std::unique_ptr<TBitmap> CaptureSpecificRegionPure(int CaptureX, int CaptureY, int CaptureWidth,
                                                     int CaptureHeight);
  // (The selection captures above are defined in capture/selection.)

  // The window w as the screen shows it now: its whole rectangle, or only its
  // client area, as far as it lies on the screen (see WindowPart). A window
  // wholly off the screen throws ECaptureError. scrapetext receives the window's text (at most 15998
  // characters). A handle of no window gives an empty bitmap and runs no
  // after-steps.
  std::unique_ptr<TBitmap> CaptureObjectByHWND(platform::WindowHandle Handles, QString& scrapetext,
                                               bool onlygrabclient);
  // CaptureObjectByHWND of the window under the control's top-left corner,
  // looked up before the main window hides.
  std::unique_ptr<TBitmap> CaptureObjectByTControlp(QWidget* tcontrolp, QString& scrapetext);
  // The window the user clicks on the object overlay, or 0 when cancelled.
  platform::WindowHandle LetUserPicksWindowHandle();

  // Where the compositor has a window picker of its own and names windows by
  // ids of its own (KWin, platform::CompositorNamesWindows): the id of the
  // window the user clicks there (empty when cancelled), and a window by that
  // id, whole or without its frame, through the capture protocol. A failure
  // (an unknown id among them) throws ECaptureError.
  QString LetUserPicksCompositorWindow();
  std::unique_ptr<TBitmap> CaptureCompositorWindowById(const QString& id, bool onlygrabclient);

  // The whole scrollable content of a window: scrolls it step by step and
  // stitches what each step uncovers. Handles 0 lets the user pick the window.
  // (Defined in ScrollCapture.cpp.)
  std::unique_ptr<TBitmap> CaptureObjectByHWND_AutoScroll(platform::WindowHandle Handles, int scrollmode,
                                                          const QString& Exceptionstrings);
  std::unique_ptr<TBitmap> CaptureObjectByTControlp_AutoScroll(QWidget* tcontrolp, int scrollmode,
                                                               const QString& Exceptionstrings);

  // --- the scrolling capture's helpers ---
  // Index of the first exception line for the class, or -1; only a matching
  // line changes the out parameters. Throws EConvertError for a bad offset.
  int CalcWindowExceptions(const QString& windowclassname, const QString& Exceptionstrings, int& x1o,
                           int& y1o, int& x2o, int& y2o, int& scrollmode, bool& stoponnochange,
                           QString& extras);
  static void ParseDelimited(QStringList& sl, const QString& Value, const QString& delimiter);
  // Paints the screen rectangle black, over every window; returns 1.
  static int MarkDc(int Left, int Top, int CapW, int CapH);
  static int LocateMarkerOffsetVertical(const TBitmap& abitmap, int CapW, int CapH, int Left, int Top);
  static int LocateMarkerOffsetHorizontal(const TBitmap& abitmap, int CapW, int CapH, int Left, int Top);
  static bool IsBlankBitmap(const TBitmap& abitmap, int CapW, int CapH);
  void ScrollWindow_OneDown(platform::WindowHandle Handles, int scrollmode, bool dorepaint);
  void ScrollWindow_OneUp(platform::WindowHandle Handles, int scrollmode, bool dorepaint);
  void ScrollWindow_OneRight(platform::WindowHandle Handles, int scrollmode, bool dorepaint);
  void ScrollWindow_OneLeft(platform::WindowHandle Handles, int scrollmode, bool dorepaint);
  void ScrollWindow_FullTop(platform::WindowHandle Handles, int scrollmode, bool dorepaint);
  void ScrollWindow_FullLeft(platform::WindowHandle Handles, int scrollmode, bool dorepaint);
  // Lets the window paint what is invalid, then waits the repaint wait.
  void InducePartialRepaint(platform::WindowHandle Handles);
  // Has the whole window repaint itself, then waits the repaint wait.
  void ForceWinRectRedraw(platform::WindowHandle Handles);
  static void SimulateKeyDown(unsigned MyKey);
  static void SimulateKeyUp(unsigned MyKey);
  // One wheel notch at the pointer: down for 0x22 (Page Down), up for 0x21.
  static void SimulateMouseEvent(unsigned MyKey);
  static int JR_GetSystemMetrics_YHScroll();
  static int JR_GetSystemMetrics_XVScroll();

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

  // After a window capture (active window, object, handle): the window's
  // whole rectangle and the part the picture holds, which is less when the
  // window reached past the screen (or the object past its monitor) and
  // nothing could stand for the rest. Empty after any other capture.
  const TWindowPart& WindowPart() const { return windowPart_; }

 protected:
  // ---- The capture protocol, shared by every capture method ----
  //
  // A capture method runs, in this order:
  //   CaptureScope scope(this);   // on every way out: the main window shown again
  //   RunBeforeSteps();           // the before event, hiding the main window, the delay
  //   RecordForeground();         // the foreground window's rectangle (where asked for)
  //   ... overlay, OpenInfoWindow(...) when fShowInfoDialog ...
  //   ... on success: fill fBitmap, then
  //   return RunAfterSteps();     // result copy, clipboard, the after event, the count
  // and returns nullptr when nothing was captured (no after-steps then).
  // Failures (e.g. the screen's pixels cannot be read) throw ECaptureError.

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

  // OnBeforeCapture (when callBeforeEvent and assigned); when Minimize, hides
  // the main window and waits until it is really off the screen; then waits
  // Delay milliseconds (no wait for Delay <= 0). Throws ECaptureError when
  // MonitorNum named a monitor at the start and names none after the wait.
  void RunBeforeSteps(bool callBeforeEvent = true);
  // Records the foreground window's rectangle in screen coordinates into
  // ObjectLeft/Top/Width/Height and returns it (empty when there is none).
  TRect RecordForeground();
  // Opens the info window on an overlay: caption of Label1 := text; placed
  // at the overlay's top-right corner, 4 pixels in. It is the overlay's
  // child, so it shows above it and closes with it; frmPosition refers to it.
  TfrmPosition* OpenInfoWindow(QWidget* overlay, const QString& text);
  // After a successful capture: a new result bitmap (24-bit, an
  // independent copy of fBitmap), clipboard copy when Auto, OnAfterCapture,
  // CaptureCount + 1. Returns the result bitmap.
  std::unique_ptr<TBitmap> RunAfterSteps();
  // On Wayland: a window as the compositor captures it for us (KWin), through
  // the capture protocol; nullptr when the user cancelled the compositor's picker.
  std::unique_ptr<TBitmap> CaptureCompositorWindow(
      const std::function<platform::TWindowShot(TBitmap* out, QString* error)>& shoot);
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
  int fRepaintWait = 20;  // pause after each forced repaint and scroll step, ms

 private:
  friend class scrolling::TScrollCapture;
  // Waits the repaint wait, handling pending events meanwhile.
  void RepaintWait();
  // The scrolling capture under way (its target and capture rectangle), if any.
  TScrollSession* scroll_ = nullptr;

  QPointer<QWidget> hiddenMainWindow_;  // set while B2 keeps it hidden
  TWindowPart windowPart_;
};
