// The sway backend's tables: the portal's screen copies, and the windows of
// sway's tree, whose rectangles are cut from those copies.
#include "platform/sway/Backend.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <algorithm>

#include "platform/Error.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/sway/Tree.h"
#include "platform/wayland/Backend.h"

namespace platform::sway {
namespace {

bool SwayAnswers() {
  if (WindowSystem() != TWindowSystem::Wayland || !qGuiApp || qEnvironmentVariableIsEmpty("SWAYSOCK"))
    return false;
  // The compositor does not change while the program runs.
  static const bool kAnswers = Answers();
  return kAnswers;
}

TRect ToScreen(const TRect& r, TPoint origin) {
  return {r.Left - origin.X, r.Top - origin.Y, r.Right - origin.X, r.Bottom - origin.Y};
}

bool ListWindows(std::vector<TCompositorWindow>* out, QString* error) {
  QByteArray reply;
  if (!Ask(4 /* get_tree */, &reply, error)) return false;
  QJsonParseError parsed;
  const QJsonDocument tree = QJsonDocument::fromJson(reply, &parsed);
  if (!tree.isObject())
    return Fail(error, QCoreApplication::translate("Sway", "A árvore de janelas do sway não se lê: %1")
                           .arg(parsed.errorString()));
  QByteArray outputsReply;
  if (!Ask(3 /* get_outputs */, &outputsReply, error)) return false;
  const std::vector<TSwayOutput> outputs = LayoutOutputs(QJsonDocument::fromJson(outputsReply).array());
  *out = TreeWindows(tree.object());
  // Layout coordinates are Qt's global ones, and a monitor spans its output's
  // physical pixels from its layout corner; ours start at the primary monitor.
  const TPoint origin = wayland::Origin();
  for (TCompositorWindow& w : *out) {
    if (const TSwayOutput* output = OutputOf(w.Rect, outputs)) {
      w.Rect = ToPhysical(w.Rect, *output);
      w.ClientRect = ToPhysical(w.ClientRect, *output);
    }
    w.Rect = ToScreen(w.Rect, origin);
    w.ClientRect = ToScreen(w.ClientRect, origin);
  }
  return true;
}

TWindowShot CaptureActiveWindow(TBitmap* out, QString* error) {
  std::vector<TCompositorWindow> windows;
  if (!ListWindows(&windows, error)) return TWindowShot::Failed;
  const auto focused = std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.Focused; });
  if (focused == windows.end()) {
    Fail(error, QCoreApplication::translate("Sway", "O sway não tem nenhuma janela activa."));
    return TWindowShot::Failed;
  }
  return wayland::CopyScreen(focused->Rect, out, error) ? TWindowShot::Captured : TWindowShot::Failed;
}

const TBackend kSway{
    .Answers = &SwayAnswers,
    .ConnectDisplay = &wayland::ConnectDisplay,
    .Monitors = &wayland::Monitors,
    .PrimaryMonitorIndex = &wayland::PrimaryMonitorIndex,
    .Origin = &wayland::Origin,
    .CursorPos = &wayland::CursorPos,
    .ListWindows = &ListWindows,
};
const TBackendCopies kSwayCopies{.CopyScreen = &wayland::CopyScreen,
                                 .CopyScreenInto = &wayland::CopyScreenInto,
                                 .CaptureActiveWindow = &CaptureActiveWindow};

}  // namespace

void Register() {
  RegisterBackend(TBackendKind::Sway, &kSway);
  RegisterBackendCopies(TBackendKind::Sway, &kSwayCopies);
}

}  // namespace platform::sway
