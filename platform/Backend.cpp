// The switch between the backends: the public screen services answer through
// the active backend's table.
#include "platform/Backend.h"

#include <QCoreApplication>

#include "platform/Screen.h"
#include "platform/Session.h"

namespace platform {
namespace {
// Indexed by the numeric value of TBackendKind. Four initialisers for five slots leave the last
// one, Gnome's, null as well, so only X11 is present until RegisterBackend fills the others.
const TBackend* backends[kBackendKinds] = {&x11::kBackend, nullptr, nullptr, nullptr};
}  // namespace

void RegisterBackend(TBackendKind kind, const TBackend* backend) {
  // Only the pointer is kept, so the table must outlive every later call. A null pointer takes a
  // Wayland kind out of the choice again.
  backends[static_cast<int>(kind)] = backend;
}

TBackendKind ActiveBackendKind() {
  for (const TBackendKind kind :
       {TBackendKind::KWin, TBackendKind::Sway, TBackendKind::Gnome, TBackendKind::WaylandPortal}) {
    const TBackend* backend = backends[static_cast<int>(kind)];
    // The null check comes first because a kind that was never registered has no Answers to call.
    if (backend && backend->Answers()) return kind;
  }
  // X11 is returned without asking its Answers, so there is a result even when nothing answers.
  return TBackendKind::X11;
}

// The dereference relies on ActiveBackendKind: a Wayland kind is returned only after its slot was
// found filled, and X11's slot is filled from the start.
const TBackend& ActiveBackend() { return *backends[static_cast<int>(ActiveBackendKind())]; }

QString ScreenAreaTooLargeText(int width, int height) {
  return QCoreApplication::translate("Screen", "A área a capturar é demasiado grande (%1 × %2 píxeis).")
      .arg(width)
      .arg(height);
}

QString NoMemoryText(int width, int height) {
  return QCoreApplication::translate("Screen", "Não há memória para uma imagem de %1 × %2 píxeis.")
      .arg(width)
      .arg(height);
}

bool ConnectDisplay(QString* error) { return ActiveBackend().ConnectDisplay(error); }
std::vector<TRect> Monitors() { return ActiveBackend().Monitors(); }
int PrimaryMonitorIndex() { return ActiveBackend().PrimaryMonitorIndex(); }
TPoint BackendOrigin() { return ActiveBackend().Origin(); }
TPoint CursorPos() { return ActiveBackend().CursorPos(); }

bool CompositorListsWindows() { return ActiveBackend().ListWindows != nullptr; }

bool CompositorWindows(std::vector<TCompositorWindow>* out, QString* error) {
  out->clear();
  const TBackend& backend = ActiveBackend();
  // Without a window list, the result and the message are those of WindowServicesAvailable, and
  // *out stays empty.
  if (!backend.ListWindows) return WindowServicesAvailable(error);
  return backend.ListWindows(out, error);
}

bool CompositorNamesWindows() { return ActiveBackend().PickWindow != nullptr; }

TWindowShot CompositorPickWindow(QString* id, QString* error) {
  const TBackend& backend = ActiveBackend();
  if (backend.PickWindow) return backend.PickWindow(id, error);
  (void)WindowServicesAvailable(error);
  // WindowServicesAvailable is called only for its message; the outcome is Failed whatever it
  // returns.
  return TWindowShot::Failed;
}

const TCompositorWindow* CompositorWindowAt(const std::vector<TCompositorWindow>& windows, TPoint p) {
  // The first hit is the frontmost window only because the list is ordered that way. The pointer
  // leads into the caller's vector and is valid no longer than its elements.
  for (const TCompositorWindow& w : windows)
    if (w.Rect.Contains(p)) return &w;
  return nullptr;
}

const TCompositorWindow* CompositorWindowById(const std::vector<TCompositorWindow>& windows,
                                              unsigned long id) {
  for (const TCompositorWindow& w : windows)
    if (w.Id == id) return &w;
  return nullptr;
}

}  // namespace platform
