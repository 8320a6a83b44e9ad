// The switch for the screen copies, apart from the other services so that
// programs reading the screen their own way (the quick command line) do not
// carry the copies into pictures.
#include "platform/Backend.h"
#include "platform/Screen.h"

namespace platform {

bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->CopyScreen(screenRect, out, error) : x11::CopyScreen(screenRect, out, error);
}

bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  const TBackend* w = ActiveWaylandBackend();
  return w ? w->CopyScreenInto(screenRect, dest, at, error)
           : x11::CopyScreenInto(screenRect, dest, at, error);
}

}  // namespace platform
