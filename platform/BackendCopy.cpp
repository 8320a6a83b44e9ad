// The switch for the screen copies, apart from the other services so that
// programs reading the screen their own way (the quick command line) do not
// carry the copies into pictures.
#include "platform/Backend.h"
#include "platform/Screen.h"
#include "platform/Session.h"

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

TWindowShot CompositorCaptureActiveWindow(TBitmap* out, QString* error) {
  const TBackendCopies& copies = ActiveBackendCopies();
  if (!copies.CaptureActiveWindow) {
    (void)WindowServicesAvailable(error);
    return TWindowShot::Failed;
  }
  return copies.CaptureActiveWindow(out, error);
}

bool CompositorChoosesWindows() { return ActiveBackendCopies().CaptureChosenWindow != nullptr; }

TWindowShot CompositorCaptureChosenWindow(TBitmap* out, QString* error) {
  const TBackendCopies& copies = ActiveBackendCopies();
  if (!copies.CaptureChosenWindow) {
    (void)WindowServicesAvailable(error);
    return TWindowShot::Failed;
  }
  return copies.CaptureChosenWindow(out, error);
}

}  // namespace platform
