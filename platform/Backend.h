#pragma once
// Internal to platform/: the services whose answers differ between the X11
// backend (platform/x11) and the Wayland portal backend (platform/wayland).
// Both are built in; Backend.cpp and BackendCopy.cpp ask which one answers. The
// window and input services are X11's alone: without an X connection (as a
// native Wayland client) they find no window and do nothing.
#include <QString>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace platform {

// Qt global coordinates of the screen coordinate origin (the primary
// monitor's top-left corner).
TPoint BackendOrigin();

// The sentences both backends' screen copies fail with.
QString ScreenAreaTooLargeText(int width, int height);
QString NoMemoryText(int width, int height);

#define LUMEDA_BACKEND_SERVICES                                                         \
  [[nodiscard]] bool ConnectDisplay(QString* error);                                    \
  std::vector<TRect> Monitors();                                                        \
  int PrimaryMonitorIndex();                                                            \
  TPoint Origin();                                                                      \
  TPoint CursorPos();                                                                   \
  [[nodiscard]] bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error); \
  [[nodiscard]] bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);

namespace x11 {
LUMEDA_BACKEND_SERVICES
}
namespace wayland {
LUMEDA_BACKEND_SERVICES
}
#undef LUMEDA_BACKEND_SERVICES

// One backend's answers to the services above.
struct TBackend {
  bool (*ConnectDisplay)(QString* error);
  std::vector<TRect> (*Monitors)();
  int (*PrimaryMonitorIndex)();
  TPoint (*Origin)();
  TPoint (*CursorPos)();
  bool (*CopyScreen)(const TRect& screenRect, TBitmap* out, QString* error);
  bool (*CopyScreenInto)(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);
};

// Called by EnableWaylandBackend() (platform/Session.h).
void RegisterWaylandBackend(const TBackend* backend);

// The Wayland backend when it is registered and Qt runs as a native Wayland
// client; nullptr when X11 answers.
const TBackend* ActiveWaylandBackend();

}  // namespace platform
