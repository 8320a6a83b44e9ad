#pragma once
// The screen as the capture code sees it: monitors, the pointer, copies of the
// screen's pixels and the pointer's picture.
//
// Screen coordinates are physical pixels with the origin at the primary
// monitor's top-left corner; a monitor left of or above the primary has
// negative coordinates. Conversions to Qt's global coordinates live here and
// nowhere else.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

class QScreen;

namespace platform {

// Opens the connection to the window system; false with *error set (a
// sentence for the user) when there is no display to capture.
[[nodiscard]] bool ConnectDisplay(QString* error = nullptr);

// Monitors in screen coordinates, in the window system's order (never empty:
// without monitor information the whole screen is one monitor).
std::vector<TRect> Monitors();
// Index into Monitors() of the primary monitor.
int PrimaryMonitorIndex();
// Bounding rectangle of all monitors, in screen coordinates.
TRect VirtualScreen();
// Index of the monitor containing p, else of the nearest one.
int MonitorFromPoint(TPoint p);

TPoint CursorPos();
void SetCursorPos(TPoint p);

// Copies screenRect of the screen into *out, a new bitmap of the
// rectangle's size; parts of the rectangle outside the screen come out black.
// The screen's size is read at the moment of the copy. Returns false with
// *error set (a sentence for the user) when the rectangle is larger than the
// largest picture the program holds (kMaxPicturePixels), when its memory
// cannot be had or when the server does not give its pixels; *out is then
// left as it was.
[[nodiscard]] bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error = nullptr);
// Copies the on-screen part of screenRect into dest at (at.X, at.Y); dest
// keeps its size, the copy is clipped to it. On failure the pixels it would
// have written are black, never those of an earlier picture.
[[nodiscard]] bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at,
                                  QString* error = nullptr);

// The pointer's current picture (premultiplied ARGB) and its hot spot.
struct CursorImage {
  QImage Image;
  TPoint HotSpot;
  bool Valid() const { return !Image.isNull(); }
};
CursorImage CurrentCursor();

// The screen's colour table when it is palette based; empty on TrueColor.
QVector<QRgb> SystemPalette();

// Physical pixels per Qt logical unit on a screen: its monitor's size over
// Qt's, which at a fractional Wayland scale is not Qt's device-pixel ratio.
qreal PhysicalScale(const QScreen* screen);
// A logical distance from a screen's top-left corner in its physical pixels:
// rounded, halves away from the corner, as compositors place a window's edges.
int ToPhysical(qreal logical, qreal scale);

// Qt global (logical) coordinates <-> screen coordinates.
QPoint ToQtGlobal(TPoint p);
QRect ToQtGlobal(const TRect& r);
TPoint FromQtGlobal(QPoint p);
TRect FromQtGlobal(const QRect& r);

// Makes sure the server has seen everything Qt sent so far (e.g. a hide or a
// show), so that the next screen read reflects it.
void SyncWithQt();

}  // namespace platform
