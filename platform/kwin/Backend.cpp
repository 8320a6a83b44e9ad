// The KWin backend's tables: it answers in a native Wayland session where
// KWin offers its screenshot interface, which also captures windows and reads
// the screen faster than the portal.
#include "platform/kwin/Backend.h"

#include <QGuiApplication>
#include <optional>

#include "platform/Session.h"
#include "platform/kwin/ScreenShot2.h"
#include "platform/wayland/Backend.h"
#include "platform/wayland/Portal.h"

namespace platform::kwin {
namespace {

bool KWinAnswers() {
  if (WindowSystem() != TWindowSystem::Wayland || !qGuiApp) return false;
  // The compositor does not change while the program runs.
  static const bool kAnswers = Answers();
  return kAnswers;
}

QVariantMap Options(bool decorations) {
  return {{QStringLiteral("include-decoration"), decorations},
          {QStringLiteral("include-cursor"), false},
          {QStringLiteral("native-resolution"), true}};
}

// Every output, in physical pixels. A program KWin refuses (not installed
// with its desktop file) still reads the screen through the portal.
bool Workspace(QImage* out, QString* error) {
  QString why;
  switch (Capture(QStringLiteral("CaptureWorkspace"), {}, Options(false), kCallTimeoutMs, out, &why)) {
    case TShotResult::Captured: return true;
    case TShotResult::Refused:
      if (wayland::PortalScreenshot(out, error)) return true;
      break;
    case TShotResult::Cancelled:
    case TShotResult::Failed: break;
  }
  *error = why;
  return false;
}

bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  return wayland::CopyScreenFrom(&Workspace, screenRect, out, error);
}

bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  return wayland::CopyScreenFromInto(&Workspace, screenRect, dest, at, error);
}

TWindowShot AsWindowShot(TShotResult result) {
  switch (result) {
    case TShotResult::Captured: return TWindowShot::Captured;
    case TShotResult::Cancelled: return TWindowShot::Cancelled;
    case TShotResult::Refused:
    case TShotResult::Failed: break;
  }
  return TWindowShot::Failed;
}

// A window KWin captures, with its frame or without.
TWindowShot WindowShot(const QString& method, const QVariantList& args, bool frame, int timeoutMs,
                       TBitmap* out, QString* error) {
  QImage picture;
  const TWindowShot shot = AsWindowShot(Capture(method, args, Options(frame), timeoutMs, &picture, error));
  if (shot == TWindowShot::Captured) *out = TBitmap(std::move(picture));
  return shot;
}

TWindowShot CaptureActiveWindow(TBitmap* out, QString* error) {
  return WindowShot(QStringLiteral("CaptureActiveWindow"), {}, true, kCallTimeoutMs, out, error);
}

// KWin's picker: the user clicks a window (Escape or the right button cancel).
TWindowShot CaptureClickedWindow(TBitmap* out, QString* error) {
  constexpr uint kWindowKind = 0;
  return WindowShot(QStringLiteral("CaptureInteractive"), {QVariant::fromValue(kWindowKind)}, true,
                    kPickTimeoutMs, out, error);
}

TWindowShot CaptureWindowById(const QString& id, bool frame, TBitmap* out, QString* error) {
  return WindowShot(QStringLiteral("CaptureWindow"), {id}, frame, kCallTimeoutMs, out, error);
}

TWindowShot PickWindowId(QString* id, QString* error) { return AsWindowShot(PickWindow(id, error)); }

const TBackend kKWin{
    .Answers = &KWinAnswers,
    .ConnectDisplay = &wayland::ConnectDisplay,
    .Monitors = &wayland::Monitors,
    .PrimaryMonitorIndex = &wayland::PrimaryMonitorIndex,
    .Origin = &wayland::Origin,
    .CursorPos = &wayland::CursorPos,
    .PickWindow = &PickWindowId,
};
const TBackendCopies kKWinCopies{.CopyScreen = &CopyScreen,
                                 .CopyScreenInto = &CopyScreenInto,
                                 .CaptureActiveWindow = &CaptureActiveWindow,
                                 .CaptureClickedWindow = &CaptureClickedWindow,
                                 .CaptureWindowById = &CaptureWindowById};

}  // namespace

void Register() {
  RegisterBackend(TBackendKind::KWin, &kKWin);
  RegisterBackendCopies(TBackendKind::KWin, &kKWinCopies);
}

}  // namespace platform::kwin
