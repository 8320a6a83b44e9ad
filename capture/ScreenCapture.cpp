#include "capture/ScreenCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QWidget>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/CaptureTheDesktop.h"
#include "capture/CaptureTheObject.h"
#include "capture/PixelFormatFix.h"
#include "capture/promptdialog.h"
#include "platform/Raster.h"
#include "platform/Screen.h"
#include "platform/Windows.h"

namespace {
// Fills the working image with the pixels of screen rectangle r. When nothing
// else shares its buffer any more and the size fits, the buffer is reused
// (no fresh allocation to fault in); otherwise it gets a new one.
void FillFromScreen(TBitmap& bmp, const TRect& r) {
  QImage& image = bmp.Image();
  if (!image.isNull() && image.isDetached() && image.width() == r.Width() && image.height() == r.Height()) {
    GrabScreenInto(r, bmp, {0, 0});
    return;
  }
  bmp.Assign(GrabScreen(r).Image());
}

// Draws the pointer picture at its own size with its hot spot on `pointer`
// (image coordinates).
void DrawCursor(TBitmap& target, const platform::CursorImage& cursor, TPoint pointer) {
  if (!cursor.Valid() || target.Empty()) return;
  QPainter p(&target.Image());
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(QPoint(pointer.X - cursor.HotSpot.X, pointer.Y - cursor.HotSpot.Y), cursor.Image);
}

// The immediate captures draw the pointer only when it lies this far inside
// the right and bottom edges (and past the left and top ones).
constexpr int kCursorEdgeMargin = 16;
bool InsideCursorBounds(TPoint p, const TBitmap& image) {
  return p.X > 0 && p.Y > 0 && p.X < image.Width() - kCursorEdgeMargin &&
         p.Y < image.Height() - kCursorEdgeMargin;
}

}  // namespace

TScreenCapture::TScreenCapture(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("ScreenCapture1"));
  FixPixelFormat(fBitmap);
}

TScreenCapture::~TScreenCapture() = default;

void TScreenCapture::ResetCaptureCount() {
  fCaptureCount = 0;
  CaptureCount = 0;
}

QWidget* TScreenCapture::MainWindow() const {
  for (QObject* o = parent(); o; o = o->parent())
    if (auto* w = qobject_cast<QWidget*>(o)) return w->window();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}

void TScreenCapture::RunBeforeSteps(bool callBeforeEvent) {
  windowPart_ = {};
  const bool monitorNamed = NamesMonitor(fMonitorNum);
  if (callBeforeEvent && fOnBeforeCapture) fOnBeforeCapture(this);
  if (fMinimized) {
    QWidget* main = MainWindow();
    if (main && main->isVisible()) {
      hiddenMainWindow_ = main;
      // Only once its frame is off the screen can no capture show it.
      platform::HideForReal(main->winId(), [main] {
        main->hide();
        QCoreApplication::processEvents();
      });
    }
  }
  CaptureWait(fDelay);
  // Monitors come and go while we wait: never another monitor's picture instead.
  CheckMonitorKept(fMonitorNum, monitorNamed);
}

TRect TScreenCapture::RecordForeground() {
  const TRect r = platform::WindowRect(platform::ForegroundWindow());
  fObjectLeft = r.Left;
  fObjectTop = r.Top;
  fObjectWidth = r.Width();
  fObjectHeight = r.Height();
  return r;
}

TfrmPosition* TScreenCapture::OpenInfoWindow(QWidget* overlay, const QString& text) {
  constexpr int kMargin = 4;
  auto* info = new TfrmPosition(overlay);
  info->SetText(text);
  info->move(overlay->width() - info->width() - kMargin, kMargin);
  info->show();
  return info;
}

std::unique_ptr<TBitmap> TScreenCapture::RunAfterSteps() {
  auto result = std::make_unique<TBitmap>();
  FixPixelFormat(*result);
  *result = fBitmap;  // an independent copy (copy-on-write)
  FixPixelFormat(*result);
  if (fAutomatic) CopyToClipboard();
  if (fOnAfterCapture) fOnAfterCapture(this);
  ++fCaptureCount;
  CaptureCount = fCaptureCount;
  return result;
}

void TScreenCapture::FinishCapture() {
  if (QWidget* main = hiddenMainWindow_) {
    hiddenMainWindow_ = nullptr;
    main->show();
  }
}

void TScreenCapture::CopyToClipboard() {
  QGuiApplication::clipboard()->setImage(fBitmap.Image(), QClipboard::Clipboard);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureDesktop() {
  if (fShowCursor) return CaptureDesktopInteractive();
  return CaptureMonitorNow();
}

std::unique_ptr<TBitmap> TScreenCapture::SpeedCaptureDesktop() { return CaptureMonitorNow(); }

std::unique_ptr<TBitmap> TScreenCapture::CaptureMonitorNow() {
  CaptureScope scope(this);
  RunBeforeSteps();
  RecordForeground();
  TPoint p = platform::CursorPos();
  platform::CursorImage cursor;
  if (fShowCursor) cursor = platform::CurrentCursor();
  const TRect monitor = MonitorRect(CaptureMonitor(fMonitorNum));
  fObjectLeft -= monitor.Left;
  fObjectTop -= monitor.Top;
  p = {p.X - monitor.Left, p.Y - monitor.Top};
  ApplySystemPalette(fBitmap);
  FillFromScreen(fBitmap, monitor);
  if (fShowCursor && InsideCursorBounds(p, fBitmap)) DrawCursor(fBitmap, cursor, p);
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureDesktopInteractive() {
  CaptureScope scope(this);
  RunBeforeSteps();
  RecordForeground();
  auto overlay = std::make_unique<TCaptureDesktopForm>(fMonitorNum);
  if (fShowInfoDialog) OpenInfoWindow(overlay.get(), QString::fromLatin1(kDesktopInfo));
  if (overlay->exec() != QDialog::Accepted) return nullptr;

  CaptureWait(fDelay);
  const TRect monitor = MonitorRect(overlay->M);
  fObjectLeft -= monitor.Left;
  fObjectTop -= monitor.Top;
  ApplySystemPalette(fBitmap);
  fBitmap.Assign(overlay->fBmp.Image());
  const TPoint p = platform::CursorPos();
  DrawCursor(fBitmap, platform::CurrentCursor(), {p.X - monitor.Left, p.Y - monitor.Top});
  FixPixelFormat(fBitmap);
  overlay.reset();
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureWholeDesktop() {
  CaptureScope scope(this);
  RunBeforeSteps(/*callBeforeEvent=*/false);
  RecordForeground();
  const TRect desktop = platform::VirtualScreen();
  fObjectLeft -= desktop.Left;
  fObjectTop -= desktop.Top;
  TPoint p = platform::CursorPos();
  platform::CursorImage cursor;
  if (fShowCursor) cursor = platform::CurrentCursor();
  ApplySystemPalette(fBitmap);
  FillFromScreen(fBitmap, desktop);
  if (fShowCursor) {
    p = {p.X - desktop.Left, p.Y - desktop.Top};
    if (InsideCursorBounds(p, fBitmap)) DrawCursor(fBitmap, cursor, p);
  }
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureCompositorWindow(
    const std::function<platform::TWindowShot(TBitmap* out, QString* error)>& shoot) {
  CaptureScope scope(this);
  RunBeforeSteps();
  TBitmap shot;
  QString error;
  switch (shoot(&shot, &error)) {
    case platform::TWindowShot::Captured: break;
    case platform::TWindowShot::Cancelled: return nullptr;
    case platform::TWindowShot::Failed: throw ECaptureError(error);
  }
  fBitmap.Assign(shot.Image());
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureActiveWindow() {
  if (platform::CompositorCapturesWindows())
    return CaptureCompositorWindow(&platform::CompositorCaptureActiveWindow);
  CaptureScope scope(this);
  RunBeforeSteps();
  // Past the screen the window has no pixels to copy: only its part on the screen.
  const TWindowPart part = WindowOnScreen(platform::WindowRect(platform::ForegroundWindow()));
  const TRect& r = part.Captured;
  ApplySystemPalette(fBitmap);
  fBitmap.Assign(GrabScreen(r).Image());
  if (fShowCursor) {
    const TPoint p = platform::CursorPos();
    DrawCursor(fBitmap, platform::CurrentCursor(), {p.X - r.Left, p.Y - r.Top});
  }
  windowPart_ = part;
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureObject() {
  // The compositor's picker (KWin's, GNOME's chooser) knows no controls: the picked window.
  if (platform::CompositorPicksWindows())
    return CaptureCompositorWindow(&platform::CompositorCaptureClickedWindow);
  CaptureScope scope(this);
  RunBeforeSteps();
  auto overlay = std::make_unique<TCaptureObjectForm>(fMonitorNum);
  overlay->ShowHint = fShowHint;
  if (fShowInfoDialog) OpenInfoWindow(overlay.get(), QString::fromLatin1(kObjectInfo));
  if (overlay->exec() != QDialog::Accepted) return nullptr;  // cancelled: nothing changes

  const TRect monitor = MonitorRect(overlay->M);
  TRect r;  // the object's whole rectangle
  if (overlay->ListsCompositorWindows()) {
    // The compositor's window under the click, as listed with the snapshot.
    const platform::TCompositorWindow* w = overlay->PickedCompositorWindow();
    r = w ? w->Rect : monitor;
  } else {
    // The overlay must be off the screen before we ask what lies under the pointer.
    const platform::WindowHandle overlayWindow = overlay->winId();
    platform::SyncWithQt();
    platform::WaitUntilUnmapped(overlay->EndedFrame);
    platform::WaitUntilUnmapped(overlayWindow);
    // The control under the click, else the window (or the monitor's bare desktop).
    r = ObjectRect(ProbeObject(platform::CursorPos(), overlayWindow, monitor));
  }

  // Cut from the snapshot, which holds the monitor and nothing beyond it.
  const TWindowPart part = WindowWithin(r, monitor);
  const TRect& cut = part.Captured;
  ApplySystemPalette(fBitmap);
  fBitmap.Assign(CopyArea(overlay->fBmp, TRect::FromSize(cut.Left - monitor.Left, cut.Top - monitor.Top,
                                                         cut.Width(), cut.Height()))
                     .Image());
  fObjectRLeft = cut.Left;
  fObjectRTop = cut.Top;
  fObjectRWidth = cut.Width();
  fObjectRHeight = cut.Height();
  windowPart_ = part;
  overlay.reset();
  return RunAfterSteps();
}
