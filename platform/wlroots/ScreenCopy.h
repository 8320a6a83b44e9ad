#pragma once
// Internal to platform/: screen copies straight from a wlroots compositor
// (sway and its kin) through its screen-copy protocol, on a Wayland
// connection of our own: one copy of each output the rectangle touches, in
// the output's physical pixels, without the desktop portal's round trip.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace platform::wlroots {

// Whether the compositor offers the screen copies (asked once: the
// compositor does not change while the program runs).
bool Offered();

[[nodiscard]] bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error);

// One output's copy, named as the compositor names the output (wl_output's
// name, Qt's screen name).
struct TOutputCopy {
  QString Name;
  QImage Picture;
};

// Copies of the compositor's outputs named in `names`, within timeoutMs for
// all of them, in the order of `names`. An output without a name (wl_output
// before version 4) answers to any name when it is the only output.
[[nodiscard]] bool CopyOutputs(const QStringList& names, int timeoutMs, std::vector<TOutputCopy>* out,
                               QString* error);

// An output's size in physical pixels, from its current mode: at a
// fractional scale Qt's screens tell only the whole scale above it.
struct TOutputPixels {
  QString Name;
  QSize Size;
};

// Every output's size in pixels (any Wayland compositor tells it), within timeoutMs.
[[nodiscard]] bool OutputPixels(int timeoutMs, std::vector<TOutputPixels>* out, QString* error);

// The picture in a filled shared-memory buffer of the given wl_shm format
// (XRGB/ARGB/XBGR/ABGR 8888; others are refused), rows bottom first when
// yInvert. Always opaque: a screen has no transparency.
[[nodiscard]] bool FrameToImage(uint32_t format, int width, int height, int stride, bool yInvert,
                                const uchar* data, QImage* out, QString* error);

// The wl_shm formats FrameToImage reads, and a format's name for messages.
bool FormatSupported(uint32_t format);
QString FormatName(uint32_t format);

// Whether the screen copies go straight to the compositor: offered, and
// not sent to the portal by LUMEDA_WAYLAND_COPIES=portal (for comparisons).
bool Chosen();

}  // namespace platform::wlroots
