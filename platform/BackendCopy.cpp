// The switch for the screen copies, apart from the other services so that
// programs reading the screen their own way (the quick command line) do not
// carry the copies into pictures.
#include "platform/Backend.h"
#include "platform/Screen.h"
#include "platform/Session.h"

#include <utility>

namespace platform {
namespace {
const TBackendCopies* backendCopies[kBackendKinds] = {&x11::kBackendCopies, nullptr, nullptr, nullptr};
}  // namespace

void RegisterBackendCopies(TBackendKind kind, const TBackendCopies* copies) {
  backendCopies[static_cast<int>(kind)] = copies;
}

const TBackendCopies& ActiveBackendCopies() { return *backendCopies[static_cast<int>(ActiveBackendKind())]; }

bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  return ActiveBackendCopies().CopyScreen(screenRect, out, error);
}

bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  return ActiveBackendCopies().CopyScreenInto(screenRect, dest, at, error);
}

bool CompositorCapturesWindows() { return ActiveBackendCopies().CaptureActiveWindow != nullptr; }

bool CompositorPicksWindows() { return ActiveBackendCopies().CaptureClickedWindow != nullptr; }

namespace {
// A capture the active backend may not offer: refused with the session's reason then.
template <typename Shoot, typename... Args>
TWindowShot CaptureIfOffered(Shoot shoot, QString* error, Args&&... args) {
  if (!shoot) {
    (void)WindowServicesAvailable(error);
    return TWindowShot::Failed;
  }
  return shoot(std::forward<Args>(args)..., error);
}
}  // namespace

TWindowShot CompositorCaptureActiveWindow(TBitmap* out, QString* error) {
  return CaptureIfOffered(ActiveBackendCopies().CaptureActiveWindow, error, out);
}

TWindowShot CompositorCaptureClickedWindow(TBitmap* out, QString* error) {
  return CaptureIfOffered(ActiveBackendCopies().CaptureClickedWindow, error, out);
}

TWindowShot CompositorCaptureWindowById(const QString& id, bool frame, TBitmap* out, QString* error) {
  return CaptureIfOffered(ActiveBackendCopies().CaptureWindowById, error, id, frame, out);
}

}  // namespace platform
