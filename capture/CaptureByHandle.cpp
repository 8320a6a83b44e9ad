// Captures of a window named by the caller (its handle or a control of ours),
// and the window picker.
#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/CaptureTheObject.h"
#include "capture/PixelFormatFix.h"
#include "capture/ScreenCapture.h"
#include "platform/Screen.h"
#include "platform/Windows.h"

namespace {
// The get-text buffer holds 16000 characters, the terminating zero included,
// and is filled with at most 15999 of them: 15998 characters of text.
constexpr int kMaxWindowText = 15998;

// A window's text: a top-level window's title; for a control of ours its
// caption or contents.
QString TextOf(platform::WindowHandle w) {
  if (QWidget* widget = QWidget::find(WId(w)); widget && !widget->isWindow()) {
    for (const char* name : {"text", "plainText", "title"}) {
      const QVariant v = widget->property(name);
      if (v.isValid()) return v.toString();
    }
    return widget->windowTitle();
  }
  return platform::WindowText(w);
}
}  // namespace

std::unique_ptr<TBitmap> TScreenCapture::CaptureObjectByHWND(platform::WindowHandle Handles,
                                                             QString& scrapetext, bool onlygrabclient) {
  CaptureScope scope(this);
  RunBeforeSteps();
  std::optional<platform::TCompositorWindow> listed;
  if (platform::CompositorListsWindows() && Handles != 0) {
    // The compositor's own id (sway's container id), as the picker gives it.
    std::vector<platform::TCompositorWindow> windows;
    QString error;
    if (!platform::CompositorWindows(&windows, &error)) throw ECaptureError(error);
    if (const platform::TCompositorWindow* w = platform::CompositorWindowById(windows, Handles))
      listed = *w;
    else
      Handles = 0;
  }
  if (Handles != 0 && !listed && !platform::IsWindow(Handles)) Handles = 0;
  if (Handles == 0) {
    auto empty = std::make_unique<TBitmap>();
    FixPixelFormat(*empty);
    return empty;
  }
  scrapetext = (listed ? listed->Title : TextOf(Handles)).left(kMaxWindowText);
  const TRect whole = listed
                          ? (onlygrabclient ? listed->ClientRect : listed->Rect)
                          : (onlygrabclient ? platform::ClientRect(Handles) : platform::WindowRect(Handles));
  // Past the X screen an X window has no pixels to copy: only its part on the
  // screen. (A compositor's listed window is taken as it lists it.)
  const TWindowPart part = listed ? TWindowPart{whole, whole} : WindowOnScreen(whole);
  const TRect& r = part.Captured;
  CheckCaptureSize(r.Width(), r.Height());
  fBitmap.SetSize(std::max(0, r.Width()), std::max(0, r.Height()));
  ApplySystemPalette(fBitmap);
  fObjectRLeft = r.Left;
  fObjectRTop = r.Top;
  fObjectRWidth = fBitmap.Width();
  fObjectRHeight = fBitmap.Height();
  // Black only where the screen shrank meanwhile.
  fBitmap.Image().fill(0xff000000u);
  GrabScreenInto(r, fBitmap, {});
  windowPart_ = part;
  return RunAfterSteps();
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureObjectByTControlp(QWidget* tcontrolp, QString& scrapetext) {
  // Looked up now, before the main window hides.
  platform::WindowHandle h = 0;
  if (tcontrolp) h = platform::WindowFromPoint(platform::FromQtGlobal(tcontrolp->mapToGlobal(QPoint(0, 0))));
  return CaptureObjectByHWND(h, scrapetext, false);
}

platform::WindowHandle TScreenCapture::LetUserPicksWindowHandle() {
  auto overlay = std::make_unique<TCaptureObjectForm>(fMonitorNum);
  overlay->PicksControls = false;  // a handle names a window, never a control inside it
  if (overlay->exec() != QDialog::Accepted) return 0;
  if (overlay->ListsCompositorWindows()) {
    const platform::TCompositorWindow* w = overlay->PickedCompositorWindow();
    return w ? platform::WindowHandle(w->Id) : 0;
  }
  // The overlay must be off the screen before we ask what lies under the pointer.
  const platform::WindowHandle overlayWindow = overlay->winId();
  platform::SyncWithQt();
  platform::WaitUntilUnmapped(overlay->EndedFrame);
  platform::WaitUntilUnmapped(overlayWindow);
  return platform::WindowFromPoint(platform::CursorPos(), overlayWindow);
}

QString TScreenCapture::LetUserPicksCompositorWindow() {
  QString id, error;
  switch (platform::CompositorPickWindow(&id, &error)) {
    case platform::TWindowShot::Captured: return id;
    case platform::TWindowShot::Cancelled: return {};
    case platform::TWindowShot::Failed: break;
  }
  throw ECaptureError(error);
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureCompositorWindowById(const QString& id, bool onlygrabclient) {
  return CaptureCompositorWindow([&](TBitmap* out, QString* error) {
    return platform::CompositorCaptureWindowById(id, !onlygrabclient, out, error);
  });
}
